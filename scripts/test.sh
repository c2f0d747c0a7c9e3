#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test. An optional argument names the CMake preset (dev, asan,
# release); extra configure options can be given in TALV_CMAKE_ARGS.
# The tests run with a TMPDIR of their own, which must be empty again when they end: every
# test removes what it made there (a failed test keeps its directory for a look).
# The run ends with the list of the tests skipped here (those that need root, or a user
# other than root, or a package the tests do not install) and the reason each gave.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
preset=${1:-dev}
# shellcheck disable=SC2086
cmake --preset "$preset" ${TALV_CMAKE_ARGS:-}
cmake --build --preset "$preset"
tests_tmp=$(mktemp -d "${TMPDIR:-/tmp}/talv-ctest-$preset.XXXXXX")
ctest_out=$(mktemp "${TMPDIR:-/tmp}/talv-ctest-$preset-output.XXXXXX")
skipped=$(mktemp "${TMPDIR:-/tmp}/talv-ctest-$preset-skipped.XXXXXX")
trap 'rm -f "$ctest_out" "$skipped"' EXIT

# The skipped tests, as ctest named them, each with the reason it wrote.
list_skipped() {
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$ctest_out" >"$skipped"
  if [ ! -s "$skipped" ]; then
    echo "test.sh: no test was skipped"
    return
  fi
  echo "test.sh: $(wc -l <"$skipped") tests skipped (run as $(id -un)):"
  awk -v SKIPPED="$skipped" -f scripts/skipped-tests.awk "build/$preset/Testing/Temporary/LastTest.log" | sort
}

status=0
TMPDIR=$tests_tmp ctest --preset "$preset" | tee "$ctest_out" || status=$?
list_skipped
if [ "$status" -ne 0 ]; then
  echo "test.sh: tests failed; what they left is in $tests_tmp" >&2
  exit 1
fi
if [ -n "$(ls -A "$tests_tmp")" ]; then
  echo "test.sh: the tests left these in TMPDIR ($tests_tmp):" >&2
  ls -A "$tests_tmp" >&2
  exit 1
fi
rmdir "$tests_tmp"
