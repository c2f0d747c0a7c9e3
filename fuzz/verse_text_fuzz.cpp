// SPDX-License-Identifier: MIT
// talvconv's text form and its cards (CSV and TSV) both ways. The input is read as verse
// text, as cards of each form, and as the bytes of a verse file. Whatever parses must
// survive writing and reading again unchanged, every verse file's whole records must survive
// the text form, and those the card forms can hold must survive them; cards read with the
// options that split verses, cut answers and leave out duplicates give records the card
// forms hold.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "tools/deck.h"
#include "tools/verse_text.h"

namespace {

bool same_record(const verses::TALVO& a, const verses::TALVO& b) {
  return std::memcmp(a.text, b.text, sizeof a.text) == 0 && verses::answer_of(a) == verses::answer_of(b);
}

bool same_records(const std::vector<verses::TALVO>& a, const std::vector<verses::TALVO>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_record(a[i], b[i])) return false;
  }
  return true;
}

// Records survive the text form, and the text the tool writes reads back to itself.
void check_text_form(const std::vector<verses::TALVO>& records) {
  const std::string text = verse_text::to_text(records);
  const verse_text::Parsed again = verse_text::parse(text);
  FUZZ_CHECK(again.errors.empty());
  FUZZ_CHECK(same_records(again.records, records));
  FUZZ_CHECK(verse_text::to_text(again.records) == text);
}

deck::ReadOptions card_options(deck::Form form, bool html) {
  deck::ReadOptions options;
  options.form = form;
  options.html = html;
  return options;
}

// Records the card forms can hold come back from each of them unchanged, and what the
// forms write reads back to itself.
void check_card_forms(const std::vector<verses::TALVO>& records) {
  for (const deck::Form form : {deck::Form::tsv, deck::Form::csv}) {
    const std::string cards = form == deck::Form::tsv ? deck::to_tsv(records) : deck::to_csv(records);
    const deck::Read again = deck::read(cards, card_options(form, false));
    FUZZ_CHECK(again.errors.empty() && again.bad_records == 0 && again.replaced == 0);
    FUZZ_CHECK(same_records(again.records, records));
    FUZZ_CHECK((form == deck::Form::tsv ? deck::to_tsv(again.records) : deck::to_csv(again.records)) == cards);
  }
}

// The options that take a card as people keep them: a separator of several characters, the
// first line a header, rows with extra fields, long verses split and long answers cut,
// duplicates left out.
deck::ReadOptions lenient_options(deck::Form form, bool html) {
  deck::ReadOptions options = card_options(form, html);
  options.separator = " - ";
  options.header = deck::HeaderLine::yes;
  options.ignore_extra = true;
  options.split = true;
  options.cut_answers = true;
  options.skip_duplicates = true;
  return options;
}

// What a read of cards reports is in line order, and every record it gives fits the card
// forms.
void check_read(const deck::Read& read) {
  for (std::size_t i = 1; i < read.errors.size(); ++i) FUZZ_CHECK(read.errors[i].line >= read.errors[i - 1].line);
  for (std::size_t i = 1; i < read.warnings.size(); ++i)
    FUZZ_CHECK(read.warnings[i].line >= read.warnings[i - 1].line);
  FUZZ_CHECK(read.bad_records <= read.errors.size());
  for (const verses::TALVO& r : read.records) FUZZ_CHECK(deck::survives_cards(r));
  check_card_forms(read.records);
}

// The input as cards of each form, HTML or not, read as given and read leniently.
void check_cards(std::string_view input) {
  for (const deck::Form form : {deck::Form::tsv, deck::Form::csv}) {
    for (const bool html : {false, true}) {
      check_read(deck::read(input, card_options(form, html)));
      const deck::Read lenient = deck::read(input, lenient_options(form, html));
      check_read(lenient);
      FUZZ_CHECK(lenient.split_records >= 2 * lenient.split_verses);
    }
  }
}

// A verse file's records as cards: the ones the forms can hold come back unchanged, and
// reading the others back never fails worse than with a report.
void check_records_as_cards(const std::vector<verses::TALVO>& records) {
  std::vector<verses::TALVO> kept;
  for (const verses::TALVO& r : records) {
    if (deck::survives_cards(r)) kept.push_back(r);
  }
  check_card_forms(kept);
  const deck::Read from_tsv = deck::read(deck::to_tsv(records), card_options(deck::Form::tsv, false));
  const deck::Read from_csv = deck::read(deck::to_csv(records), card_options(deck::Form::csv, false));
  FUZZ_CHECK(from_tsv.records.size() <= records.size() && from_csv.records.size() <= records.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const verse_text::Parsed parsed = verse_text::parse(input);
  for (std::size_t i = 1; i < parsed.errors.size(); ++i) {
    FUZZ_CHECK(parsed.errors[i].line >= parsed.errors[i - 1].line);
  }
  if (parsed.errors.empty()) check_text_form(parsed.records);
  check_cards(input);

  const verse_text::Split split = verse_text::split_records(input);
  FUZZ_CHECK(split.records.size() * sizeof(verses::TALVO) + split.trailing_bytes == size);
  check_text_form(split.records);
  check_records_as_cards(split.records);
  return 0;
}
