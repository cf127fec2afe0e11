#!/usr/bin/env python3
"""Checks the include arrows of the source tree against its layers.

The machine includes only the machine; the show includes the show and the
machine, and within the show the sequence stands on the effects, which stand
on the display and the picture reader, never the other way. Above them the
hosts: what they share (pictures and their PNG files, sound and where its
samples go, options), then the recording on that, then each front-end
(headless, window, browser) on those but never on another front-end, the
window and the page not on the recording, and start-up over all. The
operating system's interface (platform/host/system/) stands apart: it
reaches nothing of the program, and every native host may use it.
Nothing includes a file that includes it back, however long the circle."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
SHOW = ("display/", "effects/", "pictures/", "sequence/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

sources = [p for d in ("platform",) + tuple(s.rstrip("/") for s in SHOW)
           for p in (root / d).rglob("*") if p.suffix in (".h", ".cpp")]
edges = {}
for path in sources:
    name = path.relative_to(root).as_posix()
    edges[name] = [i for i in INCLUDE.findall(path.read_text()) if (root / i).exists()]


def layer(name):
    # The entry point stands above everything: it runs the show on the host.
    if name == "sequence/main.cpp":
        return "startup"
    if name.startswith("platform/machine/"):
        return "machine"
    if name.startswith(SHOW):
        return "show"
    if name.startswith("platform/host/system/"):
        return "system"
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
    "machine": {"machine"},
    "show": {"show", "machine"},
    "system": {"system"},
    "host": {"host", "machine", "system"},
    "record": {"record", "host", "machine", "system"},
    "headless": {"headless", "record", "host", "machine", "system"},
    # F12's screenshots take the PNG writer beside the pictures.
    "window": {"window", "host", "machine", "system"},
    # The page's build has no recording.
    "browser": {"browser", "host", "machine"},
    "startup": {"startup", "record", "host", "machine", "show", "system", *FRONTENDS},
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
print(f"{len(edges)} files, {sum(map(len, edges.values()))} includes, {len(faults)} faults")
sys.exit(1 if faults else 0)
