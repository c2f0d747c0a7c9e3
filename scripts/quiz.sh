#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs and starts the quiz in run/, on the sample verse file made from
# data/verses.txt the first time (later runs keep the records added with talvedit).
# Arguments go to talvquiz.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prepare-run.sh
cd run
exec ../build/user/quiz/talvquiz "$@"
