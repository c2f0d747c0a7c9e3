#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs (release) and prepares run/, where scripts/quiz.sh and scripts/edit.sh
# start them: the sample verse file made from data/verses.txt the first time (later runs
# keep the records added with talvedit), and the help file beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target talvquiz talvedit talvconv
mkdir -p run
[ -e run/TALVO.TXT ] || build/release/tools/talvconv --to-verses data/verses.txt run/TALVO.TXT
[ -e run/talvhelp.hlp ] || cp data/talvhelp.hlp run/talvhelp.hlp
