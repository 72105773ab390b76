#!/usr/bin/env python3
"""Writes the patch program's message tables (Updrift/Messages.cpp) as a
resource script of string tables, one per language, so the program's
resources and its compiled-in tables come from one source.

    make_message_rc.py Messages.cpp OUT.rc
"""
import re
import sys

# Table name -> (primary language, sub-language) of its STRINGTABLE.
LANGUAGES = {
    "kEnglish": (0x00, 0x00),  # the neutral table
    "kCzech": (0x05, 0x01),
    "kGerman": (0x07, 0x01),
    "kFrench": (0x0C, 0x01),
    "kItalian": (0x10, 0x01),
    "kSpanish": (0x0A, 0x03),  # 3082, the modern sort
}
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def entries(body):
    """The texts of one table initializer: None for nullptr."""
    out, current, i = [], None, 0
    have = False
    while i < len(body):
        c = body[i]
        if c.isspace():
            i += 1
        elif body.startswith("//", i):
            i = body.index("\n", i) + 1
        elif body.startswith("nullptr", i):
            have, current, i = True, None, i + 7
        elif c == '"':
            i += 1
            text = []
            while body[i] != '"':
                if body[i] == "\\":
                    text.append(ESCAPES[body[i + 1]])
                    i += 2
                else:
                    text.append(body[i])
                    i += 1
            i += 1
            current = (current or "") + "".join(text)
            have = True
        elif c == ",":
            out.append(current)
            current, have = None, False
            i += 1
        else:
            raise SystemExit("unexpected %r in a message table" % body[i : i + 20])
    if have:
        out.append(current)
    return out


def rc_string(text):
    out = []
    for ch in text:
        if ch == '"':
            out.append('""')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def main():
    source = open(sys.argv[1], encoding="utf-8").read()
    lines = ["// Made from Updrift/Messages.cpp by cmake/make_message_rc.py.", "#pragma code_page(65001)", ""]
    found = 0
    for name, body in re.findall(r"Table (k\w+) = \{(.*?)\n\};", source, re.S):
        if name not in LANGUAGES:
            raise SystemExit("no language for the table " + name)
        found += 1
        primary, sub = LANGUAGES[name]
        lines += ["LANGUAGE 0x%02X, 0x%02X" % (primary, sub), "STRINGTABLE", "BEGIN"]
        for number, text in enumerate(entries(body)):
            if text:
                lines.append("  %d, %s" % (number, rc_string(text)))
        lines += ["END", ""]
    if found != len(LANGUAGES):
        raise SystemExit("found %d of %d message tables" % (found, len(LANGUAGES)))
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


main()
