// SPDX-License-Identifier: MIT
#pragma once
// The PC for tests: keys are queued by the test, the screen is read back cell by cell, no
// terminal is touched. Pauses and interrupts return at once and are only counted.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pc/frame.h"
#include "pc/pc.h"

namespace pc::scripted {

// Thrown by a key read when the script has run out of keys and no key source gives one.
struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("the test script has no more keys") {}
};

// Installs the scripted backend and resets the PC and the script: blank screen, cursor at
// (0, 0) with the underline shape, no keys, Scroll Lock off, colour, no bells.
void install();

// Keys pushed reach the PC's queue as they stand, all at once.
void push_key(std::uint8_t character, std::uint8_t scan);
void push_extended(std::uint8_t scan);  // a key without a character: (0, scan)
void push_text(std::string_view text);  // one keystroke per byte, scan code 0
// A paste of `text` as the terminal backend queues one: its start mark, a keystroke per
// byte ('\n' as Enter, '\t' as Tab, the others with scan code 0), its end mark.
void push_paste(std::string_view text);

// Called whenever a key is needed and the queue is empty; returning nullopt ends the
// script (OutOfKeys). A test can check its invariants here, once per key read. Its keys
// come one at a time, as typed: one that no paste holds (Esc, a key without a character,
// a control key) while a paste start's end has not come ends that paste first (kPasteEnd),
// as the silence after a paste without its end mark ends it on a terminal.
void set_key_source(std::function<std::optional<Keystroke>()> source);

void set_scroll_lock(bool on);
void set_colour(bool colour);  // false: a monochrome PC, video mode 7

// The counts run in long long, so that a test that reads keys without end never makes them
// overflow.
long long bells();
// How often Ctrl+C was read where it interrupts; the scripted PC drops the key and goes on.
long long interrupts();
long long pauses_ms();                // total of all pauses asked for
long long presents();                 // how often the screen was shown
std::string standard_output();  // what the program wrote to standard output

// The picture the PC would show now, as a device gets it (to measure what a terminal
// would be sent for it, say).
Frame frame();

std::uint8_t char_at(int column, int row);
std::uint8_t attr_at(int column, int row);
// The characters of `count` cells of a row from `column` on, as bytes.
std::string text_at(int column, int row, int count);
std::string row_text(int row);

}  // namespace pc::scripted
