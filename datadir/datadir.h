// SPDX-License-Identifier: MIT
#pragma once
// Where the programs find their shared data (the help file, the sample verses): the current
// directory first, then the installed data directory the build was configured for, then the
// data directory that stands beside the program as an installation lays it out (bin/ and
// share/talvorine/ under one prefix). In the build tree that last one is the build's own
// data directory, which holds the source tree's data files, so a program run from the
// build tree finds them too.

#include <string>
#include <string_view>
#include <vector>

namespace datadir {

// The data directories searched after the current directory, in order: the installed one,
// then the one beside the running program when that is another.
std::vector<std::string> directories();

// The installed data directory, as the build was configured ("/usr/share/talvorine").
std::string installed();

// The path of `name` in the first of directories() that holds it; "" when none does.
std::string find_in_directories(std::string_view name);

// `name` when it exists in the current directory, else find_in_directories(name), else
// `name` itself (so that opening it fails as it would have in the current directory).
std::string find(std::string_view name);

}  // namespace datadir
