#pragma once
// Start and end of a program on the software PC shown in the user's terminal.

namespace pc {

struct ProgramInfo {
  const char* name;     // "talvquiz"
  const char* version;  // "2.1"
  const char* summary;  // one line for --help
};

// Answers --help and --version on standard output (exit 0) and any other argument with a
// one-line usage on standard error (exit 2). Then takes the controlling terminal and
// installs the terminal backend; without a controlling terminal it says so on standard
// error and exits with status 2. From here on the terminal is given back as it was found
// on every way out, signals included.
void start_program(int argc, char** argv, const ProgramInfo& info);

// Shows the last screen, gives the terminal back, writes what the program sent to
// standard output, and ends the process with `status`.
[[noreturn]] void end_program(int status);

}  // namespace pc
