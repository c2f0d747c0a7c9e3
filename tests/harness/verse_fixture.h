// SPDX-License-Identifier: MIT
#pragma once
// Verse files for the whole-program tests: 320-byte records written byte by byte, so the
// tests do not rely on the code they test to make their input.

#include <string>
#include <vector>

namespace tmuxtest {

// One record: up to five lines (each cut or blank-filled to 60 characters) and an answer
// field of 20 bytes, NUL-filled after the answer (an answer of 20 characters fills the field
// and leaves no NUL).
std::string record(const std::vector<std::string>& lines, const std::string& answer);

// The test's own numbered verses: verse i's first line reads "Verse NN ..." and its answer
// is answer(i).
std::string numbered_answer(int i);
std::string numbered_record(int i);
std::string numbered_file(int n);

// The number of the verse whose first line is `line`, or -1.
int verse_number(const std::string& line);

}  // namespace tmuxtest
