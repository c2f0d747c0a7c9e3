#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs and starts the record program talvedit in run/, on the verse file the
# quiz uses there (made from data/verses.txt the first time). Arguments go to talvedit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prepare-run.sh
cd run
exec ../build/user/records/talvedit "$@"
