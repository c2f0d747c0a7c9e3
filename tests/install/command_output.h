// SPDX-License-Identifier: MIT
#pragma once
// Runs a shell command for the installation tests and keeps what it wrote.

#include <string>

namespace installtest {

struct Output {
  int status;       // the exit status, or -1 when the command did not exit normally
  std::string out;  // its standard output
};

// Runs `command` by /bin/sh; its standard error goes where the test's goes.
Output capture(const std::string& command);

}  // namespace installtest
