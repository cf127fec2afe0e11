#!/usr/bin/env python3
"""The layer check on small trees of one include each: it names every arrow
that runs the wrong way and every operating system's header outside
platform/os/, and passes the ones the layers allow."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check_layers.py")
RECORD = "platform/host/record/recorder.h"
OS = "platform/os/system.h"

# (the including file, what it includes, whether the check must refuse it)
CASES = [
    ("platform/machine/vga.cpp", RECORD, True),
    ("effects/plasma.cpp", RECORD, True),
    ("sequence/demo.cpp", "platform/host/record/capture.h", True),
    ("pictures/pcx_reader.cpp", "effects/tunnel.h", True),
    ("effects/tunnel.cpp", "sequence/demo.h", True),
    ("effects/tunnel.cpp", "pictures/tunnel_texture.h", False),
    ("platform/host/picture/scaler.cpp", RECORD, True),
    ("platform/host/browser/web_frontend.cpp", RECORD, True),
    ("platform/host/record/recorder.cpp", "platform/host/headless/headless_frontend.h", True),
    ("platform/host/headless/headless_frontend.cpp", "platform/host/window/window_frontend.h", True),
    ("platform/host/window/window_frontend.cpp", "platform/host/startup/program.h", True),
    ("platform/host/window/window_frontend.cpp", RECORD, True),
    ("platform/host/window/window_frontend.cpp", "platform/host/picture/png_writer.h", False),
    ("platform/host/headless/sound_timeline.h", "platform/host/sound/sample_sink.h", False),
    ("platform/host/headless/headless_frontend.cpp", RECORD, False),
    ("platform/host/record/recorder.cpp", "platform/host/picture/scaler.h", False),
    ("platform/host/startup/native_host.cpp", "platform/host/headless/headless_frontend.h", False),
    # The operating system: under every layer but the show, and on nothing.
    ("platform/machine/files.cpp", OS, False),
    ("platform/host/browser/web_frontend.cpp", OS, False),
    ("effects/tunnel.cpp", OS, True),
    ("pictures/pcx_reader.cpp", OS, True),
    ("platform/os/posix.cpp", "platform/machine/files.h", True),
    ("platform/os/windows.cpp", "platform/host/exit_status.h", True),
    # Its own headers (<...>, no file of the tree) only in platform/os/.
    ("platform/machine/files.cpp", "<unistd.h>", True),
    ("platform/machine/player/player.cpp", "<sys/stat.h>", True),
    ("platform/machine/console.cpp", "<Windows.h>", True),
    ("platform/host/window/display_loss.cpp", "<signal.h>", True),
    ("platform/host/startup/program.cpp", "<io.h>", True),
    ("effects/plasma.cpp", "<fcntl.h>", True),
    ("platform/os/posix.cpp", "<unistd.h>", False),
    ("platform/os/windows.cpp", "<windows.h>", False),
    ("platform/machine/console.cpp", "<csignal>", False),
    ("platform/host/window/window_frontend.cpp", "<SDL.h>", False),
    ("effects/table_gather.cpp", "<immintrin.h>", False),
    # The tests drive the program as a shell does: not the program's code.
    ("tests/program/test_faults.cpp", "<sys/wait.h>", False),
]

failures = []
for source, target, refused in CASES:
    with tempfile.TemporaryDirectory() as root:
        # A header of the tree is made; a system's header is only named.
        files = [(source, f"#include {target}\n")] if target.startswith("<") else \
            [(target, ""), (source, f'#include "{target}"\n')]
        for name, text in files:
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        run = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        named = f"{source} includes {target}:" in run.stdout
        if refused != (run.returncode == 1 and named) or (not refused and run.returncode != 0):
            failures.append(f"{source} -> {target}: expected {'a fault' if refused else 'none'}, got:\n{run.stdout}")

for failure in failures:
    print(failure)
print(f"{len(CASES)} arrows, {len(failures)} judged wrongly")
sys.exit(1 if failures else 0)
