#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs as users build them (the user preset: optimised, without the tests,
# so only the compiler, CMake, Ninja and ncurses are installed first) and prepares run/,
# where scripts/quiz.sh and scripts/edit.sh start them: the sample verse file made from
# data/verses.txt the first time (later runs keep the records added with talvedit), and the
# help file beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --user
cmake --preset user >/dev/null
cmake --build --preset user --target talvquiz talvedit talvconv
mkdir -p run
[ -e run/TALVO.TXT ] || build/user/tools/talvconv --to-verses data/verses.txt run/TALVO.TXT
[ -e run/talvhelp.hlp ] || cp data/talvhelp.hlp run/talvhelp.hlp
