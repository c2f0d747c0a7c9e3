// SPDX-License-Identifier: MIT
#pragma once
// A property a fuzz target checks: when it does not hold, the target says which and aborts,
// so that libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: does not hold: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (false)

// For a target's own checking code, which the fuzzer need not learn from: not instrumented
// for coverage, so the checks cost little of each run.
#define FUZZ_NOT_COVERED __attribute__((no_sanitize("coverage")))
