#!/usr/bin/env python3
"""The link check refuses each kind of broken link, one at a time, and takes
each kind of good one: a small tree of pages, written afresh for every case
into a temporary folder, checked by check_doc_links.py as a program."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_doc_links.py")

# The pages every case starts from; a case adds one line to README.md.
PAGES = {
    "README.md": "# The show\n\n## Two commands\n\nSee [the notes](docs/notes.md).\n\n## Keys\n\n## Keys\n",
    "docs/notes.md": "# Notes\n\n## `--video` kinds\n\n## What’s new? (2×)\n\nSetext heading\n---\n\n"
                     "<a name=\"kept\"></a>\n",
    "docs/picture.png": "",
    "src/main.cpp": "int main() {}\n",
}

GOOD = [
    "[a page](docs/notes.md)",
    "[a heading here](#two-commands)",
    "[the second of two headings](#keys-1)",
    "[a heading elsewhere](docs/notes.md#--video-kinds)",
    "[punctuation and a symbol dropped](docs/notes.md#whats-new-2)",
    "[a setext heading](docs/notes.md#setext-heading)",
    "[an HTML anchor](docs/notes.md#kept)",
    "![a picture](docs/picture.png)",
    "<img src=\"docs/picture.png\" width=\"320\">",
    "[a folder](src/)",
    "[a line of a file](src/main.cpp#L1)",
    "[from the root](/docs/notes.md)",
    "[an escaped name](docs/notes%2Emd)",
    "[a site](https://example.org/missing.md)",
    "[mail](mailto:porters@tessarine.example.org)",
    "`[in code](missing.md)`",
    "```\n[in a fenced block](missing.md)\n```",
    "[ref]: docs/notes.md",
]

BAD = [
    ("[a missing page](docs/missing.md)", "no such file"),
    ("[a missing heading here](#three-commands)", "no heading"),
    ("[a third of two headings](#keys-2)", "no heading"),
    ("[a missing heading elsewhere](docs/notes.md#video-kinds)", "no heading"),
    ("[a heading of the other page](docs/notes.md#two-commands)", "no heading"),
    ("![a missing picture](docs/screenshot.png)", "no such file"),
    ("<img src=\"docs/missing.png\">", "no such file"),
    ("[outside the tree](../elsewhere.md)", "outside the tree"),
    ("[an anchor in a picture](docs/picture.png#top)", "is no heading"),
    ("[a broken reference]: docs/gone.md", "no such file"),
    ("[a link after code](`x`) and [this](gone.md)", "no such file"),
]


def run(extra):
    with tempfile.TemporaryDirectory(prefix="doc-links-") as root:
        for name, text in PAGES.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text + ("\n" + extra + "\n" if name == "README.md" else ""))
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    failures = []
    status, out = run("")
    if status != 0:
        failures.append(f"the pages alone are refused: {out.strip()}")
    for line in GOOD:
        status, out = run(line)
        if status != 0:
            failures.append(f"a good link is refused: {line!r}: {out.strip()}")
    for line, reason in BAD:
        status, out = run(line)
        if status != 1 or reason not in out:
            failures.append(f"a broken link is taken (status {status}, wanted \"{reason}\"): {line!r}: {out.strip()}")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"the link check takes {len(GOOD)} kinds of good links and refuses {len(BAD)} kinds of broken ones")
    return 0


if __name__ == "__main__":
    sys.exit(main())
