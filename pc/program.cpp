// SPDX-License-Identifier: MIT
#include "pc/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/pc.h"
#include "pc/terminal.h"

namespace pc {

namespace {

// Takes the terminal at the start of a program and gives it back at the end. Both start functions
// turn a failure into one exit with status 2, but the second lets a single kind through as false.
// The end shows the last screen, restores the terminal and only then writes the note.
[[noreturn]] void refuse(const char* name, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", name, error.c_str());
  std::exit(2);
}

// True when standard output and standard error are one and the same terminal.
bool output_and_error_share_a_terminal() {
  struct stat out {
  }, err{};
  // st_rdev names a device only for device files, hence the type checks first; isatty then rules
  // out the likes of /dev/null.
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 && S_ISCHR(out.st_mode) &&
         S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev && ::isatty(STDERR_FILENO);
}

}  // namespace

void start_program(const char* name) {
  std::string error;
  terminal::Refusal refusal = terminal::Refusal::other;
  if (!terminal::start(error, refusal)) refuse(name, error);
}

bool start_program_or_fall_back(const char* name) {
  std::string error;
  terminal::Refusal refusal = terminal::Refusal::other;
  if (terminal::start(error, refusal)) return true;
  if (refusal == terminal::Refusal::no_terminal) error += "; " + std::string(name) + " --plain runs without one";
  if (refusal != terminal::Refusal::no_cursor_addressing) refuse(name, error);
  return false;
}

void end_program(int status, std::string_view note) {
  present();
  terminal::finish();
  // Buffered output must go out before the note, or the two could change places.
  std::fflush(stdout);
  const char* line_break = output_and_error_share_a_terminal() ? "\n" : "";
  std::fprintf(stderr, "%s%.*s\n", line_break, static_cast<int>(note.size()), note.data());
  std::exit(status);
}

}  // namespace pc
