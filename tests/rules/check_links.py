#!/usr/bin/env python3
"""Checks that a library of the build keeps clear of another one, twice over:
- its link line: the libraries it brings into any program's link (itself,
  what it links and what those link, as the build computed them) do not
  name the other;
- its symbols: none that its archive leaves to be resolved is one that the
  other's archive defines (a call into the other that some program's link
  would still resolve through a third library).

  check_links.py NM LIBRARY ARCHIVE LINKS OTHER OTHER_ARCHIVE [--faults]

LINKS is the comma-separated link line. With --faults the check proves
itself on a library that does reach the other: it passes only when both
findings are made."""
import subprocess
import sys

args = [a for a in sys.argv[1:] if a != "--faults"]
expect_faults = "--faults" in sys.argv[1:]
nm, library, archive, links, other, other_archive = args


def symbols(path, *options):
    """The external symbols of an archive's members, as nm lists them with
    their kinds."""
    run = subprocess.run([nm, "--format=posix", *options, path], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{nm} {path}: {run.stderr.strip()}")
    found = {}
    for line in run.stdout.splitlines():
        fields = line.split()
        # "name kind [value size]"; an archive member's heading ends in ":"
        # or "]:".
        if len(fields) >= 2 and not fields[0].endswith(":"):
            found[fields[0]] = fields[1]
    return found


faults = []
if other in links.split(","):
    faults.append(f"{library} links {other}: {links}")

# Defined for good in the other: text, data, read-only data, BSS (not the
# weak copies of inline functions and templates every archive may hold).
defined = {name for name, kind in symbols(other_archive, "--defined-only").items() if kind in "TDRBGS"}
needed = symbols(archive, "--undefined-only")
for name in sorted(set(needed) & defined):
    demangled = subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip() or name
    faults.append(f"{library} uses {demangled}, which {other} defines")

if expect_faults:
    for fault in faults:
        print(fault)
    missed = [f"that it {kind} {other}" for kind in ("links", "uses") if not any(f" {kind} " in f for f in faults)]
    for what in missed:
        print(f"the check did not find {what}")
    sys.exit(1 if missed else 0)

for fault in faults:
    print(fault)
print(f"{library}: {len(links.split(','))} libraries on its link line, {len(needed)} symbols it needs, "
      f"{len(faults)} reaching {other}")
sys.exit(1 if faults else 0)
