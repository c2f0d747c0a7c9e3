// SPDX-License-Identifier: MIT
#pragma once
// A file read a line at a time through a buffer: each whole line without its line feed, a
// line longer than the longest wanted told apart (and passed over, however long it is), and
// a last piece without a line feed not taken as a line. Read from where the descriptor
// stands, or only the lines that begin in a stretch of the file, so that several readers
// can share a file between them, each its own stretch.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace practice {

class Lines {
 public:
  // The lines from where `fd` stands.
  Lines(int fd, std::size_t longest) : fd_(fd), longest_(longest) {}
  // The lines that begin at `from` or after it and before `to`, read at their place (where
  // `fd` stands is left as it is). From a place past the file's start, what comes before the
  // first line feed at `from - 1` or after ends a line that began before, and is none of
  // these.
  Lines(int fd, std::size_t longest, std::uint64_t from, std::uint64_t to);

  enum class Got { line, too_long, end };
  // The next line, valid until the next call.
  Got next(std::string_view& line);
  // At the end: whether a last piece without a line feed was left.
  bool unfinished() const { return unfinished_; }
  // The error of a read that failed (which ends the lines), else 0.
  int error() const { return error_; }
  // The bytes read so far; and for a stretch, the place in the file after the last of them.
  std::size_t bytes() const { return bytes_; }
  std::uint64_t read_to() const { return next_read_; }

 private:
  bool fill();
  // Whether the piece that starts at buffer_[start] begins a line of these.
  bool ours(std::size_t start);

  int fd_;
  std::size_t longest_;
  // What was read and not yet handed out is buffer_[at_, size_): the buffer is read into
  // after the piece of a line it holds, which is first moved to its start.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
  std::size_t searched_ = 0;  // no line feed before this
  bool ended_ = false;
  bool skipping_ = false;  // within a line too long
  std::uint64_t skipped_from_ = 0;  // where it began in the file
  bool unfinished_ = false;
  int error_ = 0;
  std::size_t bytes_ = 0;
  // A stretch of the file: read at `next_read_`; buffer_[0] is at `base_` in the file; the
  // lines begin before `to_`; the first piece is `dropping_`.
  bool placed_ = false;
  std::uint64_t next_read_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t to_ = UINT64_MAX;
  bool dropping_ = false;
};

}  // namespace practice
