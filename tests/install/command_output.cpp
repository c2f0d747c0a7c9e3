// SPDX-License-Identifier: MIT
#include "tests/install/command_output.h"

#include <sys/wait.h>

#include <cstdio>

#include "files/files.h"

namespace installtest {

// Reads the pipe before pclose waits, since a command blocked on a full pipe would never end; a
// failed popen also gives -1.
Output capture(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  files::read_all(::fileno(pipe), out);
  const int raw = ::pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

}  // namespace installtest
