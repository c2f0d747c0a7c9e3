#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets of fuzz/ (the fuzz preset: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them, starting from the seeds in fuzz/corpus/NAME.
#
#   scripts/fuzz.sh                  every target for a bounded number of inputs, as CI does
#   scripts/fuzz.sh NAME [OPTION]... one target with libFuzzer's options, for example
#                                    scripts/fuzz.sh editor -max_total_time=1800
#
# The targets are found, not listed: one for each fuzz/NAME_fuzz.cpp. The inputs a run
# finds worth keeping go to build/fuzz/corpus/NAME, so the next run starts from them; the
# checked-in seeds are only read. A crash is kept as build/fuzz/artifacts/NAME-crash-..., and the
# script fails; run the target on that file to see it again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --fuzz
# shellcheck disable=SC2086
cmake --preset fuzz ${TALV_CMAKE_ARGS:-} >/dev/null
cmake --build --preset fuzz

targets=()
for source in fuzz/*_fuzz.cpp; do
  name=${source#fuzz/}
  targets+=("${name%_fuzz.cpp}")
done

# The target is started by its absolute path: a target that works in a directory of its own
# changes to it, and -fork and -jobs start the target again by the path it was started by.
run_target() {
  local name=$1
  shift
  local target="$PWD/build/fuzz/fuzz/${name}_fuzz"
  [ -x "$target" ] || { echo "fuzz.sh: no target '$name' (${targets[*]})" >&2; exit 2; }
  mkdir -p "build/fuzz/corpus/$name" build/fuzz/artifacts
  "$target" -artifact_prefix="build/fuzz/artifacts/$name-" -print_final_stats=1 "$@" \
    "build/fuzz/corpus/$name" "fuzz/corpus/$name"
}

if [ $# -gt 0 ]; then
  run_target "$@"
  exit
fi
# Bounded: at most TALV_FUZZ_RUNS inputs and TALV_FUZZ_SECONDS seconds per target, from a
# fixed seed, so a run is repeatable and CI stays short. Each target's output goes to
# build/fuzz/logs/NAME.log; its figures are shown, and the end of its log when it fails.
mkdir -p build/fuzz/logs
for name in "${targets[@]}"; do
  log="build/fuzz/logs/$name.log"
  if ! run_target "$name" -runs="${TALV_FUZZ_RUNS:-100000}" -max_total_time="${TALV_FUZZ_SECONDS:-10}" -seed=1 \
      >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz.sh: $name failed; its log: $log" >&2
    exit 1
  fi
  echo "$name: $(grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log" |
    tr -s ' \n' ' ')" >&2
done
