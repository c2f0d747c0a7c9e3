// SPDX-License-Identifier: MIT
#pragma once
// A seam of the verse file's writer for its tests; nothing else includes this header.

namespace verses::seam {

// When set (by a test), a failing append calls it after its write fell short and before it
// cuts the file back, with the file still locked, so that a test can try another writer in
// between. Null otherwise.
extern void (*failed_append_hold)();

}  // namespace verses::seam
