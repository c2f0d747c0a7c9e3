#!/usr/bin/env bash
# Builds and runs every test. An optional argument names the CMake preset (dev, asan,
# release); extra configure options can be given in TALV_CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
preset=${1:-dev}
# shellcheck disable=SC2086
cmake --preset "$preset" ${TALV_CMAKE_ARGS:-}
cmake --build --preset "$preset"
ctest --preset "$preset"
