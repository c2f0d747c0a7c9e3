// SPDX-License-Identifier: MIT
#pragma once
// The terminal backend: the software PC shown on the controlling terminal. Used by the
// programs' start and end (pc/program.cpp); programs call pc/program.h.

#include <string>

namespace pc::terminal {

// Opens the controlling terminal (/dev/tty; without one, the terminal that standard input or
// else standard output is), reads the terminal's description, takes the terminal over (raw
// keys, the alternate screen) and installs the terminal backend. From here on the terminal is given
// back on every way out, fatal signals included. False, with the reason in `error` and its
// kind in `refusal`, when there is no usable terminal; nothing has been changed then.
enum class Refusal {
  no_cursor_addressing,  // TERM unset or empty, or a type without ANSI cursor addressing ("dumb")
  no_terminal,           // no controlling terminal, and neither standard input nor output is a terminal
  other,                 // a type terminfo does not know, a failed set-up
};
bool start(std::string& error, Refusal& refusal);

// Gives the terminal back as it was found, then writes what the program sent to standard
// output to the real standard output. Does nothing when start() did not succeed or finish()
// has already run.
void finish();

}  // namespace pc::terminal
