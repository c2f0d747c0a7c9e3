// SPDX-License-Identifier: MIT
#pragma once
// Verse records in the forms people keep cards in: CSV (RFC 4180, as spreadsheets save it)
// and TSV (one card a line, tab-separated, as flashcard programs and sites export it, with
// the "#separator:", "#html:" and "#columns:" header lines of their exports). Each card
// gives one record: its verse (word-wrapped to lines of 60 characters, at most 5) and its
// answer (at most 19 characters), in code page 437.

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/verse_text.h"
#include "verses/verses.h"

namespace deck {

enum class Form { csv, tsv };

// Whether the first card's line names the columns.
enum class HeaderLine {
  guess,  // when it names them as the known names do, or its fields are short words unlike
          // the cards under it, and no more fields than they have; a first line of short
          // capitalised words that cannot be told from a card is read as a card with a warning
  yes,    // it does (--header)
  no,     // it is a card (--no-header)
};

struct ReadOptions {
  Form form = Form::csv;
  // The separator of the fields, one character or more; empty for the file's own
  // ("#separator:"), else the one its first lines show (see detect_separator), else the
  // form's (',' or a tab).
  std::string separator;
  // The columns of the verse and the answer, from 1; 0 for the columns the file's names
  // say ("#columns:" or a first line such as "verse,answer"), else the first and the
  // second of the columns that hold no tags, deck, note type or id.
  int verse_column = 0;
  int answer_column = 0;
  // The fields are HTML ("<br>", "&amp;") whatever the file says; else they are when it
  // says "#html:true".
  bool html = false;
  // Fields after the last column that is read or that the file names are wanted (not
  // reported as a card's separator that should have been quoted).
  bool ignore_extra = false;
  HeaderLine header = HeaderLine::guess;
  // A verse of more than 5 lines becomes records of at most 5, its answer numbered.
  bool split = false;
  // An answer of more than 19 characters is cut, at a word end where one is near.
  bool cut_answers = false;
  // A card with the verse and answer of a card before it is left out.
  bool skip_duplicates = false;
  // How many of the errors, and how many of the warnings, the Read keeps: the first by line;
  // the others are only counted, so that many bad cards take no memory of their own.
  std::size_t messages_kept = std::numeric_limits<std::size_t>::max();
};

struct Read {
  std::vector<verses::TALVO> records;  // the cards that fit, in the file's order
  std::vector<int> record_lines;       // the line each record's card starts on
  // What does not fit, each on the line its card starts on, in line order; a header line
  // the reader cannot obey is among them too.
  std::vector<verse_text::Error> errors;
  // What was done to cards that were read all the same (an answer cut, a duplicate, a
  // first line that may name the columns), by line, in line order.
  std::vector<verse_text::Error> warnings;
  // The errors and the warnings there were, those kept above (ReadOptions::messages_kept)
  // and the others.
  std::size_t errors_found = 0;
  std::size_t warnings_found = 0;
  // What the reader found or would suggest, one line each: the separator it found, a first
  // line it took for the columns' names, the options that read what did not fit.
  std::vector<std::string> notes;
  std::size_t cards = 0;         // the cards of the file, those that fit and those that do not
  bool header_line = false;      // a first line naming the columns was read (and skipped)
  std::size_t bad_records = 0;   // the cards that do not fit
  bool bad_header = false;       // a header line (a separator, a column) cannot be obeyed
  std::size_t replaced = 0;      // typographic characters given as their plain forms
  std::size_t split_verses = 0;  // verses split, and the records they gave
  std::size_t split_records = 0;
  std::size_t duplicates = 0;  // cards with the verse and answer of a card before them
};

// Where a Reader's records go as they are read, and whence they are read back once all are:
// the check for cards with the verse and answer of one before them looks at the records
// kept after the last card, so that it needs no memory for each card.
class Records {
 public:
  virtual ~Records() = default;
  // Keeps the next record, of the card that starts on `line`.
  virtual void take(const verses::TALVO& record, int line) = 0;
  // The records kept from the k-th on, as many as `records` holds or are left; how many, 0
  // when they cannot be read.
  virtual std::size_t kept(std::size_t k, std::span<verses::TALVO> records) = 0;
  // Leaves out the records kept at `indices` (in increasing order), those after them moving
  // up: the duplicates that --skip-duplicates leaves out.
  virtual void leave_out(std::span<const std::size_t> indices) = 0;
};

// Records kept in memory, in the order taken.
class RecordsInMemory final : public Records {
 public:
  void take(const verses::TALVO& record, int line) override;
  std::size_t kept(std::size_t k, std::span<verses::TALVO> records) override;
  void leave_out(std::span<const std::size_t> indices) override;

  std::vector<verses::TALVO> records;
  std::vector<int> lines;  // the line each record's card starts on
};

// Reads cards from CSV or TSV text (UTF-8, a byte-order mark allowed) a piece at a time, in
// pieces of any size: each record goes to `records` with the line its card starts on as soon
// as it is read (the Read that finish() gives holds everything else, and no records), and
// finish() leaves out those that --skip-duplicates leaves out. Every card that does not fit
// is reported; the others are read all the same. The text held is the first cards (as many as
// the separator and the first line are judged by) and then the row being read; besides it,
// for the check of duplicates, a filter of the cards' hashes that grows with them up to 16 MB,
// 1 MB of a log of their hashes and lines, the rest of it in an unnamed temporary file, and
// some 24 bytes for each verse and answer that more than one card may have.
class Reader {
 public:
  Reader(const ReadOptions& options, Records& records);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void add(std::string_view piece);
  Read finish();

 private:
  class Cards;
  std::unique_ptr<Cards> cards_;
};

// The whole text read at once, its records in the Read.
Read read(std::string_view text, const ReadOptions& options);

// The separator a name stands for: one character or more that are no letters, digits,
// quotes or line ends (",", ";", "|", " - "), "\t", or the names the flashcard exports use
// ("tab", "comma", "semicolon", "space", "pipe", "colon", any case); nullopt otherwise.
std::optional<std::string> separator_named(std::string_view name);

// The separator that the file's first cards show, for a file that does not name one: of a
// tab, a comma, a semicolon and a vertical bar, the one that gives the same number of
// fields (two or more) on the most of its first lines; `fallback` when none gives two.
// `quoted`: fields in double quotes may hold the separator and line ends.
std::string detect_separator(std::string_view text, const std::string& fallback, bool quoted);

// Writes records as TSV for the flashcard programs: tsv_heading(), the lines
// "#separator:tab", "#html:true" and "#columns:Verse<TAB>Answer", then a card a line
// (append_tsv), the verse's lines joined with "<br>" without their trailing blanks,
// HTML-escaped.
std::string to_tsv(const std::vector<verses::TALVO>& records);
std::string tsv_heading();
void append_tsv(std::string& text, const verses::TALVO& record);

// Writes records as CSV: csv_heading(), the line "verse,answer", then a card a line (CR LF,
// append_csv), the verse's lines joined by line ends (LF) without their trailing blanks,
// quoted as RFC 4180 says; first a byte-order mark when `bom`, for the spreadsheets that read
// UTF-8 only so.
std::string to_csv(const std::vector<verses::TALVO>& records, bool bom = false);
std::string csv_heading(bool bom);
void append_csv(std::string& text, const verses::TALVO& record);

// Whether a record comes back from to_tsv and to_csv as it was: not when its verse is
// empty, its answer ends in a blank, or it holds a byte that no text gives back (the
// control codes 0 to 31 and 127, and 255, which is read back as a blank).
bool survives_cards(const verses::TALVO& record);

}  // namespace deck
