// SPDX-License-Identifier: MIT
#pragma once
// Directories of their own for tests, under $TMPDIR (/tmp when it is unset or empty), that
// go again when the test program ends.

#include <string>

namespace scratchtest {

// $TMPDIR, or /tmp when it is unset or empty.
std::string temporary_base();

// Makes a fresh empty directory named talv-TAG-XXXXXX, readable and enterable by others (so
// a test may run a program as another user), and returns its path. It is removed with all
// it holds when the test program ends with every test passed; after a failure it stays for
// a look. A child process of the test that exits leaves it alone.
std::string make_dir(const std::string& tag);

}  // namespace scratchtest
