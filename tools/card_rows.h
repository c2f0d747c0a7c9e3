// SPDX-License-Identifier: MIT
#pragma once
// The rows of card files, for the card reader of deck.cpp: a card's fields from the line it
// starts on, separated by one character or more, quoted as RFC 4180 says (in CSV and in
// flashcard exports), read from a text that may go on in the next piece; and the search for
// bytes, 16 at once, that the rows and the fields share.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace deck {

// The bytes of text tested 16 at once in the processor's vector registers, and the result of
// such a test: 0xFF in each byte found, else 0.
typedef unsigned char Block __attribute__((vector_size(16)));

// The offset in a test's block of the first byte found, from `from` on (before 16); 16 for
// none.
std::size_t first_found_in(Block found, std::size_t from);

// The first byte at or after `pos` that `test` finds (it takes a block and gives its test),
// or the text's size for none; `is_found` the same test of one byte. A text of 16 bytes or
// more is read a block at a time to its end, its last bytes in the block that ends it.
template <typename Test, typename IsFound>
std::size_t first_found(std::string_view text, std::size_t pos, const Test& test, const IsFound& is_found) {
  const std::size_t size = text.size();
  for (; pos + sizeof(Block) <= size; pos += sizeof(Block)) {
    Block block;
    std::memcpy(&block, text.data() + pos, sizeof block);
    if (const std::size_t at = first_found_in(test(block), 0); at != sizeof(Block)) return pos + at;
  }
  if (pos >= size) return size;
  if (size >= sizeof(Block)) {
    const std::size_t last = size - sizeof(Block);
    Block block;
    std::memcpy(&block, text.data() + last, sizeof block);
    return last + first_found_in(test(block), pos - last);
  }
  while (pos < size && !is_found(text[pos])) ++pos;
  return pos;
}

// The first byte at or after `pos` that is `a`, `b` or `c`, or the text's size for none.
std::size_t first_of(std::string_view text, std::size_t pos, char a, char b, char c);

// The length of the line end at `pos`: 2 for CR LF, 1 for LF or a CR alone, 0 for none.
std::size_t line_end_at(std::string_view text, std::size_t pos);

// The text without the blanks and tabs at its ends.
std::string_view trimmed(std::string_view s);

struct Row {
  int line = 0;
  // Each field where it stands in the text, or in `unquoted` for one whose "" are undone.
  std::vector<std::string_view> fields;
  std::vector<std::unique_ptr<std::string>> unquoted;
  std::string error;  // a quoting fault; the row's fields are then no card
};

// Whether every field of the row is empty or blanks.
bool is_blank_row(const Row& row);

class RowReader {
 public:
  // `whole`: the text runs to the end of the input; else more of it may follow, and a row
  // that reaches the end of the text is not read yet (a CR at its end may be the start of a
  // CR LF, so it is left for later too). The rows' fields are views of `text`.
  RowReader(std::string_view text, std::size_t pos, int line, std::string separator, bool quoted, bool whole = true);

  // The next row; false at the end of the text, or, for a text that is not whole, when the
  // next row may go on past it.
  bool next(Row& row);

  std::size_t position() const { return pos_; }
  int line() const { return line_; }

 private:
  bool read_row(Row& row);
  bool at_separator() const;
  bool at_field_end() const;
  void read_plain_field(Row& row);
  void read_quoted_field(Row& row);
  void skip_rest_of_line();
  void end_line();

  std::string_view text_;
  std::size_t pos_;
  int line_;
  std::string separator_;
  bool quoted_;
  bool whole_;
};

}  // namespace deck
