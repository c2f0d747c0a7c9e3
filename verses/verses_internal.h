// SPDX-License-Identifier: MIT
#pragma once
// A seam of the verse file's writer for its tests; nothing else includes this header.

#include <chrono>

namespace verses::seam {

// How long a save waits for another program's lock on the verse file before it gives up.
inline constexpr std::chrono::milliseconds kLockWait = std::chrono::seconds(2);

// The moments of an append over a broken end, in order, at which a test may stop
// the program as a kill would.
enum class PieceStep {
  partial_written,  // a new .partial file is written and flushed, not yet renamed into place
  kept,             // the piece is in the .partial file; the verse file still ends in it
  cut,              // the verse file is cut back to its whole records and flushed
  written,          // the records are written where the piece was, not yet flushed
};

// The seams, as a program has them unless a test sets them. A test starts from a fresh set:
// verses::seam::seams() = verses::seam::Seams{}.
struct Seams {
  // Whether the browser's search may use the processor's widest vector registers, where it has
  // them; cleared by a test to try the narrower form that every processor has. True otherwise.
  bool wide_search = true;

  // When set (by a test), a failing append calls it after its write fell short and before it
  // cuts the file back, with the file still locked, so that a test can try another writer in
  // between. Null otherwise.
  void (*failed_append_hold)() = nullptr;

  // When set (by a test), a save (an append or a rewrite) calls it once it holds the lock and
  // has found the verse file's name still reaching its file, just before it writes, so that a
  // test can replace the file in between. Null otherwise.
  void (*checked_save_hold)() = nullptr;

  // When set (by a test), an append over a broken end calls it at each PieceStep it comes to.
  // Null otherwise.
  void (*piece_step_hold)(PieceStep step) = nullptr;

  // How long a save waits for a lock; shortened by a test that holds the lock past it.
  std::chrono::milliseconds lock_wait = kLockWait;
};

Seams& seams();

}  // namespace verses::seam
