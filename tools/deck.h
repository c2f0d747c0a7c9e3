// SPDX-License-Identifier: MIT
#pragma once
// Verse records in the forms people keep cards in: CSV (RFC 4180, as spreadsheets save it)
// and TSV (one card a line, tab-separated, as flashcard programs and sites export it, with
// the "#separator:", "#html:" and "#columns:" header lines of their exports). Each card
// gives one record: its verse (word-wrapped to lines of 60 characters, at most 5) and its
// answer (at most 19 characters), in code page 437.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/verse_text.h"
#include "verses/verses.h"

namespace deck {

enum class Form { csv, tsv };

struct ReadOptions {
  Form form = Form::csv;
  // The separator of the fields; 0 for the file's own ("#separator:"), else the form's
  // (',' or a tab).
  char separator = 0;
  // The columns of the verse and the answer, from 1; 0 for the columns the file's names
  // say ("#columns:" or a first line such as "verse,answer"), else the first and the
  // second of the columns that hold no tags, deck, note type or id.
  int verse_column = 0;
  int answer_column = 0;
  // The fields are HTML ("<br>", "&amp;") whatever the file says; else they are when it
  // says "#html:true".
  bool html = false;
};

struct Read {
  std::vector<verses::TALVO> records;  // the cards that fit, in the file's order
  // What does not fit, each on the line its card starts on, in line order; a header line
  // the reader cannot obey is among them too.
  std::vector<verse_text::Error> errors;
  std::size_t bad_records = 0;  // the cards that do not fit
  bool bad_header = false;      // a header line (a separator, a column) cannot be obeyed
  std::size_t replaced = 0;     // typographic characters given as their plain forms
};

// Reads cards from CSV or TSV text (UTF-8, a byte-order mark allowed). Every card that
// does not fit is reported; the others are read all the same.
Read read(std::string_view text, const ReadOptions& options);

// The separator a name stands for: one character ("," ";" "|"), "\t", or the names the
// flashcard exports use ("tab", "comma", "semicolon", "space", "pipe", "colon", any case).
// nullopt for a name of nothing that can separate fields (a quote, a line end, a letter).
std::optional<char> separator_named(std::string_view name);

// Writes records as TSV for the flashcard programs: the lines "#separator:tab",
// "#html:true" and "#columns:Verse<TAB>Answer", then a card a line, the verse's lines
// joined with "<br>" without their trailing blanks, HTML-escaped.
std::string to_tsv(const std::vector<verses::TALVO>& records);

// Writes records as CSV: the line "verse,answer", then a card a line (CR LF), the verse's
// lines joined by line ends (LF) without their trailing blanks, quoted as RFC 4180 says.
std::string to_csv(const std::vector<verses::TALVO>& records);

// Whether a record comes back from to_tsv and to_csv as it was: not when its verse is
// empty, its answer ends in a blank, or it holds a byte that no text gives back (the
// control codes 0 to 31 and 127, and 255, which is read back as a blank).
bool survives_cards(const verses::TALVO& record);

}  // namespace deck
