#!/usr/bin/env python3
"""Checks the include arrows of the source tree against its layers.

Under everything the operating system (platform/os/): it reaches nothing of
the program, and every layer but the show may use it. The machine includes
the machine and the operating system; the show includes the show and the
machine, and within the show the sequence stands on the effects, which stand
on the display and the picture reader, never the other way. Above them the
hosts: what they share (pictures and their PNG files, sound and where its
samples go, options), then the recording on that, then each front-end
(headless, window, browser) on those but never on another front-end, the
window and the page not on the recording, and start-up over all.
Nothing includes a file that includes it back, however long the circle.

The operating system's own headers (<unistd.h>, <sys/...>, <windows.h>,
<io.h>, ...) are included by platform/os/ alone: everything else the program
is built from reaches the system through its interface. The C++ library's
headers (<csignal>, <cstdio>, <filesystem>, ...), the compiler's
(<immintrin.h>) and the libraries' (<SDL.h>, <emscripten.h>, ...) are no
operating system's.
tests/, tools/, bench/ and fuzz/ are not part of the program and are not
read: the tests drive the built program as a shell does (fork and exec,
pipes, resource limits, signals, X servers) on Linux alone, and the tools
and the fuzzer are programs of the build machine."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
SHOW = ("display/", "effects/", "pictures/", "sequence/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)
# The operating systems' headers: POSIX's and Linux's, and Windows' (by any
# case, as Windows finds them). <signal.h> is the POSIX one (sigaction);
# <csignal> is C++'s.
OS_HEADERS = {
    # POSIX
    "aio.h", "cpio.h", "dirent.h", "dlfcn.h", "fcntl.h", "fmtmsg.h", "fnmatch.h", "ftw.h", "glob.h", "grp.h",
    "iconv.h", "langinfo.h", "libgen.h", "monetary.h", "mqueue.h", "ndbm.h", "netdb.h", "nl_types.h", "poll.h",
    "pthread.h", "pwd.h", "regex.h", "sched.h", "search.h", "semaphore.h", "signal.h", "spawn.h", "strings.h",
    "stropts.h", "syslog.h", "tar.h", "termios.h", "trace.h", "ulimit.h", "unistd.h", "utime.h", "utmpx.h",
    "wordexp.h",
    # Linux and the GNU C library
    "err.h", "error.h", "execinfo.h", "features.h", "malloc.h", "mntent.h", "pty.h", "ucontext.h",
    # Windows
    "windows.h", "winsock2.h", "ws2tcpip.h", "io.h", "direct.h", "process.h", "conio.h", "share.h", "shellapi.h",
    "aclapi.h", "shlobj.h", "shlwapi.h", "knownfolders.h", "objbase.h", "tchar.h", "tlhelp32.h", "psapi.h", "dbghelp.h",
    "crtdbg.h", "mmsystem.h", "versionhelpers.h", "consoleapi.h", "fileapi.h", "handleapi.h", "memoryapi.h",
    "processthreadsapi.h", "synchapi.h",
}
OS_HEADER_FOLDERS = ("sys/", "linux/", "asm/", "bits/", "arpa/", "net/", "netinet/", "mach/")


def is_os_header(header):
    header = header.lower()
    return (header in OS_HEADERS or header.startswith(OS_HEADER_FOLDERS)
            or (header.startswith("win") and header.endswith(".h")))


sources = [p for d in ("platform",) + tuple(s.rstrip("/") for s in SHOW)
           for p in (root / d).rglob("*") if p.suffix in (".h", ".cpp")]
edges = {}
system_headers = {}
for path in sources:
    name = path.relative_to(root).as_posix()
    text = path.read_text()
    edges[name] = [i for i in INCLUDE.findall(text) if (root / i).exists()]
    system_headers[name] = SYSTEM_INCLUDE.findall(text)


def layer(name):
    # The entry point stands above everything: it runs the show on the host.
    if name == "sequence/main.cpp":
        return "startup"
    if name.startswith("platform/machine/"):
        return "machine"
    if name.startswith(SHOW):
        return "show"
    if name.startswith("platform/os/"):
        return "os"
    if name.startswith("platform/host/startup/"):
        return "startup"
    if name.startswith("platform/host/record/"):
        return "record"
    for frontend in FRONTENDS:
        if name.startswith(f"platform/host/{frontend}/"):
            return frontend
    if name.startswith("platform/host/"):
        return "host"
    return "other"


FRONTENDS = ("headless", "window", "browser")
ALLOWED = {
    "os": {"os"},
    "machine": {"machine", "os"},
    "show": {"show", "machine"},
    "host": {"host", "machine", "os"},
    "record": {"record", "host", "machine", "os"},
    "headless": {"headless", "record", "host", "machine", "os"},
    # F12's screenshots take the PNG writer beside the pictures.
    "window": {"window", "host", "machine", "os"},
    # The page's build has no recording.
    "browser": {"browser", "host", "machine", "os"},
    "startup": {"startup", "record", "host", "machine", "show", "os", *FRONTENDS},
}
# The show's folders, lowest first: a folder reaches only its own and lower ones.
SHOW_RANK = {"display/": 0, "pictures/": 0, "effects/": 1, "sequence/": 2}


def show_rank(name):
    return next((rank for folder, rank in SHOW_RANK.items() if name.startswith(folder)), None)


faults = []
for name, includes in sorted(edges.items()):
    for target in includes:
        if layer(target) not in ALLOWED.get(layer(name), {layer(target)}):
            faults.append(f"{name} includes {target}: {layer(name)} may not reach {layer(target)}")
        elif layer(name) == layer(target) == "show" and show_rank(target) > show_rank(name):
            faults.append(f"{name} includes {target}: {name.split('/')[0]}/ may not reach {target.split('/')[0]}/")

for name, headers in sorted(system_headers.items()):
    if layer(name) != "os":
        faults += [f"{name} includes <{h}>: the operating system is reached through platform/os/system.h"
                   for h in headers if is_os_header(h)]

# Circles: a depth-first walk that meets a file still on its path.
state = {}


def walk(name, path):
    state[name] = "open"
    for target in edges.get(name, []):
        if state.get(target) == "open":
            faults.append("include circle: " + " -> ".join(path[path.index(target):] + [target]))
        elif target not in state:
            walk(target, path + [target])
    state[name] = "done"


for name in sorted(edges):
    if name not in state:
        walk(name, [name])

for fault in faults:
    print(fault)
print(f"{len(edges)} files, {sum(map(len, edges.values()))} includes of the program's files and "
      f"{sum(map(len, system_headers.values()))} of others, {len(faults)} faults")
sys.exit(1 if faults else 0)
