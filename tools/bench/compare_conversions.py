#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs two talvconv binaries (one built before a change, one after) over generated card decks,
text forms and verse files, with the options that change how they are read, and says where
their outputs, messages or exit statuses differ: a check that a change of speed changed
nothing else.

    compare_conversions.py OLD NEW [DECKS [SEED]]   (DECKS: how many of each kind, 200 by default)

The decks are random mixes of what makes cards hard to read: quotes and "" in fields, line
ends of every kind inside and between them, tabs and backspaces, HTML tags and entities,
UTF-8 of one to four bytes and bytes that are none, control codes, long words and lines,
verses of more than five lines, long answers, header lines, other separators, blank rows and
duplicates; a few of them are large (many pieces of input and output, and a duplicate far
from its first card).
"""
import os
import random
import subprocess
import sys
import tempfile

WORDS = ["Tyger", "burning", "bright", "forests", "night", "hand", "eye", "frame", "a", "of", "the",
         "caf\u00e9", "cr\u00e8me", "na\u00efve", "\u00c5ngstr\u00f6m", "\u2018quoted\u2019", "\u201cdouble\u201d",
         "dash\u2014dash", "\u2026", "\u20ac", "\u2665", "\u03b1\u03b2", "\u2502box\u2500", "\U0001F600",
         "x" * 59, "y" * 61, "&amp;", "&eacute;", "&#233;", "&#x2014;", "&nbsp;", "&bogus;", "<b>bold</b>",
         "<br>", "<div>", "</div>", "<p>", "<!-- c -->", "<", ">", "&", "#hash", "@at", "\\x41", "\\\\"]
ODD = ["\t", "\b", "_\b_", "A\bA", "\x01", "\x7f", "\r", "\n", "\r\n", "  ", "\xa0", '"', '""', ",", ";", "|"]


def verse(rng, lines=None):
    lines = lines or rng.choice([1, 1, 2, 3, 3, 4, 5, 6, 8, 12])
    out = []
    for _ in range(lines):
        n = rng.randint(0, 14)
        words = [rng.choice(WORDS) if rng.random() < 0.3 else "".join(rng.choice("abcdefgh ,.!'") for _ in range(rng.randint(1, 8)))
                 for _ in range(n)]
        if rng.random() < 0.1:
            words.insert(rng.randint(0, len(words)), rng.choice(ODD))
        out.append(" ".join(words))
    return out


def answer(rng):
    r = rng.random()
    if r < 0.6:
        return "Answer %d" % rng.randint(0, 99999)
    if r < 0.8:
        return " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 6)))
    if r < 0.9:
        return ""
    return rng.choice(["The Tyger", "Sonnet 18", "x" * 19, "x" * 20, "A, B; C: D - E F G H I J K"])


def csv_field(text, rng):
    if rng.random() < 0.2 and not any(c in text for c in ',"\r\n'):
        return text
    return '"' + text.replace('"', '""') + '"'


def deck(rng, form, size):
    sep = "\t" if form == "tsv" else rng.choice([",", ",", ",", ";", "|"])
    lines = []
    if rng.random() < 0.3:
        lines.append(rng.choice(["verse" + sep + "answer", "Front" + sep + "Back", "Vers" + sep + "Titel",
                                 "Tyger" + sep + "Blake", "Question" + sep + "Answer" + sep + "Tags"]))
    if form == "tsv" and rng.random() < 0.5:
        lines[:0] = rng.sample(["#separator:tab", "#html:true", "#html:false", "#tags column:3",
                                "#columns:Front\tBack\tTags", "#deck:x", "#notetype:y", "#separator:Comma",
                                "#html:maybe"], rng.randint(1, 3))
    made = []
    eol = rng.choice(["\n", "\r\n", "\r\n", "\r"])
    for _ in range(size):
        if made and rng.random() < 0.1:
            lines.append(rng.choice(made))
            continue
        if rng.random() < 0.03:
            lines.append(rng.choice(["", "   ", sep, sep * 3]))
            continue
        v = rng.choice(["<br>", "\n", "\r\n", "\r"] if form == "tsv" else ["\n", "\r\n", "\r"]).join(verse(rng))
        a = answer(rng)
        if form == "tsv":
            row = v.replace("\n", " ").replace("\r", " ").replace("\t", " ") + sep + a.replace("\t", " ")
            if rng.random() < 0.05:
                row = '"' + row.replace('"', '""') + '"'
        else:
            row = csv_field(v, rng) + sep + csv_field(a, rng)
        if rng.random() < 0.05:
            row += sep + rng.choice(["", "tag", " extra", ""])
        if rng.random() < 0.01:
            row = row[: rng.randint(0, len(row))]
        made.append(row)
        lines.append(row)
    text = eol.join(lines) + (eol if rng.random() < 0.8 else "")
    data = text.encode("utf-8", "surrogatepass")
    if rng.random() < 0.05:
        data = b"\xef\xbb\xbf" + data
    if rng.random() < 0.05:
        at = rng.randint(0, len(data))
        data = data[:at] + bytes([rng.choice([0xE9, 0xFF, 0x80, 0xC3])]) + data[at:]
    return data


def text_form(rng, size):
    out = ["# comment"]
    for _ in range(size):
        out.append("@ " + answer(rng).replace("\n", " "))
        out.extend(verse(rng, rng.choice([1, 2, 5, 6])))
        if rng.random() < 0.2:
            out.append("")
    return ("\r\n" if rng.random() < 0.3 else "\n").join(out).encode("utf-8") + b"\n"


def verse_file(rng, size):
    out = bytearray()
    for _ in range(size):
        text = bytes(rng.choice([0x20, 0x41, 0x61, 0x82, 0x0A, 0x09, 0xFF, 0x23, 0x40, 0x3C, 0x26, 0x22, 0x2C])
                     if rng.random() < 0.3 else rng.randint(0x20, 0x7E) for _ in range(300))
        ans = bytes(rng.randint(0x20, 0xFE) for _ in range(rng.randint(0, 19)))
        out += text + ans.ljust(20, b"\0")
    if rng.random() < 0.1:
        out += b"x" * rng.randint(1, 319)
    return bytes(out)


CARD_OPTIONS = [[], ["--skip-bad"], ["--skip-duplicates"], ["--skip-bad", "--skip-duplicates", "--split", "--cut-answers"],
                ["--html"], ["--ignore-extra"], ["--header"], ["--no-header"], ["--separator", ";"],
                ["--separator", " - "], ["--verse-column=2", "--answer-column=1"], ["--skip-bad", "--split"],
                ["--skip-bad", "--cut-answers", "--html"], ["--dry-run"], ["--skip-bad", "--skip-duplicates", "--dry-run"]]


def run(binary, args, workdir, stdin=None):
    r = subprocess.run([binary] + args, cwd=workdir, capture_output=True, stdin=stdin)
    out = {}
    for name in sorted(os.listdir(workdir)):
        if name.startswith("out"):
            with open(os.path.join(workdir, name), "rb") as f:
                out[name] = f.read()
            os.remove(os.path.join(workdir, name))
    return r.returncode, r.stdout, r.stderr, out


def compare(old, new, args, workdir, what):
    a = run(old, args, workdir)
    b = run(new, args, workdir)
    if a == b:
        return True
    print("DIFFERENT: %s: talvconv %s" % (what, " ".join(args)))
    for name, x, y in zip(["status", "stdout", "stderr", "files"], a, b):
        if x != y:
            print("  %s:\n    old: %r\n    new: %r" % (name, x if len(repr(x)) < 2000 else repr(x)[:2000],
                                                       y if len(repr(y)) < 2000 else repr(y)[:2000]))
    return False


def main():
    old, new = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    runs = differences = 0
    with tempfile.TemporaryDirectory() as workdir:
        for k in range(count):
            size = rng.choice([1, 3, 10, 40, 200]) if k % 20 else rng.choice([20000, 70000])
            for form in ("csv", "tsv"):
                with open(os.path.join(workdir, "in"), "wb") as f:
                    f.write(deck(rng, form, size))
                for options in rng.sample(CARD_OPTIONS, 4 if size < 1000 else 2):
                    for target in ("outv", "-"):
                        runs += 1
                        args = ["--from-" + form] + options + ["in", target]
                        differences += not compare(old, new, args, workdir, "%s deck %d (%d cards)" % (form, k, size))
            with open(os.path.join(workdir, "in.txt"), "wb") as f:
                f.write(text_form(rng, rng.choice([1, 10, 100, 5000])))
            for args in (["--to-verses", "in.txt", "outv"], ["--to-verses", "in.txt", "-"]):
                runs += 1
                differences += not compare(old, new, args, workdir, "text %d" % k)
            with open(os.path.join(workdir, "in.bin"), "wb") as f:
                f.write(verse_file(rng, rng.choice([1, 10, 100, 5000])))
            for mode in ("--to-text", "--to-tsv", "--to-csv"):
                for target in ("out.x", "-"):
                    runs += 1
                    differences += not compare(old, new, [mode, "in.bin", target], workdir, "verses %d" % k)
    print("%d runs, %d different" % (runs, differences))
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
