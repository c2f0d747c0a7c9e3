// SPDX-License-Identifier: MIT
#pragma once
// The terminal device the programs run on: finding it, its raw modes, taking it over and
// giving it back, and the signals that must give it back (an ending signal, a stop) or take
// it again (a continue). For the terminal backend (pc/terminal.cpp) alone.

#include <string>

namespace pc::tty {

// Opens the terminal to run in (the controlling terminal; without one, the terminal of
// standard input, else that of standard output) and reads the modes it was found in. False,
// with nothing left open, when there is none.
bool open();

// The terminal's descriptor, open for reading and writing; -1 when none is open.
int fd();

// Closes the terminal opened by open().
void close();

// The pipe by which the signal handlers ask for a redraw (a resize, a continue). False when
// it cannot be made.
bool open_wake_pipe();
int wake_fd();       // its end to poll and read
void drain_wakes();  // reads every request that has come

// The bytes sent after the raw modes are set when the terminal is taken, and before the
// modes go back when it is given back; each at most 256 bytes, kept for the handlers.
void set_take_and_give_bytes(const std::string& take, const std::string& give);

// Sets the raw modes and sends the take bytes.
void take();

// Sends the give bytes and puts the modes back as they were found; does nothing when the
// terminal is not taken.
void give();

// While `on`, the terminal's interrupt key (Ctrl+C) is on and ends the program at once.
void set_interrupt_key(bool on);

// From install_handlers() to remove_handlers() every ending signal gives the terminal back
// first, a stop gives it back while stopped, and a resize or continue asks for a redraw.
void install_handlers();
void remove_handlers();

// Sends `signal_number` to the whole process group, the terminal given back meanwhile and
// taken again (with a redraw asked for) once the group goes on.
void signal_process_group(int signal_number);

// Whether a stop (Ctrl+Z) may suspend the program: not in the session leader's process group.
bool can_be_suspended();

// Whether the terminal is the Linux console.
bool on_linux_console();

// The output speed of a line slower than 38400 baud (a serial console), else 0.
int slow_line_baud();

}  // namespace pc::tty
