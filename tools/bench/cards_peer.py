#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The yardstick of talvconv's benchmarks: each of its conversions done the plain way in
Python, with the csv module for the cards and the cp437 codec for the verse file's bytes.
It writes what talvconv writes for ordinary verses (no escapes, no HTML entities, no header
guessing), so that both do the same job.

    cards_peer.py MODE IN OUT   MODE: to-verses to-text from-tsv from-csv to-tsv to-csv
"""
import csv
import sys

LINES, WIDTH, ANSWER = 5, 60, 19
RECORD = LINES * WIDTH + 20


def record(lines, answer):
    text = b"".join(line.encode("cp437").ljust(WIDTH, b" ") for line in lines)
    return text.ljust(LINES * WIDTH, b" ") + answer.encode("cp437").ljust(20, b"\0")


def wrapped(verse):
    lines = []
    for line in verse.split("\n"):
        line = line.rstrip(" ")
        while len(line) > WIDTH:
            cut = line.rfind(" ", 0, WIDTH + 1)
            if cut <= 0:
                cut = WIDTH
            lines.append(line[:cut].rstrip(" "))
            line = line[cut:].lstrip(" ")
        lines.append(line)
    while lines and not lines[-1]:
        lines.pop()
    if not lines or len(lines) > LINES:
        raise ValueError("the verse does not fit")
    return lines


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    for at in range(0, len(data) - len(data) % RECORD, RECORD):
        r = data[at:at + RECORD]
        lines = [r[k * WIDTH:(k + 1) * WIDTH].decode("cp437").rstrip(" ") for k in range(LINES)]
        while lines and not lines[-1]:
            lines.pop()
        yield lines, r[LINES * WIDTH:].split(b"\0", 1)[0].decode("cp437")


def from_cards(src, out, delimiter):
    with open(src, newline="", encoding="utf-8") as f, open(out, "wb") as o:
        rows = csv.reader(f, delimiter=delimiter)
        for row in rows:
            if not row or row[0].startswith("#") or row[:2] == ["verse", "answer"]:
                continue
            verse = row[0].replace("<br>", "\n") if delimiter == "\t" else row[0]
            if len(row[1]) > ANSWER:
                raise ValueError("the answer is too long")
            o.write(record(wrapped(verse), row[1]))


def to_verses(src, out):
    with open(src, encoding="utf-8") as f, open(out, "wb") as o:
        answer, lines = None, []
        for line in f:
            line = line.rstrip("\n").rstrip(" ")
            if line.startswith("#"):
                continue
            if line.startswith("@"):
                if answer is not None:
                    o.write(record(lines[:LINES], answer))
                answer, lines = line[2:], []
            elif answer is not None:
                lines.append(line)
        if answer is not None:
            o.write(record(lines[:LINES], answer))


def main():
    mode, src, out = sys.argv[1:4]
    if mode == "to-verses":
        to_verses(src, out)
    elif mode in ("from-tsv", "from-csv"):
        from_cards(src, out, "\t" if mode == "from-tsv" else ",")
    elif mode == "to-text":
        with open(out, "w", encoding="utf-8") as o:
            for lines, answer in records(src):
                o.write("\n@ " + answer + "\n" + "".join(line + "\n" for line in lines))
    else:
        tsv = mode == "to-tsv"
        with open(out, "w", newline="", encoding="utf-8") as o:
            w = csv.writer(o, delimiter="\t" if tsv else ",", lineterminator="\n" if tsv else "\r\n")
            w.writerow(["#columns:Verse", "Answer"] if tsv else ["verse", "answer"])
            for lines, answer in records(src):
                w.writerow(["<br>".join(lines) if tsv else "\n".join(lines), answer])


if __name__ == "__main__":
    main()
