#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs scripts/screenshots.sh on this build's programs into OUT and checks its pictures
# (pictures_check.cmake). Status 77, the test skipped, where the script's packages are
# missing: they are not among the tests' packages.
#   screenshots_test.sh CMAKE SOURCE OUT TALVQUIZ TALVEDIT TALVCONV
set -euo pipefail
cmake=$1 source=$2 out=$3
rm -rf "$out"
status=0
TALVQUIZ=$4 TALVEDIT=$5 TALVCONV=$6 "$source/scripts/screenshots.sh" --no-install "$out" || status=$?
[ "$status" -eq 0 ] || exit "$status"
exec "$cmake" -DOUT="$out" -P "$(dirname "$0")/pictures_check.cmake"
