#!/usr/bin/env python3
"""Checks that a program was built hardened, as cmake/hardening.cmake builds it.

  check_hardening.py [--fortify yes|no] [--libc LIBC] PROGRAM
      a Linux program (ELF, read with readelf): a position-independent
      executable, read-only relocations (GNU_RELRO) bound at start (BIND_NOW),
      the stack protector (__stack_chk_fail imported), and with --fortify yes the
      C library's fortified functions (__*_chk) where it calls any that has
      one (the C library's own list, LIBC or the system's libc.so.6).
  check_hardening.py --windows --map MAP [--fortify yes|no] [--tools PREFIX] PROGRAM [ARCHIVE...]
      a Windows program, linked statically: by its link map (the linker's
      -Map, which names every symbol it placed, stripped or not) the stack
      protector's __stack_chk_fail and __stack_chk_guard linked in, with
      --fortify yes fortified functions too; by its headers (PREFIX-objdump)
      relocatable (ASLR, high entropy) with DEP; and every ARCHIVE (a library
      linked into it) compiled with the stack protector: members that call
      __stack_chk_fail (PREFIX-nm).

Prints one line per property, as Debian's hardening-check does, and ends with
status 1 naming what is missing.
"""
import argparse
import glob
import re
import subprocess
import sys

CHK = re.compile(r"^__(\w+)_chk$")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def elf_symbols(path):
    """The dynamic symbols of an ELF file: (name without version, defined)."""
    symbols = []
    for line in run("readelf", "--dyn-syms", "-W", path).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[0].endswith(":"):
            symbols.append((fields[7].split("@")[0], fields[6] != "UND"))
    return symbols


def system_libc():
    for pattern in ("/lib/*/libc.so.6", "/usr/lib/*/libc.so.6", "/lib64/libc.so.6", "/usr/lib64/libc.so.6"):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    sys.exit("check_hardening: no libc.so.6 found; name it with --libc")


def check_elf(path, fortify, libc):
    header = run("readelf", "-hW", path)
    segments = run("readelf", "-lW", path)
    dynamic = run("readelf", "-dW", path)
    imported = {name for name, defined in elf_symbols(path) if not defined}
    fortifiable = {m.group(1) for name, defined in elf_symbols(libc) if defined for m in [CHK.match(name)] if m}
    fortifiable.discard("stack")
    fortified = sorted(name for name in imported if CHK.match(name) and name != "__stack_chk_fail")
    plain = sorted(name for name in imported if name in fortifiable)

    pie = re.search(r"Type:\s+DYN", header) is not None and "INTERP" in segments
    relro = "GNU_RELRO" in segments
    now = re.search(r"\(FLAGS\)\s.*\bBIND_NOW\b", dynamic) is not None or \
        re.search(r"\(FLAGS_1\)\s.*\bNOW\b", dynamic) is not None
    stack = "__stack_chk_fail" in imported
    if fortified:
        fortify_line = f"yes ({len(fortified)} fortified: {' '.join(fortified)}; {len(plain)} unfortified)"
    elif plain:
        fortify_line = f"no, only unfortified functions ({' '.join(plain)})"
    else:
        fortify_line = "unknown, no fortifiable function called"
    rows = [
        ("Position Independent Executable", pie, "not a position-independent executable"),
        ("Stack protected", stack, "no stack protector (__stack_chk_fail not imported)"),
        ("Read-only relocations", relro, "no read-only relocations (GNU_RELRO)"),
        ("Immediate binding", now, "no immediate binding (BIND_NOW)"),
    ]
    report(path, rows, fortify, bool(fortified) or not plain, fortify_line)


def check_windows(path, link_map, fortify, tools, archives):
    with open(link_map, encoding="utf-8", errors="replace") as text:
        symbols = set(re.findall(r"^\s+0x[0-9a-f]+\s+(\S+)$", text.read(), re.M))
    headers = run(f"{tools}-objdump", "-p", path)
    fortified = sorted(name for name in symbols if CHK.match(name) and name != "__stack_chk_fail")
    stack = "__stack_chk_fail" in symbols and "__stack_chk_guard" in symbols
    characteristics = headers.split("DllCharacteristics", 1)[-1].split("\n\n", 1)[0]
    aslr = "DYNAMIC_BASE" in characteristics and "HIGH_ENTROPY_VA" in characteristics
    dep = "NX_COMPAT" in characteristics
    rows = [
        ("Stack protected", stack, "no stack protector (__stack_chk_fail, __stack_chk_guard not linked in)"),
        ("Relocatable (ASLR, high entropy)", aslr, "not relocatable (DYNAMIC_BASE, HIGH_ENTROPY_VA)"),
        ("Data not executable (DEP)", dep, "data executable (no NX_COMPAT)"),
    ]
    for archive in archives:
        members = {}
        member = None
        for line in run(f"{tools}-nm", "-u", archive).splitlines():
            if line.endswith(":") and not line.startswith(" "):
                member = line[:-1]
                members.setdefault(member, set())
            elif member and line.split():
                members[member].add(line.split()[-1])
        protected = sum(1 for names in members.values() if "__stack_chk_fail" in names)
        checked = sum(1 for names in members.values() if any(CHK.match(n) and n != "__stack_chk_fail" for n in names))
        rows.append((f"Stack protected: {archive} ({protected} of {len(members)} members; "
                     f"{checked} with fortified calls)", protected > 0, f"{archive} built without the stack protector"))
    fortify_line = f"yes ({len(fortified)} linked in: {' '.join(fortified)})" if fortified else "no"
    report(path, rows, fortify, bool(fortified), fortify_line)


def report(path, rows, fortify, fortified, fortify_line):
    print(f"{path}:")
    faults = []
    for title, good, fault in rows:
        print(f" {title}: {'yes' if good else 'no'}")
        if not good:
            faults.append(fault)
    print(f" Fortify Source functions: {fortify_line}")
    if fortify and not fortified:
        faults.append("no fortified functions (_FORTIFY_SOURCE)")
    for fault in faults:
        print(f"check_hardening: {path}: {fault}", file=sys.stderr)
    sys.exit(1 if faults else 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--fortify", choices=("yes", "no"), default="no",
                        help="whether fortified functions are expected (an optimised build's)")
    parser.add_argument("--windows", action="store_true", help="a Windows program before it is stripped")
    parser.add_argument("--libc", help="the C library whose fortified functions are looked for")
    parser.add_argument("--tools", default="x86_64-w64-mingw32", help="the Windows binutils' prefix")
    parser.add_argument("--map", help="the Windows program's link map")
    parser.add_argument("program")
    parser.add_argument("archives", nargs="*")
    args = parser.parse_args()
    if args.windows:
        if not args.map:
            parser.error("--windows needs the program's --map")
        check_windows(args.program, args.map, args.fortify == "yes", args.tools, args.archives)
    else:
        check_elf(args.program, args.fortify == "yes", args.libc or system_libc())


if __name__ == "__main__":
    main()
