#pragma once
// The verse record and the verse file shared by both programs: 320-byte records back to
// back, no header, in "TALVO.TXT" in the current directory.

#include <cstdio>
#include <string>

namespace verses {

struct TALVO {
  char text[5][60];  // five lines of 60 characters, blank-filled, no terminators
  char verse[20];    // the answer: NUL-terminated, at most 19 characters
};
static_assert(sizeof(TALVO) == 320, "a verse record is exactly 320 bytes");

inline constexpr long kRecordSize = 320;
inline constexpr int kAnswerMax = 19;

// The verse file's name as the user knows it.
inline constexpr const char* kFileName = "TALVO.TXT";

// The path of the verse file in the current directory: an existing file whose name matches
// "TALVO.TXT" in any case, or "TALVO.TXT" when there is none, so both programs always reach
// the same file.
std::string file_path();

// Opens the verse file with a standard mode ("rb", "r+b"); null when it cannot be opened,
// and at once when it is a directory, a pipe or a socket.
std::FILE* open_file(const char* mode);

// Reads record k (at byte 320 k) into `record`; true only when a whole record was read,
// and `record` is unchanged otherwise.
bool read_record(std::FILE* file, long k, TALVO& record);
// Reads the next whole record from the current position; false at the end, at a trailing
// piece shorter than a record and on a read error.
bool read_next(std::FILE* file, TALVO& record);

// Rewrites record k, which must be a whole record of the file, in place on a stream opened
// for update ("r+b"): one write of the 320 bytes, then a flush to the disk. On a write cut
// short the record's old bytes are put back, so the file never holds a part of a record.
// True when the record landed whole. The stream is left after record k.
bool rewrite_record(std::FILE* file, long k, const TALVO& record);

// Appends one record to the verse file (created when missing) and flushes it to the disk;
// on failure the file keeps its old length. True when the record landed whole; false also
// when the file cannot be opened for appending.
bool append_record(const TALVO& record);

// The answer field read as a string: up to the NUL, at most 19 characters.
std::string answer_of(const TALVO& record);

// The answer as the programs write it through the console: answer_of, with the characters
// that the console would act on instead of showing (bell, backspace, line feed, carriage
// return) turned into blanks, so that no answer can move the cursor off its line or scroll
// the screen under a window.
std::string shown_answer(const TALVO& record);

}  // namespace verses
