#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the functions of the programs' code that are longer than a number of lines, longest
first: "LINES  FILE:LINE  NAME". For finding functions to split into smaller named ones.

The lines are counted from a function's first line to its closing brace, as Universal Ctags
finds them (apt-get install universal-ctags). Tests, benchmarks, fuzz targets and the test
harness are left out unless --all is given; lambdas count as part of the function they are in.

Usage: scripts/long_functions.py [--lines N] [--all] [--repo DIR]
"""

import argparse
import pathlib
import re
import shutil
import subprocess
import sys

TEST_CODE = re.compile(r"(_test\.cpp|_bench\.cpp|_fixture\.h)$|^(tests|fuzz)/|/test_[^/]*\.h$")


def source_files(repo, include_tests):
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "*.cpp", "*.h"],
                            cwd=repo, check=True, capture_output=True, text=True).stdout.split()
    return [name for name in listed if include_tests or not TEST_CODE.search(name)]


def functions(repo, names):
    """(lines, file, first line, name) of every function ctags finds in the files `names`."""
    tags = subprocess.run(["ctags", "--fields=+ne", "--c++-kinds=f", "--kinds-c=f", "-o", "-", *names],
                          cwd=repo, check=True, capture_output=True, text=True).stdout
    found = []
    for line in tags.splitlines():
        name, path = line.split("\t", 2)[:2]
        fields = dict(field.split(":", 1) for field in line.split("\t") if re.match(r"^(line|end|class|namespace):", field))
        if name.startswith("__anon") or "line" not in fields or "end" not in fields:
            continue
        scope = fields.get("class", fields.get("namespace", ""))
        scope = "::".join(part for part in scope.split("::") if not part.startswith("__anon"))
        first, last = int(fields["line"]), int(fields["end"])
        found.append((last - first + 1, path, first, f"{scope}::{name}" if scope else name))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=40, help="list functions longer than this (default 40)")
    parser.add_argument("--all", action="store_true", help="tests, benchmarks and fuzz targets as well")
    parser.add_argument("--repo", default=".", help="the tree (default: this folder)")
    arguments = parser.parse_args()
    if shutil.which("ctags") is None:
        sys.exit("long_functions: ctags is missing (apt-get install universal-ctags)")
    repo = pathlib.Path(arguments.repo)
    listed = [f for f in functions(repo, source_files(repo, arguments.all)) if f[0] > arguments.lines]
    for lines, path, first, name in sorted(listed, key=lambda f: (-f[0], f[1], f[2])):
        print(f"{lines:5d}  {path}:{first}  {name}")


if __name__ == "__main__":
    main()
