#!/usr/bin/env python3
"""Every relative link of the documentation points at something that exists.

  check_doc_links.py ROOT [FILE...]

Reads README.md, HACKING.md and docs/*.md under ROOT (or the FILEs named,
relative to ROOT) and checks each relative link and picture: Markdown's
[text](target), ![alt](target) and [name]: target, and HTML's href and src.
The target must be a file or folder inside ROOT; after '#', a heading of that
page, with the anchor GitHub gives it (lower case, punctuation dropped, each
space a hyphen, -1, -2, ... for a heading repeated), or an <a name>/id there.
Links with a scheme (https:, mailto:) are not followed. Code (fenced blocks
and `spans`) holds no links. Prints one line per broken link and ends with
status 1, or says how many links it checked and ends with 0.
"""
import os
import re
import sys
import unicodedata
import urllib.parse

FENCE = re.compile(r"^ {0,3}(```+|~~~+)")
ATX = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target "title"), the text holding at most one level of brackets.
INLINE = re.compile(r"\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_LINK = re.compile(r"<(?:a|img|source)\b[^>]*?\b(?:href|src|srcset)\s*=\s*[\"']([^\"']+)[\"']", re.I)
HTML_ANCHOR = re.compile(r"<[a-z]+\b[^>]*?\b(?:name|id)\s*=\s*[\"']([^\"']+)[\"']", re.I)
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:|^//")
LINE_ANCHOR = re.compile(r"^L\d+(?:C\d+)?(?:-L\d+(?:C\d+)?)?$")


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    fence = None
    for number, line in enumerate(text.split("\n"), 1):
        m = FENCE.match(line)
        if fence is None and m:
            fence = m.group(1)[0] * len(m.group(1))
            continue
        if fence is not None:
            if line.strip().startswith(fence) and set(line.strip()) == {fence[0]}:
                fence = None
            continue
        yield number, line


def heading_text(raw):
    """A heading as GitHub renders its text: links as their text, code as its
    content, no HTML tags, no emphasis marks."""
    text = re.sub(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\([^)]*\)", r"\1", raw)
    text = CODE_SPAN.sub(lambda m: m.group(2).strip(), text)
    text = re.sub(r"<[^>]+>", "", text)
    return text


def slug(text):
    """GitHub's anchor of a heading's text, before a repeat's number."""
    kept = []
    for c in heading_text(text).strip().lower():
        if c == " ":
            kept.append("-")
        elif c in "-_" or unicodedata.category(c)[0] in "LNM":
            kept.append(c)
    return "".join(kept)


def anchors(text):
    """Every anchor a page has: its headings' and its HTML names and ids."""
    found = set()
    seen = {}
    previous = ""
    for _, line in prose_lines(text):
        name = None
        m = ATX.match(line)
        if m:
            name = m.group(2) or ""
        elif previous.strip() and SETEXT.match(line) and not ATX.match(previous) \
                and not previous.lstrip().startswith(("|", "-", "*", ">")):
            name = previous
        if name is not None:
            base = slug(name)
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        for m in HTML_ANCHOR.finditer(line):
            found.add(m.group(1))
        previous = "" if name is not None else line
    return found


def links(text):
    """(line, target) for each link of a page's prose."""
    for number, line in prose_lines(text):
        bare = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
        for pattern in (INLINE, REFERENCE, HTML_LINK):
            for m in pattern.finditer(bare):
                target = m.group(1)
                if target.startswith("<") and target.endswith(">"):
                    target = target[1:-1]
                if pattern is HTML_LINK and "srcset" in m.group(0).lower():
                    target = target.split(",")[0].split()[0]
                yield number, target


def check(root, names):
    root = os.path.realpath(root)
    cache = {}
    problems = []
    checked = 0

    def page_anchors(path):
        if path not in cache:
            with open(path, encoding="utf-8") as f:
                cache[path] = anchors(f.read())
        return cache[path]

    for name in names:
        page = os.path.join(root, name)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for number, target in links(text):
            if SCHEME.match(target):
                continue
            checked += 1
            where = f"{name}:{number}: {target}"
            path, _, anchor = target.partition("#")
            path = urllib.parse.unquote(path.split("?")[0])
            anchor = urllib.parse.unquote(anchor)
            if not path:
                resolved = page
            elif path.startswith("/"):
                resolved = os.path.realpath(os.path.join(root, path.lstrip("/")))
            else:
                resolved = os.path.realpath(os.path.join(os.path.dirname(page), path))
            if resolved != root and not resolved.startswith(root + os.sep):
                problems.append(f"{where}: outside the tree")
                continue
            if not os.path.exists(resolved):
                problems.append(f"{where}: no such file or folder")
                continue
            if not anchor:
                continue
            if resolved.endswith(".md") and os.path.isfile(resolved):
                if anchor not in page_anchors(resolved):
                    problems.append(f"{where}: no heading \"#{anchor}\" in {os.path.relpath(resolved, root)}")
            elif not (os.path.isfile(resolved) and LINE_ANCHOR.match(anchor)):
                problems.append(f"{where}: \"#{anchor}\" is no heading (not a Markdown page)")
    return checked, problems


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().split("\n")[2], file=sys.stderr)
        return 64
    root = argv[1]
    names = argv[2:]
    if not names:
        names = [n for n in ("README.md", "HACKING.md") if os.path.isfile(os.path.join(root, n))]
        docs = os.path.join(root, "docs")
        if os.path.isdir(docs):
            names += sorted(os.path.join("docs", n) for n in os.listdir(docs) if n.endswith(".md"))
    checked, problems = check(root, names)
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} of {checked} links are broken")
        return 1
    print(f"{checked} links in {len(names)} pages point at files and headings that exist")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
