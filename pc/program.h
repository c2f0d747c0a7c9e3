// SPDX-License-Identifier: MIT
#pragma once
// Start and end of a program on the software PC shown in the user's terminal. The program
// reads its command line first (cmdline/cmdline.h); then it takes the terminal.

#include <string_view>

#include "pc/pc.h"  // pc::end_program(status): the end without a note

namespace pc {

// Takes the controlling terminal and installs the terminal backend; without a usable
// terminal it says so on standard error as "NAME: reason" and exits with status 2. From
// here on the terminal is given back as it was found on every way out, signals included.
void start_program(const char* name);

// As start_program, for a program that can also run without the screen: where the terminal
// cannot address the cursor (TERM unset or empty, "dumb" and the like) nothing is taken,
// nothing is said, and false comes back. Every other failure is refused as start_program
// refuses it, where there is no terminal at all with "; NAME --plain runs without one".
bool start_program_or_fall_back(const char* name);

// As end_program(status) (pc/pc.h), and after the standard output `note` as one line on standard error: on a
// line of its own also where both go to one terminal and the output ended mid-line.
[[noreturn]] void end_program(int status, std::string_view note);

}  // namespace pc
