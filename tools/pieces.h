// SPDX-License-Identifier: MIT
#pragma once
// talvconv's input and output, read and written a piece at a time, so that a conversion holds
// a few pieces, not its whole input or output. Once there is more than a piece, the next
// piece is read, and the last one written, on a thread of its own while the conversion works
// on the one it has: the kernel's copies of the bytes go on beside the conversion, not
// between its pieces.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pieces {

// The bytes the input and the output are read and written by.
inline constexpr std::size_t kPiece = std::size_t{1} << 20;

// The input, a file or standard input ("-"). A named file is opened as open(2) opens it, so
// that a pipe (a shell's process substitution) or a device can be the input too.
class Input {
 public:
  explicit Input(const std::string& path);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The error of the open or of the last read; 0 when there was none.
  int error() const { return error_; }

  // The next piece of the input, valid until the next call; empty at its end and on an error.
  std::string_view next();

 private:
  class ReadAhead;
  // Reads a piece into `piece`; its size, 0 at the end and on an error (kept).
  std::size_t read_piece(char* piece);

  int fd_;
  bool owned_;
  int error_;
  std::unique_ptr<char[]> piece_;  // the piece given out
  std::unique_ptr<ReadAhead> ahead_;
};

// The output as it is made, written to its descriptor a piece at a time: a conversion adds to
// text() and calls added(), and finish() at its end. Once the output has reached a piece,
// room on the disk is taken ahead of the writes for many pieces at once, which file systems
// do faster than a piece at a time; a durable output (one that is flushed to the disk at the
// end) is also sent to the disk as it is written, so that the flush has little left to wait
// for.
class Output {
 public:
  Output(int fd, bool durable);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::string& text() { return text_; }
  // Hands what is gathered on to be written once it is a piece.
  void added() {
    if (text_.size() >= kPiece) flush();
  }
  // Writes what is left and gives back the room taken past the end; false, with the error
  // kept, when the output could not be written.
  bool finish();
  // The error of a write; read once the writes are done (after finish).
  int error() const;

  // The bytes at `offset` of what was added, read back (from the file, from what is not
  // written yet, or both); false when they cannot be had.
  bool read_back(std::size_t offset, void* bytes, std::size_t count);

  // Takes the pieces of `size` bytes at `indices` (in increasing order) out of what was
  // added, those after them moving up; false, with the error kept, when the file cannot be
  // written so.
  bool leave_out(std::span<const std::size_t> indices, std::size_t size);

 private:
  struct File;
  class Writer;
  void flush();
  void wait();

  std::string text_;
  std::size_t handed_ = 0;  // the bytes handed on to be written
  std::unique_ptr<File> file_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace pieces
