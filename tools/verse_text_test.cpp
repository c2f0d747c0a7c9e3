// SPDX-License-Identifier: MIT
#include "tools/verse_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The record a text of the given lines and answer is to give.
verses::TALVO record_of(std::vector<std::string> lines, const std::string& answer) {
  // Starts from a record as it is with nothing in it, blanks in the verse lines and zeros in the
  // answer, so that everything the copies below leave alone already has the filling a parsed
  // record must have.
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  std::memset(r.verse, 0, sizeof r.verse);
  // Copies the characters alone, with no NUL, so the rest of each 60-byte line stays blank.
  // Nothing is checked here: a case must give at most 5 lines of at most 60 bytes, or the copy
  // runs into the next line or out of the field.
  for (std::size_t k = 0; k < lines.size(); ++k) std::memcpy(r.text[k], lines[k].data(), lines[k].size());
  // An answer of at most 19 bytes leaves at least one zero of the 20-byte field as its end.
  std::memcpy(r.verse, answer.data(), answer.size());
  return r;
}

// All five lines back to back, blanks included and the answer left out, so one comparison also
// shows that the lines a case doesn't mention are blank.
std::string text_of(const verses::TALVO& r) { return std::string(&r.text[0][0], sizeof r.text); }

// With no records to write, to_text gives its heading alone.
std::string header() { return verse_text::to_text({}); }

TEST(VerseTextTest, ErrorsNameTheLineAndTheFault) {
  // One character past the 60 that a verse line holds.
  const std::string line61(61, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<int, std::string>> errors;  // line, part of the message
  } cases[] = {
      {"a line too long", "# c\n@ A\n" + line61 + "\n", {{3, "61 characters long; at most 60"}}},
      {"an answer too long", "\n@ 12345678901234567890\nverse\n", {{2, "20 characters long; at most 19"}}},
      {"six lines", "@ A\n1\n2\n3\n4\n5\n6\n", {{7, "more than 5 verse lines"}}},
      {"six lines with an empty one among them", "@ A\n1\n\n3\n4\n5\n6\n\n@ B\n", {{7, "more than 5"}}},
      {"no blank after @", "@ A\nx\n@Answer\ny\n", {{3, "malformed record line"}}},
      {"a verse before the first record", "# c\n\nlonely verse\n@ A\n", {{3, "before the first record"}}},
      {"an unknown escape", "@ A\nback\\slash\n", {{2, "a backslash starts"}}},
      {"a short hex escape", "@ A\nx\\x4\n", {{2, "a backslash starts"}}},
      {"a bad hex digit", "@ A\n\\x4g\n", {{2, "a backslash starts"}}},
      {"a tab that takes the line past 60", "@ A\n" + std::string(58, 'x') + "\tb\n", {{2, "65 characters"}}},
      {"a backspace with nothing before it", "@ A\n\bb\n", {{2, "control character 0x08"}}},
      {"a backspace at the end", "@ A\nb\b\n", {{2, "control character 0x08"}}},
      {"a NUL in an answer", "@ Ode\\x00x\n", {{1, "\\x00"}}},
      {"an escape in an answer", "@ O\\de\n", {{1, "a backslash starts"}}},
      {"escapes count as one byte", "@ A\n" + std::string(58, 'x') + "\\x41\\\\" + "\n", {}},
      {"and do count", "@ A\n" + std::string(59, 'x') + "\\x41\\\\" + "\n", {{2, "61 characters"}}},
      {"trailing blanks do not count", "@ 1234567890123456789   \n" + std::string(60, 'x') + "    \n", {}},
      {"empty lines after five lines", "@ A\n1\n2\n3\n4\n5\n\n  \n\n@ B\n", {}},
      {"every error is reported",
       "@ A\n" + line61 + "\n@ " + std::string(25, 'a') + "\n\n@ C\nx\\y\n",
       {{2, "61 characters"}, {3, "25 characters"}, {6, "a backslash"}}},
  };
  for (const Case& c : cases) {
    const verse_text::Parsed parsed = verse_text::parse(c.text);
    // The count must match before the loop below indexes both lists; ASSERT leaves the test here,
    // where EXPECT would go on and read past the end of the shorter one.
    ASSERT_EQ(parsed.errors.size(), c.errors.size()) << c.name;
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
      EXPECT_EQ(parsed.errors[i].line, c.errors[i].first) << c.name;
      // Only a part of the message is looked for, so its other words may change without touching
      // the table; the whole message is printed when the part is missing.
      EXPECT_NE(parsed.errors[i].message.find(c.errors[i].second), std::string::npos)
          << c.name << ": " << parsed.errors[i].message;
    }
  }
}

// UTF-8 text becomes one code page 437 byte per character, so lengths count characters; a
// character the code page lacks is refused on its line and named.
TEST(VerseTextTest, Utf8TextBecomesCodePage437) {
  // Strings whose lengths in bytes and in characters fall on different sides of the limits: e60 is
  // 120 bytes but 60 characters and just fits, e35 is 70 bytes but 35 characters, and u20 is one
  // character too many for an answer.
  std::string e60, e35, u20, a19;
  for (int i = 0; i < 60; ++i) e60 += "\u00E9";
  for (int i = 0; i < 35; ++i) e35 += "\u00E9";
  for (int i = 0; i < 20; ++i) u20 += "\u00FC";
  for (int i = 0; i < 18; ++i) a19 += "\u00E0";
  // The box line takes three bytes of UTF-8, the letters before it two each: 18 * 2 + 3 = 39
  // bytes, yet 19 characters, the longest answer allowed.
  a19 += "\u2502";
  const struct Case {
    const char* name;
    std::string text;
    std::string line_1;  // the bytes of the first verse line, or
    std::string answer;
    int error_line;     // the line of the one error expected (0: none)
    std::string error;  // part of its message
  } cases[] = {
      {"accented letters", "@ Caf\u00E9\nCaf\u00E9 cr\u00E8me, na\u00EFve \u00C5ngstr\u00F6m\n",
       "Caf\x82 cr\x8Ame, na\x8Bve \x8Fngstr\x94m", "Caf\x82", 0, ""},
      {"box drawing", "@ Box\n\u250C\u2500\u2510\u2502\u2514\u2518 \u2554\u2550\u2557 \u2588\u2591\n",
       "\xDA\xC4\xBF\xB3\xC0\xD9 \xC9\xCD\xBB \xDB\xB0", "Box", 0, ""},
      {"Greek letters and signs", "@ Signs\n\u03B1\u00DF\u03C0 \u00B1\u2265\u00B0\u00BD\u221A\n",
       "\xE0\xE1\xE3 \xF1\xF2\xF8\xAB\xFB", "Signs", 0, ""},
      {"escapes mean the same bytes", "@ \\x82\n\\xDA\\xc4 \\\\x\n", "\xDA\xC4 \\x", "\x82", 0, ""},
      {"a no-break space is a blank", "@ A\na\u00A0b\n", "a b", "A", 0, ""},
      {"60 characters", "@ A\n" + e60 + "\n", std::string(60, '\x82'), "A", 0, ""},
      {"35 letters of two bytes each", "@ A\n" + e35 + "\n", std::string(35, '\x82'), "A", 0, ""},
      {"61 characters", "@ A\n" + e60 + "x\n", "", "", 2, "the verse line is 61 characters long; at most 60"},
      {"an answer of 19 characters", "@ " + a19 + "\nx\n", "x", std::string(18, '\x85') + "\xB3", 0, ""},
      {"an answer of 20 characters", "@ " + u20 + "\nx\n", "", "", 1, "the answer is 20 characters long; at most 19"},
      {"a byte order mark first", "\xEF\xBB\xBF@ A\nx\n", "x", "A", 0, ""},
      {"a character the code page lacks", "@ A\nok\n\n@ Price\n5 \u20AC\n", "", "", 5,
       "U+20AC \"\u20AC\" is not in code page 437"},
      {"in an answer", "@ \u00E3o\nx\n", "", "", 1, "U+00E3 \"\u00E3\" is not in code page 437"},
      {"a character past the first plane", "@ A\nx \U0001F600\n", "", "", 2, "U+1F600 \"\U0001F600\""},
      {"a combining accent", "@ A\ne\u0301\n", "", "", 2, "U+0301"},
      {"a C1 control is named but not shown", "@ A\nx\u0085\n", "", "", 2, "U+0085 is not"},
      {"a picture of a control code", "@ A\nI \u2665 it\n", "", "", 2,
       "U+2665 \"\u2665\" stands in code page 437 only for the control code 0x03; write \\x03"},
      {"a Latin-1 byte", "@ A\nCaf\xE9\n", "", "", 2, "byte 0xE9 is not UTF-8 text"},
      {"a sequence cut short", "@ A\nx\xC3\n", "", "", 2, "byte 0xC3 is not UTF-8"},
      {"a stray continuation byte", "@ A\n\xA9\n", "", "", 2, "byte 0xA9 is not UTF-8"},
      {"an overlong form", "@ A\n\xC0\xAF\n", "", "", 2, "byte 0xC0 is not UTF-8"},
      {"an overlong three-byte form", "@ A\n\xE0\x82\x82\n", "", "", 2, "byte 0xE0 is not UTF-8"},
      {"a surrogate", "@ A\n\xED\xA0\x80\n", "", "", 2, "byte 0xED is not UTF-8"},
      {"past U+10FFFF", "@ A\n\xF4\x90\x80\x80\n", "", "", 2, "byte 0xF4 is not UTF-8"},
  };
  for (const Case& c : cases) {
    const verse_text::Parsed parsed = verse_text::parse(c.text);
    // A case with an error line expects that one error and no other; its records are not looked
    // at, since they are only good when there is no error.
    if (c.error_line != 0) {
      ASSERT_EQ(parsed.errors.size(), 1u) << c.name;
      EXPECT_EQ(parsed.errors[0].line, c.error_line) << c.name;
      EXPECT_NE(parsed.errors[0].message.find(c.error), std::string::npos)
          << c.name << ": " << parsed.errors[0].message;
      continue;
    }
    // The message after << is evaluated only when the assertion fails, and then there is an error
    // at index 0 to show.
    ASSERT_TRUE(parsed.errors.empty()) << c.name << ": " << parsed.errors[0].message;
    ASSERT_EQ(parsed.records.size(), 1u) << c.name;
    // The answer given to record_of doesn't matter here, as text_of leaves it out; the answer is
    // compared by itself on the next line.
    EXPECT_EQ(text_of(parsed.records[0]), text_of(record_of({c.line_1}, ""))) << c.name;
    EXPECT_EQ(verses::answer_of(parsed.records[0]), c.answer) << c.name;
  }
  // The case in the table shows only that the message has the name U+0085; this looks for the
  // character's own UTF-8 bytes, which must not be in it.
  const std::string shown = verse_text::parse("@ A\nx\u0085\n").errors.at(0).message;
  EXPECT_EQ(shown.find("\u0085"), std::string::npos) << "the C1 control itself reaches no terminal";
}

// Typographic characters the code page lacks are read as their plain forms, as typed text
// is, and counted; an ellipsis is three characters of the line.
TEST(VerseTextTest, TypographicCharactersBecomeTheirPlainForms) {
  // The count covers the answer as well as the verse, and an ellipsis is one replacement though it
  // gives three characters. In the first case that is 1 in the answer and 8 in the verse line, so
  // 9. For the length, 57 + 3 = 60 fits and 58 + 3 = 61 does not.
  const struct {
    const char* name;
    std::string text;
    std::string line_1;  // the first verse line, or
    int error_line;      // the line of the one error expected (0: none)
    std::size_t replaced;
  } cases[] = {
      {"quotes and dashes", "@ \u2018Tis\n\u201CHope\u201D \u2013 it\u2019s \u201Ethe\u201C \u2014 thing\u2026\n",
       "\"Hope\" - it's \"the\" - thing...", 0, 9},
      {"the spaces of typesetting", "@ A\na\u2009b\u00A0c\n", "a b c", 0, 2},
      {"an ellipsis that makes the line too long", "@ A\n" + std::string(58, 'x') + "\u2026\n", "", 2, 0},
      {"an ellipsis that fits", "@ A\n" + std::string(57, 'x') + "\u2026\n", std::string(57, 'x') + "...", 0, 1},
  };
  for (const auto& c : cases) {
    const verse_text::Parsed parsed = verse_text::parse(c.text);
    if (c.error_line != 0) {
      // For a line that is too long only the error and its line are checked; the count in such a
      // row is not compared.
      ASSERT_EQ(parsed.errors.size(), 1u) << c.name;
      EXPECT_EQ(parsed.errors[0].line, c.error_line) << c.name;
      continue;
    }
    ASSERT_TRUE(parsed.errors.empty()) << c.name << ": " << parsed.errors[0].message;
    ASSERT_EQ(parsed.records.size(), 1u) << c.name;
    EXPECT_EQ(text_of(parsed.records[0]), text_of(record_of({c.line_1}, ""))) << c.name;
    EXPECT_EQ(parsed.replaced, c.replaced) << c.name;
  }
  // The table has no column for the answer, so the quote replaced in one is checked here.
  EXPECT_EQ(verses::answer_of(verse_text::parse("@ \u2018Tis\n").records.at(0)), "'Tis");
}

// What the tool writes is UTF-8: the glyphs of 128..254 as characters, the codes with no
// glyph worth typing as escapes.
TEST(VerseTextTest, TextIsWrittenAsUtf8) {
  // The answer is written as two literals because a hex escape takes every hex digit that follows
  // it: "\x94de" would be read as one escape, not as the byte 0x94 and the letters "de".
  verses::TALVO r = record_of({"Caf\x82 \xDA\xC4\xBF \xE0\xE1", "\x01\x1B\x7F\xFF\\"},
                              "\x94"
                              "de \xFE");
  const std::string text = verse_text::to_text({r});
  // Searched for, not compared whole, because the heading comes first. The byte 0xFF must come out
  // as an escape: as the no-break space it would be read back as a plain blank.
  EXPECT_NE(text.find("\n@ \u00F6de \u25A0\n"
                      "Caf\u00E9 \u250C\u2500\u2510 \u03B1\u00DF\n"
                      "\\x01\\x1B\\x7F\\xFF\\\\\n"),
            std::string::npos)
      << text;
}

TEST(VerseTextTest, RecordsAreBlankFilledAndAnswersNulTerminated) {
  // The first record mixes CR LF and LF line ends, and its comment takes up no verse line while
  // the empty line does, so "Thou art" lands on the third line with its leading blanks. The lone
  // "@" is a record with no answer and no verse. In "Ode \x20" the escaped blank is kept, and with
  // it the plain blank before it, which no longer ends the line.
  const std::string text =
      "# comment\n"
      "\n"
      "@ Sonnet 18\r\n"
      "Shall I compare thee to a summer's day?\r\n"
      "# a comment inside a record is no verse line\n"
      "\n"
      "  Thou art more lovely\\x2C and \\\\ more\n"
      "@\n"
      "@ Ode \\x20\n"
      "\u2593 \\xb2\n";
  const verse_text::Parsed parsed = verse_text::parse(text);
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].message;
  ASSERT_EQ(parsed.records.size(), 3u);
  const verses::TALVO expected[] = {
      record_of({"Shall I compare thee to a summer's day?", "", "  Thou art more lovely, and \\ more"}, "Sonnet 18"),
      record_of({}, ""),
      record_of({"\xB2 \xB2"}, "Ode  "),
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(text_of(parsed.records[i]), text_of(expected[i])) << i;
    // Compares the whole field, so the bytes after the answer's end must be zeros too; answer_of
    // would stop at the first NUL and not see them.
    EXPECT_EQ(std::memcmp(parsed.records[i].verse, expected[i].verse, 20), 0) << i;
  }
  // Neither an empty text nor a heading of comment lines starts a record.
  EXPECT_TRUE(verse_text::parse("").records.empty());
  EXPECT_TRUE(verse_text::parse(header()).records.empty());
}

TEST(VerseTextTest, TextWrittenByTheToolReadsBackToTheSameText) {
  // The text must be exactly as to_text writes it, or the last comparison fails though it parses
  // well: an empty line before each record, upper-case hex digits, a leading "#" or "@" as an
  // escape, and a blank at the end as \x20. The three empty lines between "x" and "y" are kept
  // because "y" is the fifth verse line.
  const std::string text = header() +
                           "\n@ Sonnet 18\n"
                           "Shall I compare thee to a summer's day?\n"
                           "\n"
                           "  Rough winds do shake the darling buds of May,\n"
                           "\n@\n"
                           "\n@ Control \\x1B[2J\n"
                           "\\x23 not a comment, @ not a record\n"
                           "\\x40 not a record, # not a comment\n"
                           "\\\\ a backslash \\x00\\x07\\x7F\u00E9\\xFF\n"
                           "\u250C\u2500\u2510 \u00C7a va, na\u00EFve \u03B1\u00DF\u00B1\u00BD\n"
                           "\n@  ends in a blank\\x20\n"
                           "x\n"
                           "\n\n\n"
                           "y\n";
  const verse_text::Parsed parsed = verse_text::parse(text);
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].message;
  EXPECT_EQ(parsed.records.size(), 4u);
  EXPECT_EQ(verse_text::to_text(parsed.records), text);
}

TEST(VerseTextTest, AnyRecordSurvivesTheTextForm) {
  std::vector<verses::TALVO> records;
  // Gives 18 records, with i from 0 to 255, even and odd by turns.
  for (int i = 0; i < 256; i += 15) {
    verses::TALVO r;
    // Walks the five lines as one run of 300 bytes. Steps of 7 meet all 256 byte values before
    // they repeat, so every record holds each value at least once, control codes, backslash and
    // 0xFF among them.
    for (std::size_t b = 0; b < sizeof r.text; ++b) (&r.text[0][0])[b] = static_cast<char>((i + b * 7) % 256);
    // The values run from 1 to 255, so the field has no NUL until the next line puts one in.
    for (std::size_t b = 0; b < sizeof r.verse; ++b) r.verse[b] = static_cast<char>(1 + (i + b * 13) % 255);
    // The even values of i are multiples of 30, so the NUL falls at byte 0, an empty answer, or at
    // byte 10.
    if (i % 2 == 0) r.verse[i % 20] = '\0';  // else a field with no NUL: its first 19 bytes
    records.push_back(r);
  }
  // Four empty lines must be written out to keep the "#" on the fifth, where it must not be read
  // back as a comment; the answer "@" must not be taken for a record mark.
  records.push_back(record_of({"", "", "", "", "#"}, "@"));
  const verse_text::Parsed parsed = verse_text::parse(verse_text::to_text(records));
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].line << ": " << parsed.errors[0].message;
  ASSERT_EQ(parsed.records.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(text_of(parsed.records[i]), text_of(records[i])) << i;
    // Compared through answer_of because the text form carries only the answer: bytes after its
    // NUL, or a 20th byte with no NUL before it, do not come back.
    EXPECT_EQ(verses::answer_of(parsed.records[i]), verses::answer_of(records[i])) << i;
  }
}

TEST(VerseTextTest, SplittingBytesKeepsWholeRecordsOnly) {
  const struct {
    std::size_t bytes, records, trailing;
  } cases[] = {{0, 0, 0}, {319, 0, 319}, {960, 3, 0}, {4 * 320 + 100, 4, 100}};
  std::string bytes;
  // The pattern repeats every 251 bytes, not every 320, so the five records start with the
  // different values 0, 69, 138, 207 and 25, and a record taken from the wrong place shows.
  for (int i = 0; i < 5 * 320; ++i) bytes.push_back(static_cast<char>(i % 251));
  for (const auto& c : cases) {
    const verse_text::Split split = verse_text::split_records(std::string_view(bytes).substr(0, c.bytes));
    EXPECT_EQ(split.records.size(), c.records) << c.bytes;
    EXPECT_EQ(split.trailing_bytes, c.trailing) << c.bytes;
    // back() needs at least one record, which the first two cases don't give.
    if (c.records > 0) {
      EXPECT_EQ(std::memcmp(&split.records.back(), bytes.data() + (c.records - 1) * 320, 320), 0) << c.bytes;
    }
  }
}

}  // namespace

// The text read a piece at a time gives what it gives read whole, wherever the pieces end:
// inside a line, between a CR and its LF, inside a character of several bytes, an escape or
// the byte order mark.
TEST(VerseTextTest, TextReadInPiecesGivesWhatItGivesWhole) {
  // Between them the texts have a byte order mark, CR LF line ends, replaced quotes, escapes,
  // several kinds of error and last lines with no line end.
  const std::string texts[] = {
      "\xEF\xBB\xBF# a comment\r\n@ Ode\r\nThou still unravish'd bride\r\n\r\nof quietness\r\n\r\n\r\n@ B\r\nx",
      "@ Caf\xC3\xA9\n\xE2\x80\x9CQuoted\xE2\x80\x9D \\x41\\\\ and \xE2\x94\x80\n1\n2\n3\n4\n\n5\n@\n\n",
      "stray line\n@ " + std::string(25, 'a') + "\n" + std::string(61, 'x') + "\n@ C\n\tTab\bT\n\xFF\n",
      "@ A\n1\n2\n3\n4\n5\n\n6\n@ D\nno end of line",
  };
  for (const std::string& text : texts) {
    // The reference is the same parser given the text in one piece, so this test shows that the
    // piece size makes no difference; what the text should give is for the tests above.
    const verse_text::Parsed whole = verse_text::parse(text);
    // Pieces of one byte end at every possible place, inside each character and escape too; a
    // piece of 64 holds the whole of the last text, which has 35 bytes.
    for (const std::size_t piece : {1, 2, 3, 7, 64}) {
      std::vector<verses::TALVO> records;
      // The parser hands over a reference to each record as it ends, and push_back keeps a copy.
      // The list is declared first, so it outlives the parser that writes to it.
      verse_text::Parser parser([&](const verses::TALVO& r) { records.push_back(r); });
      // substr stops at the end of the text, so the last piece may be shorter than the others.
      for (std::size_t at = 0; at < text.size(); at += piece) parser.add(std::string_view(text).substr(at, piece));
      // Without this a last line that has no line end, and the record it belongs to, would never
      // be handed on.
      parser.finish();
      const std::string context = "pieces of " + std::to_string(piece) + " of: " + text.substr(0, 20);
      ASSERT_EQ(records.size(), whole.records.size()) << context;
      EXPECT_EQ(parser.records(), whole.records.size()) << context;
      // Records are compared even for the texts with errors: whatever is handed on then must still
      // not depend on the pieces.
      for (std::size_t k = 0; k < records.size(); ++k)
        EXPECT_EQ(std::memcmp(&records[k], &whole.records[k], sizeof records[k]), 0) << context << ", record " << k;
      ASSERT_EQ(parser.errors().size(), whole.errors.size()) << context;
      for (std::size_t k = 0; k < whole.errors.size(); ++k) {
        EXPECT_EQ(parser.errors()[k].line, whole.errors[k].line) << context;
        // Messages must be equal in full here, so a length or a byte they name can't change with
        // the place where a piece ended.
        EXPECT_EQ(parser.errors()[k].message, whole.errors[k].message) << context;
      }
      // The two curved quotes of the second text take three bytes each, so small pieces split
      // them, and each must still be counted once.
      EXPECT_EQ(parser.replaced(), whole.replaced) << context;
    }
  }
}
