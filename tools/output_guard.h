// SPDX-License-Identifier: MIT
#pragma once
// What talvconv may write over: never its input (the same file by device and inode, by
// whatever path, link or second name it is reached), and an existing verse file or other
// file only when the user says so. A file "reads as text" when its first record's bytes (its
// first 320, or all of a shorter file) hold no NUL: every record that the programs write
// holds one at the end of its answer, and text holds none.

#include <string>

#include "files/files.h"

namespace output_guard {

// "-" names standard input as the input and standard output as the output.
inline constexpr const char* kStandardStream = "-";

// What stands where a verse file is to be written.
enum class Existing {
  nothing,     // no file, or an empty one: nothing to lose
  verse_file,  // whole records of 320 bytes
  cut_short,   // records and a piece shorter than a record after them (a copy cut short)
  text,        // a file that reads as text
  unreadable,  // a file that cannot be read to tell (its error in `error`)
  not_regular, // a directory, a device, a pipe: refused when written, whatever is asked
  link_refused,  // reached only through a link that the link rule does not follow (`failure`)
};

struct Found {
  Existing kind = Existing::nothing;
  long long records = 0;        // its whole records, for a verse file or one cut short
  long long trailing_bytes = 0; // the piece after them, for one cut short
  int error = 0;
  files::WriteFailure failure;  // for link_refused
};

// What the output `out` reaches for a writer: through the links that the link rule
// follows (files/files.h).
Found existing_output(const std::string& out);

// Whether the output `out` is the same file as the input `in` ("-" for standard input or
// standard output, reached through their descriptors). False when either cannot be reached.
bool output_is_input(const std::string& in, const std::string& out);

// What an existing verse file, or a file that is none, needs before a verse file is
// written there, as a message after its name; empty when it may be written as asked (a
// file that is no regular one, or a refused link, is refused by the write itself).
// `append` and `replace` are the user's --append and --replace.
std::string refusal(const Found& found, const std::string& out, bool append, bool replace);

}  // namespace output_guard
