// SPDX-License-Identifier: MIT
#pragma once
// A working directory of its own for a fuzz target that reads and writes real files: made
// on tmpfs (/dev/shm) where there is one, so the many writes cost no disk, and removed at
// exit.

#include <string>

namespace fuzz {

// Makes the directory once; a file's path in it.
std::string scratch_path(const char* name);

// For a target whose files must be plain names in the current directory: makes the scratch
// directory the current one. Called from LLVMFuzzerInitialize with its arguments, before
// libFuzzer reads them: the paths among them (corpus directories, files to run, and the
// artifact, dictionary and seed-input paths) are made absolute first, and crash files are
// written to the directory the target was started in, as always.
void enter_scratch_directory(int& argc, char**& argv);

}  // namespace fuzz
