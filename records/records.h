// SPDX-License-Identifier: MIT
#pragma once
// The record program's screens over the verse file: the menu, the record browser, which
// pages through the records, goes to a number, finds a text and deletes, and the entry
// screen, which adds a record or rewrites the one the browser showed.

#include <span>

namespace records {

// One cycle of the program: the menu, then the browser (E) and/or the entry screen (A, or E
// in the browser), then the question whether to go back to the menu; true on Y. The verse
// file is closed again at the end. Q at the menu ends the program as quit does; a verse file
// that cannot be read at all ends it with status 1.
bool menu_cycle();

// The banner, then the end of the program with status 0.
[[noreturn]] void quit();

// The record browser's keys: each as the browser reads it (a letter in capitals, or
// console::kScanKey + the scan code of a key without one), what it does, and its name as
// talvedit's manual writes it ("PgDn", "G").
enum class BrowserMove { next, previous, first, last, go_to, find, remove, edit, back };
struct BrowserKey {
  int key;
  BrowserMove move;
  const char* name;
};
std::span<const BrowserKey> browser_keys();

}  // namespace records
