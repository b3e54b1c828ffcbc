#!/usr/bin/python3
"""Keeps the language catalogs of the desktop program in step with its code.

Every visible text of the program is written as ZTr("...") in app/ and ui/;
the literal, in simplified Chinese, is the source text. This script collects
those literals and merges them into the Qt Linguist catalogs next to it
(Zentrova_en.ts and Zentrova_zh_TW.ts, context "Zentrova"):

  * translations already in a catalog are kept;
  * a new literal is added as unfinished; in the traditional-Chinese
    catalog it gets a suggestion from OpenCC (simplified to Taiwan usage
    with phrases, "s2twp") when the opencc program is installed, still
    marked unfinished until someone reviews it;
  * a literal that left the code stays in the catalog marked "vanished"
    while it has a translation (lrelease leaves such entries out), and is
    dropped when it has none.

Messages are written in the order of their first use (files sorted by path),
so the catalogs change only where the code did. The build turns the
catalogs into Zentrova_en.qm and Zentrova_zh_TW.qm (app/Translations.cmake).

Usage: /usr/bin/python3 app/translations/update_catalogs.py [--no-suggest] [--check]
  --no-suggest  do not ask OpenCC for traditional-Chinese suggestions
  --check       change nothing; exit 1 when a catalog is not up to date
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SOURCE_DIRS = ["app", "ui"]
SOURCE_SUFFIXES = (".cpp", ".h")
CONTEXT = "Zentrova"
LITERAL = re.compile(r'ZTr\("((?:[^"\\]|\\.)*)"\)')
CATALOGS = [("Zentrova_en.ts", "en_US"), ("Zentrova_zh_TW.ts", "zh_TW")]
SOURCE_LANGUAGE = "zh_CN"

SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
                  "\\": "\\", '"': '"', "'": "'", "?": "?"}


def unescape_c(text):
    """The run-time string of a C++ literal's body (UTF-8 source)."""
    out = bytearray()
    raw = text.encode("utf-8")
    i = 0
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:  # backslash
            out.append(c)
            i += 1
            continue
        nxt = chr(raw[i + 1])
        if nxt in SIMPLE_ESCAPES:
            out += SIMPLE_ESCAPES[nxt].encode("utf-8")
            i += 2
        elif nxt == "x":
            j = i + 2
            while j < len(raw) and chr(raw[j]) in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(raw[i + 2:j], 16) & 0xFF)
            i = j
        elif nxt in "01234567":
            j = i + 1
            while j < len(raw) and j < i + 4 and chr(raw[j]) in "01234567":
                j += 1
            out.append(int(raw[i + 1:j], 8) & 0xFF)
            i = j
        else:  # not a valid escape; keep it as written
            out += raw[i:i + 2]
            i += 2
    return out.decode("utf-8", errors="replace")


def source_files():
    for top in SOURCE_DIRS:
        base = os.path.join(ROOT, top)
        for folder, subfolders, names in os.walk(base):
            subfolders.sort()
            # The demo-folder tool writes files; it shows no text.
            if os.path.relpath(folder, ROOT).replace(os.sep, "/").startswith("app/demo"):
                continue
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def collect_literals():
    """Literals in order of first use, without repeats."""
    seen = {}
    for path in sorted(source_files(), key=lambda p: os.path.relpath(p, ROOT)):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for match in LITERAL.finditer(text):
            source = unescape_c(match.group(1))
            if source not in seen:
                seen[source] = os.path.relpath(path, ROOT)
    return list(seen)


class Message:
    def __init__(self, source, translation="", kind=None):
        self.source = source
        self.translation = translation
        self.kind = kind  # None (finished), "unfinished", "vanished", "obsolete"


def read_catalog(path):
    messages = {}
    if not os.path.exists(path):
        return messages
    tree = ET.parse(path)
    for context in tree.getroot().iter("context"):
        name = context.findtext("name", default="")
        if name != CONTEXT:
            continue
        for message in context.iter("message"):
            source = message.findtext("source", default="")
            element = message.find("translation")
            translation = "" if element is None or element.text is None else element.text
            kind = None if element is None else element.get("type")
            messages[source] = Message(source, translation, kind)
    return messages


def opencc_suggestions(sources):
    """Traditional-Chinese (Taiwan) suggestions for the given texts, or {}."""
    program = shutil.which("opencc")
    if program is None or not sources:
        return {}
    # One text per line; texts holding line breaks are converted alone.
    suggestions = {}
    single = [s for s in sources if "\n" not in s]
    multi = [s for s in sources if "\n" in s]
    try:
        if single:
            result = subprocess.run([program, "-c", "s2twp.json"], input="\n".join(single) + "\n",
                                    capture_output=True, text=True, check=True)
            lines = result.stdout.split("\n")
            for source, converted in zip(single, lines):
                suggestions[source] = converted
        for source in multi:
            result = subprocess.run([program, "-c", "s2twp.json"], input=source,
                                    capture_output=True, text=True, check=True)
            suggestions[source] = result.stdout
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"update_catalogs: OpenCC failed ({error}); no suggestions", file=sys.stderr)
        return {}
    return suggestions


def merge(literals, old, suggest):
    merged = []
    for source in literals:
        message = old.get(source)
        if message is None:
            message = Message(source, "", "unfinished")
        elif message.kind in ("vanished", "obsolete"):
            message.kind = "unfinished" if message.translation == "" else None
        merged.append(message)
    if suggest is not None:
        wanted = [m.source for m in merged if m.kind == "unfinished" and m.translation == ""]
        suggestions = suggest(wanted)
        for m in merged:
            if m.kind == "unfinished" and m.translation == "" and m.source in suggestions:
                m.translation = suggestions[m.source]
    in_code = set(literals)
    for source, message in old.items():
        if source not in in_code and message.translation != "":
            message.kind = "vanished"
            merged.append(message)
    return merged


def render(messages, language):
    def text(value):
        return escape(value, {'"': "&quot;", "'": "&apos;"})

    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!DOCTYPE TS>",
             f'<TS version="2.1" language="{language}" sourcelanguage="{SOURCE_LANGUAGE}">',
             "<context>",
             f"    <name>{CONTEXT}</name>"]
    for m in messages:
        kind = f' type="{m.kind}"' if m.kind else ""
        lines.append("    <message>")
        lines.append(f"        <source>{text(m.source)}</source>")
        lines.append(f"        <translation{kind}>{text(m.translation)}</translation>")
        lines.append("    </message>")
    lines += ["</context>", "</TS>", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--no-suggest", action="store_true", help="no OpenCC suggestions")
    parser.add_argument("--check", action="store_true", help="exit 1 when a catalog is out of date")
    options = parser.parse_args()

    literals = collect_literals()
    stale = []
    for file_name, language in CATALOGS:
        path = os.path.join(HERE, file_name)
        old = read_catalog(path)
        suggest = None if options.no_suggest or language != "zh_TW" else opencc_suggestions
        messages = merge(literals, old, suggest)
        content = render(messages, language)
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if content == current:
            continue
        if options.check:
            stale.append(file_name)
            continue
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
        unfinished = sum(1 for m in messages if m.kind == "unfinished")
        print(f"update_catalogs: {file_name}: {len(literals)} texts, {unfinished} unfinished")
    if stale:
        print("update_catalogs: out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
