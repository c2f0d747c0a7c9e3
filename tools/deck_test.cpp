// SPDX-License-Identifier: MIT
#include "tools/deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A record as a test expects it: the verse's lines already wrapped and in code page 437, as they
// are stored, not in UTF-8. An é is therefore "\x82" here, though the input text of the same case
// spells it in UTF-8.
struct Card {
  std::vector<std::string> lines;
  std::string answer;
};

// Builds the stored record by hand, so that the reader's results are compared with bytes it did
// not make. The lines go into `text` and the answer into `verse`. Nothing is checked or cut: a
// card may have no more lines than `text` has rows, and each line and the answer must fit their
// arrays.
verses::TALVO record_of(const Card& card) {
  verses::TALVO r;
  // Lines are padded with blanks and the answer with zero bytes. Without this the bytes after a
  // short line would be indeterminate, and text_of, which takes in the whole array, would compare
  // them.
  std::memset(r.text, ' ', sizeof r.text);
  std::memset(r.verse, 0, sizeof r.verse);
  for (std::size_t k = 0; k < card.lines.size(); ++k)
    std::memcpy(r.text[k], card.lines[k].data(), card.lines[k].size());
  std::memcpy(r.verse, card.answer.data(), card.answer.size());
  return r;
}

// Takes all rows as one string with their padding, by the size of the array and not up to a zero
// byte. Text in the wrong row or column therefore makes two records differ, and a zero byte inside
// does not shorten the comparison.
std::string text_of(const verses::TALVO& r) { return std::string(&r.text[0][0], sizeof r.text); }

// Equal only when both lists have the same length and the same records in the same order. The
// answers are compared as answer_of gives them, not byte by byte over the array.
bool same_records(const std::vector<verses::TALVO>& a, const std::vector<verses::TALVO>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (text_of(a[i]) != text_of(b[i]) || verses::answer_of(a[i]) != verses::answer_of(b[i])) return false;
  }
  return true;
}

// Joins n copies of `s` with nothing between them; zero or a negative n gives an empty string.
std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Sets only what the cases vary. Everything else keeps the defaults of ReadOptions, so the first
// line is judged by guess, and nothing is split, cut or left out as a duplicate.
deck::ReadOptions options(deck::Form form, const std::string& separator = "", int verse_column = 0,
                          int answer_column = 0, bool html = false) {
  deck::ReadOptions o;
  o.form = form;
  o.separator = separator;
  o.verse_column = verse_column;
  o.answer_column = answer_column;
  o.html = html;
  return o;
}
deck::ReadOptions tsv() { return options(deck::Form::tsv); }
deck::ReadOptions csv() { return options(deck::Form::csv); }
deck::ReadOptions html() { return options(deck::Form::csv, "", 0, 0, true); }

// A CSV field in quotes.
std::string quoted(const std::string& field) {
  std::string q = "\"";
  // A quote inside the field is doubled, so a "b" becomes "a ""b""" with the outer quotes.
  // Separators and line ends pass unchanged, as the quotes around the field make them text.
  for (const char c : field) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + '"';
}

// One text and what reading it must give. The members stand in the order the braced lists give
// them, so a new member belongs at the end with a default value, or the lists must change too.
struct Case {
  const char* name;
  deck::ReadOptions options;
  std::string text;
  std::vector<Card> records;
  std::vector<std::pair<int, std::string>> errors;  // line, part of the message
  // Counts characters, not cards. Most cases leave it out and so demand that nothing was replaced.
  std::size_t replaced = 0;
};

// Reads the text whole and compares errors, records and the count of replaced characters. Warnings
// and notes are not looked at, so a test that cares for them must read the text itself. A failed
// ASSERT returns from this function only, and the caller's loop goes on with the next case.
void check(const Case& c) {
  const deck::Read read = deck::read(c.text, c.options);
  // The counts must agree before the loop indexes both lists. They can also differ because no
  // error came at all, hence the test for empty before the first message is shown.
  ASSERT_EQ(read.errors.size(), c.errors.size())
      << c.name << (read.errors.empty() ? "" : ": " + read.errors[0].message);
  for (std::size_t i = 0; i < c.errors.size(); ++i) {
    EXPECT_EQ(read.errors[i].line, c.errors[i].first) << c.name << ": " << read.errors[i].message;
    // Only a part of the message is asked for, so its wording may change around that part without
    // breaking the case.
    EXPECT_NE(read.errors[i].message.find(c.errors[i].second), std::string::npos)
        << c.name << ": " << read.errors[i].message;
  }
  ASSERT_EQ(read.records.size(), c.records.size()) << c.name;
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    EXPECT_EQ(text_of(read.records[i]), text_of(record_of(c.records[i]))) << c.name << " " << i;
    EXPECT_EQ(verses::answer_of(read.records[i]), c.records[i].answer) << c.name << " " << i;
  }
  EXPECT_EQ(read.replaced, c.replaced) << c.name;
}

TEST(DeckTest, CardsFromWhereTheyAreKept) {
  // A word of 59 and the blank after it make 60 characters, and a second word cannot share the
  // line. Five of them are 300 characters with the last blank and fill exactly 5 lines.
  const std::string word59(59, 'w');
  const Case cases[] = {
      {"a web site's export",
       tsv(),
       "Tyger Tyger, burning bright,\tThe Tyger\nShall I compare thee to a summer's day?\tSonnet 18\n",
       {{{"Tyger Tyger, burning bright,"}, "The Tyger"}, {{"Shall I compare thee to a summer's day?"}, "Sonnet 18"}},
       {}},
      {"a flashcard export",
       tsv(),
       "#separator:tab\n#html:true\n#tags column:3\n#columns:Front\tBack\tTags\n"
       "Tyger Tyger, burning bright,<br>In the forests&nbsp;of the night;\tThe Tyger\tblake\n"
       "<div>What the hand &amp; eye</div><div>Could frame &#8212; thy symmetry?</div>\t<div>The Tyger</div>\t\n",
       {{{"Tyger Tyger, burning bright,", "In the forests of the night;"}, "The Tyger"},
        {{"What the hand & eye", "Could frame - thy symmetry?"}, "The Tyger"}},
       {},
       2},
      {"an export whose tags, deck and id come first",
       tsv(),
       "#separator:Tab\n#html:false\n#guid column:1\n#deck column:2\n#tags column:4\n"
       "a1b2\tPoems\tTyger Tyger, burning bright,\tpoem\tThe Tyger\n",
       {{{"Tyger Tyger, burning bright,"}, "The Tyger"}},
       {}},
      {"a spreadsheet's CSV",
       csv(),
       "\xEF\xBB\xBFverse,answer\r\n"
       "\"Tyger, Tyger, \"\"burning\"\" bright,\r\nIn the forests,\r\nof the night\",The Tyger\r\n"
       "In what distant deeps or skies,Blake\r\n"
       "too long,12345678901234567890\r\n",
       {{{"Tyger, Tyger, \"burning\" bright,", "In the forests,", "of the night"}, "The Tyger"},
        {{"In what distant deeps or skies"}, "Blake"}},
       {{6, "the answer is 20 characters long; at most 19"}}},
      {"a header line of other names, the answer first",
       csv(),
       "Definition,Term\nThe Tyger,Tyger Tyger\n",
       {{{"Tyger Tyger"}, "The Tyger"}},
       {}},
      {"a header line in TSV", tsv(), "QUESTION\tAnswer\nverse\tA\n", {{{"verse"}, "A"}}, {}},
      {"a first line that names nothing is a card", csv(), "verse,The Verse\n", {{{"verse"}, "The Verse"}}, {}},
      {"300 characters in words of 59",
       csv(),
       times(word59 + " ", 5) + ",A\n",
       {{{word59, word59, word59, word59, word59}, "A"}},
       {}},
      {"300 characters without a blank",
       csv(),
       std::string(300, 'x') + ",A\n",
       {{{std::string(60, 'x'), std::string(60, 'x'), std::string(60, 'x'), std::string(60, 'x'), std::string(60, 'x')},
         "A"}},
       {}},
      {"301 characters",
       csv(),
       "ok,A\n" + std::string(301, 'x') + ",B\n",
       {{{"ok"}, "A"}},
       {{2, "the verse takes 6 lines of at most 60 characters; 5 fit"}}},
      {"line breaks kept and long lines wrapped",
       csv(),
       "\"  Indented\n" + std::string(50, 'a') + " " + std::string(20, 'b') + "   " + std::string(12, 'c') + "\",A\n",
       {{{"  Indented", std::string(50, 'a'), std::string(20, 'b') + "   " + std::string(12, 'c')}, "A"}},
       {}},
      {"a line of 60 and trailing blanks",
       tsv(),
       std::string(60, 'y') + "     \tA\n",
       {{{std::string(60, 'y')}, "A"}},
       {}},
      {"answers of 19 and 20 characters",
       tsv(),
       "a\t1234567890123456789\nb\t12345678901234567890\nc\t\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"
       "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\n",
       {{{"a"}, "1234567890123456789"}, {{"c"}, std::string(19, '\x82')}},
       {{2, "the answer is 20 characters long; at most 19"}}},
      {"a euro sign",
       csv(),
       "Five \u20AC,Price\nfine,Fine\n",
       {{{"fine"}, "Fine"}},
       {{1, "in the verse, U+20AC \"\u20AC\" is not in code page 437"}}},
      {"typographic quotes and dashes",
       csv(),
       "\"\u201CHope\u201D \u2013 is the thing \u2014 with feathers\u2026\",\u2018Hope\u2019\n",
       {{{"\"Hope\" - is the thing - with feathers..."}, "'Hope'"}},
       {},
       7},
      {"empty fields",
       csv(),
       "verse,answer\n,Empty\nNo answer,\n,\n\n   \nx,y\n",
       {{{"No answer"}, ""}, {{"x"}, "y"}},
       {{2, "the verse is empty"}}},
      {"a chosen separator and columns",
       options(deck::Form::csv, ";", 3, 1),
       "Psalm 23;id 7;\"The Lord is my shepherd;\nI shall not want.\"\n",
       {{{"The Lord is my shepherd;", "I shall not want."}, "Psalm 23"}},
       {}},
      {"a chosen verse column alone",
       options(deck::Form::tsv, "", 2),
       "Psalm 23\tThe Lord\n",
       {{{"The Lord"}, "Psalm 23"}},
       {}},
      {"a separator named by the export", csv(), "#separator:Semicolon\na, b;B\n", {{{"a, b"}, "B"}}, {}},
      {"other lines starting with # at the top",
       tsv(),
       "# my verses\n#\nx\tX\n#no header\tY\n",
       {{{"x"}, "X"}, {{"#no header"}, "Y"}},
       {}},
      {"a missing column",
       tsv(),
       "only a verse\nx\tX\n",
       {{{"x"}, "X"}},
       {{1, "the record has 1 field; the answer is in column 2"}}},
      {"quotes in plain TSV are text",
       tsv(),
       "\"Hope\" is the thing\t\"Hope\"\n",
       {{{"\"Hope\" is the thing"}, "\"Hope\""}},
       {}},
      {"a quote inside a CSV field is text", csv(), "a 5\" disk,Disk\n", {{{"a 5\" disk"}, "Disk"}}, {}},
      {"text after a closing quote",
       csv(),
       "\"a\"b,A\nok,B\n",
       {{{"ok"}, "B"}},
       {{1, "a quoted field goes on after its closing quote"}}},
      {"a quote never closed", csv(), "ok,A\n\"open,B\nmore,C\n", {{{"ok"}, "A"}}, {{2, "is not closed"}}},
      {"a control character", csv(), "a,A\nc\x01,B\n", {{{"a"}, "A"}}, {{2, "in the verse, control character 0x01"}}},
      {"a picture of a control code", csv(), "I \u2665 it,A\n", {}, {{1, "stands in code page 437 only for"}}},
      {"bytes that are no UTF-8", csv(), "Caf\xE9,A\n", {}, {{1, "byte 0xE9 is not UTF-8"}}},
      {"header lines that cannot be obeyed",
       tsv(),
       "#separator:Nothing\n#html:maybe\n#tags column:x\na\tA\n",
       {{{"a"}, "A"}},
       {{1, "#separator:"}, {2, "#html:"}, {3, "#tags column:"}}},
      {"a last line that ends in a separator", csv(), "a,A,", {{{"a"}, "A"}}, {}},
      {"line ends of every kind",
       csv(),
       "a,A\rb,B\r\n\"c\rd\",C\n",
       {{{"a"}, "A"}, {{"b"}, "B"}, {{"c", "d"}, "C"}},
       {}},
      {"all bad records reported, the rest read",
       csv(),
       "\u20AC,A\ngood,G\n" + std::string(400, 'z') + ",B\n,C\nx,123456789012345678901234\n",
       {{{"good"}, "G"}},
       {{1, "U+20AC"}, {3, "7 lines"}, {4, "empty"}, {5, "24 characters"}}},
      {"a record with two faults has two messages",
       csv(),
       "\u20AC,12345678901234567890\n",
       {},
       {{1, "U+20AC"}, {1, "20 characters"}}},
  };
  for (const Case& c : cases) check(c);
}

// HTML fields, from the flashcard exports or --html: the line breaks of <br>, <div> and
// <p>, other tags dropped, entities decoded.
TEST(DeckTest, HtmlFields) {
  // Either `lines` or `error` counts in a case: when `error` is not empty the card must be
  // refused, and `lines` is left empty.
  const struct {
    std::string field;
    std::vector<std::string> lines;  // the verse, or
    std::string error;               // part of the message
  } cases[] = {
      {"one<br>two<BR/>three<br />four", {"one", "two", "three", "four"}, ""},
      {"<div>one</div><div>two</div> <div><br></div><div>four</div>", {"one", "two", "", "four"}, ""},
      {"<p>one</p>\n<p>two</p>", {"one", "two"}, ""},
      {"first<div>second</div>", {"first", "second"}, ""},
      {"<br>after an empty line", {"", "after an empty line"}, ""},
      {"<b>bold</b> <span style=\"a>b\">and</span> <!-- said -->plain", {"bold and plain"}, ""},
      {"raw\nline\r\nends\tand tabs", {"raw line ends and tabs"}, ""},
      {"a < b > c &amp;lt; &unknown; & &#", {"a < b > c &lt; &unknown; & &#"}, ""},
      {"&eacute;&#233;&#xE9;&#XE9;&Eacute;&yuml;&szlig;", {"\x82\x82\x82\x82\x90\x98\xE1"}, ""},
      {"&ldquo;quoted&rdquo; &lsquo;s&rsquo; &ndash; &mdash; &hellip;&nbsp;", {"\"quoted\" 's' - - ..."}, ""},
      {"&lt;br&gt; is text", {"<br> is text"}, ""},
      {"an <b tag never closed, <!-- a comment neither", {"an <b tag never closed, <!-- a comment neither"}, ""},
      {"<span title=\"a>b</span> <i>", {"b "}, ""},
      {"&euro;", {}, "U+20AC \"&euro;\" is not in code page 437"},
      {"&#0;", {}, "U+FFFD"},
      {"&#9;", {}, "a tab"},
      {"<div></div><br>", {}, "the verse is empty"},
  };
  for (const auto& c : cases) {
    // The field is put in CSV quotes because several cases hold quotes, commas or line ends, which
    // would otherwise end the field early. The HTML option is on, as the text has no header line
    // that says so.
    const deck::Read read = deck::read(quoted(c.field) + ",A\n", html());
    // A refused card must give exactly one message. No record is there to compare, so the case
    // ends here.
    if (!c.error.empty()) {
      ASSERT_EQ(read.errors.size(), 1u) << c.field;
      EXPECT_NE(read.errors[0].message.find(c.error), std::string::npos) << c.field << ": " << read.errors[0].message;
      continue;
    }
    // The text after << is evaluated only when the assertion fails, and then there is a first
    // error to show. Being in the test's own body, a failure here ends the whole test, not just
    // this case.
    ASSERT_TRUE(read.errors.empty()) << c.field << ": " << read.errors[0].message;
    ASSERT_EQ(read.records.size(), 1u) << c.field;
    EXPECT_EQ(text_of(read.records[0]), text_of(record_of({c.lines, "A"}))) << c.field;
  }
  // The same markup without the option and without an "#html:" line must stay as typed, tag and
  // entity included.
  const deck::Read plain = deck::read("a<br>&amp;\tA\n", tsv());
  ASSERT_EQ(plain.records.size(), 1u);
  EXPECT_EQ(text_of(plain.records[0]), text_of(record_of({{"a<br>&amp;"}, "A"}))) << "not HTML unless said";
  // Here the file says "#html:false" and the option says true. The break at the end of the field
  // leaves no second line in the record.
  const deck::Read off = deck::read("#html:false\na<br>,A\n", html());
  ASSERT_EQ(off.records.size(), 1u);
  EXPECT_EQ(text_of(off.records[0]), text_of(record_of({{"a"}, "A"}))) << "--html wins over the file";
}

TEST(DeckTest, TheWrittenForms) {
  // The second record has an empty line first and three empty ones last. The first must be written
  // as a leading break, or the verse would move up a line; the last three are not written, since
  // the padding of a record looks the same with or without them.
  const std::vector<verses::TALVO> records = {
      record_of({{"Tyger Tyger, burning bright,", "In the \"forests\" & <night>;"}, "The Tyger"}),
      record_of({{"", "#2 caf\x82", "", "", ""}, "A, \"B\""}),
  };
  // Quotes are written as entities, so a field that starts with one is not taken for a quoted
  // field when the file is read back. The byte "\x82" comes out as é in UTF-8.
  EXPECT_EQ(deck::to_tsv(records),
            "#separator:tab\n#html:true\n#columns:Verse\tAnswer\n"
            "Tyger Tyger, burning bright,<br>In the &quot;forests&quot; &amp; &lt;night&gt;;\tThe Tyger\n"
            "<br>#2 caf\u00E9\tA, &quot;B&quot;\n");
  // Only fields that hold a quote, a comma or a line end are in quotes here, so The Tyger stands
  // bare. Line ends inside a verse are LF while rows end in CR LF.
  EXPECT_EQ(deck::to_csv(records),
            "verse,answer\r\n"
            "\"Tyger Tyger, burning bright,\nIn the \"\"forests\"\" & <night>;\",The Tyger\r\n"
            "\"\n#2 caf\u00E9\",\"A, \"\"B\"\"\"\r\n");
  // A verse that starts with # would put that sign at the start of a card's line, where header
  // lines have it, so it is written as an entity. In the second record above the # follows a <br>
  // and stays as it is.
  EXPECT_NE(deck::to_tsv({record_of({{"#hashtag"}, "H"})}).find("\n&#35;hashtag\tH\n"), std::string::npos)
      << "no card line reads as a header line";
}

// What the two forms write reads back to the same records, and which records cannot.
TEST(DeckTest, RecordsSurviveTheCardForms) {
  std::vector<std::string> five;
  // Gives the letters a to e, five lines of 60 characters each: the largest verse a record holds,
  // with no blank at any line's end.
  for (char c = 'a'; c < 'f'; ++c) five.push_back(std::string(60, c));
  // `survives` is both what survives_cards must say and what writing and reading back must show.
  // In the case named 255 the literal is broken in two because a hexadecimal escape takes in every
  // hexadecimal digit that follows, and the b would become part of it.
  const struct {
    const char* name;
    Card card;
    bool survives;
  } cases[] = {
      {"plain", {{"Shall I compare thee to a summer's day?"}, "Sonnet 18"}, true},
      {"five full lines", {five, "1234567890123456789"}, true},
      {"empty lines first and between", {{"", "a", "", "b"}, "A"}, true},
      {"indented lines", {{"   a", "  b  c"}, " lead"}, true},
      {"markup and separators", {{"<br> &amp; \"q\" a,b c; d|e", "# not a header"}, "a,\"b\""}, true},
      {"letters, signs and box drawing", {{"\x82\x87\xE0\xE1\xF1\xFD \xC9\xCD\xBB\xB3\xDB\xB0\xFE"}, "\x94\x81"}, true},
      {"an empty answer", {{"x"}, ""}, true},
      {"an empty verse", {{}, "A"}, false},
      {"an answer ending in a blank", {{"x"}, "Ode "}, false},
      {"a control code", {{"x\x01y"}, "A"}, false},
      {"a tab byte in the answer", {{"x"}, "a\tb"}, false},
      {"the house", {{"\x7F"}, "A"}, false},
      {"255",
       {{"a\xFF"
         "b"},
        "A"},
       false},
  };
  for (const auto& c : cases) {
    // The card under test stands second, after one that reads well, so the lists compared hold two
    // records and a card that is refused leaves them of different lengths.
    const std::vector<verses::TALVO> records = {record_of({{"first"}, "F"}), record_of(c.card)};
    EXPECT_EQ(deck::survives_cards(records[1]), c.survives) << c.name;
    const deck::Read from_tsv = deck::read(deck::to_tsv(records), tsv());
    const deck::Read from_csv = deck::read(deck::to_csv(records), csv());
    // Asserted in both directions: a record that survives_cards turns down must really come back
    // changed or not at all. A rule too strict therefore fails the test as a rule too lax does.
    EXPECT_EQ(same_records(from_tsv.records, records), c.survives) << c.name;
    EXPECT_EQ(same_records(from_csv.records, records), c.survives) << c.name;
    // For these cards equal records are not enough: the reader must also have had nothing to
    // report and nothing to replace.
    if (c.survives) {
      EXPECT_TRUE(from_tsv.errors.empty()) << c.name << ": " << from_tsv.errors[0].message;
      EXPECT_TRUE(from_csv.errors.empty()) << c.name << ": " << from_csv.errors[0].message;
      EXPECT_EQ(from_tsv.replaced + from_csv.replaced, 0u) << c.name;
    }
  }
}

// A tab becomes blanks to the next multiple of 8 columns and an overstrike (a character,
// a backspace, a character) the second character, in the text form, in CSV and in TSV
// alike; a backspace that strikes over nothing is refused.
TEST(DeckTest, TabsAndOverstrikesOnEveryInputForm) {
  // The columns are counted from 0. In "seven c" the tab stands at column 7 and gives one blank;
  // in "eight ch" it stands at column 8, already a multiple, and gives eight blanks up to column
  // 16. In "a\tb\bc" the c replaces only the b, and the blanks of the tab stay.
  const struct {
    const char* line;
    const char* stored;  // null: refused
  } cases[] = {
      {"a\tb", "a       b"},
      {"\tindented", "        indented"},
      {"eight ch\tb", "eight ch        b"},
      {"seven c\tb", "seven c b"},
      {"_\bu_\bn_\bd_\be_\br", "under"},
      {"B\bBo\bol\bld\bd", "Bold"},
      {"_\b\u00E9t\u00E9", "\x82t\x82"},
      {"\u00E9\b_x", "_x"},
      {"_\b_\b_\bx", "x"},
      {"a\tb\bc", "a       c"},
      {"\bx", nullptr},
      {"x\b", nullptr},
      {"x\b\ty", nullptr},
  };
  for (const auto& c : cases) {
    // A std::string must not be made from a null pointer. The empty string that takes its place is
    // never compared, because a refused line leaves the loop below before that.
    const std::string stored = c.stored != nullptr ? c.stored : "";
    const verse_text::Parsed text = verse_text::parse(std::string("@ A\n") + c.line + "\n");
    const deck::Read from_csv = deck::read(quoted(c.line) + ",A\n", csv());
    // In TSV a field may hold a tab only in quotes, as the exports with header lines write them.
    const deck::Read from_tsv = deck::read("#separator:tab\n" + quoted(c.line) + "\tA\n", tsv());
    // The three results are put in tuples of one type so that the same checks run on each form;
    // `form` only names it in a message. The tuples hold copies of the lists.
    for (const auto& [form, records, errors] :
         {std::tuple{"text", text.records, text.errors}, std::tuple{"CSV", from_csv.records, from_csv.errors},
          std::tuple{"TSV", from_tsv.records, from_tsv.errors}}) {
      // A refused line must give one error in each form, neither none nor one for each character
      // at fault.
      if (c.stored == nullptr) {
        EXPECT_EQ(errors.size(), 1u) << form << ": " << c.line;
        continue;
      }
      ASSERT_EQ(errors.size(), 0u) << form << ": " << c.line << ": " << errors[0].message;
      ASSERT_EQ(records.size(), 1u) << form << ": " << c.line;
      EXPECT_EQ(text_of(records[0]), text_of(record_of({{stored}, "A"}))) << form << ": " << c.line;
    }
  }
}

// The separator of a file that names none, from its first lines.
TEST(DeckTest, TheSeparatorIsFoundFromTheFirstLines) {
  // In the case of the count most lines have, the semicolon gives three fields on three of the
  // four lines and the comma three on only one. In the tie both give two fields on both lines, and
  // the fallback decides. Where every line has one field the fallback is returned too, which is
  // why the TSV case expects a tab.
  const struct {
    const char* name;
    std::string text;
    const char* fallback;
    bool quoted;
    const char* found;
  } cases[] = {
      {"semicolons", "Vers;Titel\nTyger, Tyger;The Tyger\nShall I, thee;Sonnet 18\n", ",", true, ";"},
      {"commas, some in quotes", "\"a; b, c\",A\nd,D\n\"e,f\",E\n", ",", true, ","},
      {"tabs among commas", "a, b\tA\nc\tC\nd, e, f\tD\n", "\t", false, "\t"},
      {"vertical bars", "a|A\nb|B\nc, d|C\n", ",", true, "|"},
      {"the count most lines have", "a;b;A\nc;d;C\ne,f,E\ng;h;G\n", ",", true, ";"},
      {"a tie keeps the form's own", "a,b;c\nd,e;f\n", ",", true, ","},
      {"one field a line", "just lines\nof text\n", ",", true, ","},
      {"one field a line, TSV", "just lines\nof text\n", "\t", false, "\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(deck::detect_separator(c.text, c.fallback, c.quoted), c.found) << c.name;
}

// --split cuts a verse of more than 5 lines at its stanza breaks where whole stanzas fit,
// else every 5 lines, and numbers the answers where the number fits; --cut-answers cuts at
// a word end in reach, else at 19 characters.
TEST(DeckTest, SplitVersesAndCutAnswers) {
  // Both ends are included, so lines(6, 6) is one line. The lines are short enough that none is
  // wrapped, and the count of lines in a case is the count in the record.
  const auto lines = [](int from, int to) {
    std::vector<std::string> made;
    for (int k = from; k <= to; ++k) made.push_back("line " + std::to_string(k));
    return made;
  };
  // Joins the lines of a stanza with one line end and the stanzas with two, which leaves the empty
  // line that marks a stanza break.
  const auto verse = [](const std::vector<std::vector<std::string>>& stanzas) {
    std::string text;
    for (const auto& stanza : stanzas) {
      // No break goes before the first stanza: an empty line there would count as a line of the
      // verse.
      if (!text.empty()) text += "\n\n";
      for (std::size_t k = 0; k < stanza.size(); ++k) text += (k == 0 ? "" : "\n") + stanza[k];
    }
    return text;
  };
  // Both options are on for every case, so those with short verses or short answers also show that
  // neither option changes what already fits.
  deck::ReadOptions both = csv();
  both.split = true;
  both.cut_answers = true;
  // Two stanzas of 2 lines and the empty line between them make 5, a full record. A stanza of 7
  // after one of 1 does not fit beside it: it is cut after 5 lines, and its last 2, an empty line
  // and the next stanza share the third record. 51 lines give 11 records. The number " 1/2" takes
  // 4 of the 19 characters and leaves 15, so "William Blake, The Tyger" is cut back to "William
  // Blake", 13 characters, and becomes 17 with its number.
  const struct {
    const char* name;
    std::string verse;
    std::string answer;
    std::vector<Card> records;
    // Splitting alone gives no warning. A cut answer gives one for its card, even when the card
    // becomes two records.
    int warnings;
  } cases[] = {
      {"five lines stay whole", verse({lines(1, 5)}), "Five", {{lines(1, 5), "Five"}}, 0},
      {"six lines", verse({lines(1, 6)}), "Six", {{lines(1, 5), "Six 1/2"}, {lines(6, 6), "Six 2/2"}}, 0},
      {"stanzas that fit together",
       verse({lines(1, 2), lines(3, 4), lines(5, 8)}),
       "Ode",
       {{{"line 1", "line 2", "", "line 3", "line 4"}, "Ode 1/2"}, {lines(5, 8), "Ode 2/2"}},
       0},
      {"a long stanza between short ones",
       verse({lines(1, 1), lines(2, 8), lines(9, 9)}),
       "Ode",
       {{lines(1, 1), "Ode 1/3"}, {lines(2, 6), "Ode 2/3"}, {{"line 7", "line 8", "", "line 9"}, "Ode 3/3"}},
       0},
      {"an answer with no room for the number",
       verse({lines(1, 6)}),
       "A Nineteen Letter N",
       {{lines(1, 5), "A Nineteen Letter N"}, {lines(6, 6), "A Nineteen Letter N"}},
       0},
      {"ten parts and more",
       verse({lines(1, 51)}),
       "Long",
       {{lines(1, 5), "Long 1/11"},
        {lines(6, 10), "Long 2/11"},
        {lines(11, 15), "Long 3/11"},
        {lines(16, 20), "Long 4/11"},
        {lines(21, 25), "Long 5/11"},
        {lines(26, 30), "Long 6/11"},
        {lines(31, 35), "Long 7/11"},
        {lines(36, 40), "Long 8/11"},
        {lines(41, 45), "Long 9/11"},
        {lines(46, 50), "Long 10/11"},
        {lines(51, 51), "Long 11/11"}},
       0},
      {"an answer cut at a word end", "x", "William Blake, The Tyger", {{{"x"}, "William Blake, The"}}, 1},
      {"a comma at the cut dropped", "x", "William Blake, Tyger Tyger", {{{"x"}, "William Blake"}}, 1},
      {"a word end at the 20th character", "x", "Nineteen characters here", {{{"x"}, "Nineteen characters"}}, 1},
      {"no word end in reach", "x", "Antidisestablishmentarianism", {{{"x"}, "Antidisestablishmen"}}, 1},
      {"a word end too near the start", "x", "Ode Antidisestablishment", {{{"x"}, "Ode Antidisestablis"}}, 1},
      {"cut to leave room for the number",
       verse({lines(1, 6)}),
       "William Blake, The Tyger",
       {{lines(1, 5), "William Blake 1/2"}, {lines(6, 6), "William Blake 2/2"}},
       1},
  };
  for (const auto& c : cases) {
    // The fields are quoted because the verses hold line ends and some answers a comma. The empty
    // list of errors makes check demand that none is reported.
    Case whole{c.name, both, quoted(c.verse) + "," + quoted(c.answer) + "\n", c.records, {}};
    check(whole);
    // The text is read a second time because check keeps its Read to itself and does not compare
    // warnings.
    EXPECT_EQ(deck::read(whole.text, both).warnings.size(), static_cast<std::size_t>(c.warnings)) << c.name;
  }
}

TEST(DeckTest, SeparatorNames) {
  const struct {
    const char* name;
    // The name "\\t" is the two characters backslash and t, as one types them; "\t" is the tab
    // itself. The section sign is two bytes in UTF-8 and still a valid name. One letter, digit,
    // quote or line end anywhere is enough to refuse a name, as " x " shows.
    const char* separator;  // "": none
  } cases[] = {{"tab", "\t"},      {"Tab", "\t"},        {"\\t", "\t"}, {"\t", "\t"},   {"comma", ","}, {",", ","},
               {"SEMICOLON", ";"}, {"space", " "},       {"pipe", "|"}, {"colon", ":"}, {"|", "|"},     {" - ", " - "},
               {",,", ",,"},       {"\u00A7", "\u00A7"}, {"\"", ""},    {"\n", ""},     {"x", ""},      {"", ""},
               {" x ", ""},        {"a\"b", ""},         {"1", ""}};
  // value_or turns nullopt into the empty string, by which the table marks names that are refused.
  for (const auto& c : cases) EXPECT_EQ(deck::separator_named(c.name).value_or(""), c.separator) << c.name;
}

}  // namespace

// Cards read a piece at a time give what they give read whole, wherever the pieces end:
// inside a header line, a byte order mark, a CR LF, a quoted field over several lines, a
// separator of several characters, the first rows the separator and the first line are
// judged by, and with duplicates found across pieces; and a row or a header line of a
// megabyte, read a byte at a time, is read over only a few times, not once a byte (which
// would take hours).
TEST(DeckTest, CardsReadInPiecesGiveWhatTheyGiveWhole) {
  // The divisors are the lengths of the pieces repeated: 43 characters and CR LF make 45, and
  // "word " makes 5. Change one of the texts and its divisor must follow for the whole to stay
  // near a megabyte.
  const std::string megabyte_of_lines = times("a line of verse that goes on and on, and on\r\n", (1 << 20) / 45);
  const std::string megabyte_of_words = times("word ", (1 << 20) / 5);
  std::string many = "verse,answer\r\n";
  // The numbers start again after 25, so of the 60 cards the last 35 repeat one before them. Each
  // card takes two lines of the file, which makes its line differ from its number.
  for (int i = 0; i < 60; ++i)
    many += "\"A verse, of line " + std::to_string(i % 25) + "\r\nand more\",Answer " + std::to_string(i % 25) + "\r\n";
  // This variable hides the function tsv() for the rest of the test.
  deck::ReadOptions tsv;
  tsv.form = deck::Form::tsv;
  deck::ReadOptions three_characters;
  three_characters.separator = " - ";
  deck::ReadOptions split;
  split.split = true;
  split.cut_answers = true;
  split.skip_duplicates = true;
  const struct {
    const char* what;
    std::string text;
    deck::ReadOptions options;
  } cases[] = {
      {"CSV with quotes over lines and duplicates", many, {}},
      {"a flashcard export",
       "\xEF\xBB\xBF#separator:tab\r\n#html:true\r\n#tags column:3\r\nOne<br>two\tFirst\ttag\r\nx &amp; "
       "y\tSecond\ttag\r\n",
       tsv},
      {"a separator found from the first lines", times("a verse here;its answer\n", 30) + "a;b;c\n", {}},
      {"a separator of three characters", "first verse - one\nsecond verse - two\n", three_characters},
      {"a first line of names", "Front,Back\n" + times("a verse of four words,an answer\n", 25), {}},
      {"a bad header and an unclosed quote", "#separator:nonsense\n\"never closed,x\n", {}},
      {"split and cut",
       "\"" + times("a line of verse that goes on and on\n", 12) + "\",An answer that is far too long\n", split},
      {"a first card of a megabyte", "\"" + megabyte_of_lines + "\",its answer\n" + times("a verse,an answer\n", 30), {}},
      {"a card of a megabyte after the first rows",
       times("a verse,an answer\n", 30) + megabyte_of_words + ",its answer\n" + times("a verse,an answer\n", 3), {}},
      {"a header line of a megabyte", "#deck:" + megabyte_of_words + "\n#separator:tab\nOne\tFirst\n", tsv},
  };
  // The text read whole is the measure for each size of piece; no result is written out here. What
  // the right result is, the tests above say.
  for (const auto& c : cases) {
    const deck::Read whole = deck::read(c.text, c.options);
    // A piece of one byte ends at every place in the text, so it splits every mark of several
    // bytes. The others end at varying places and hand over several bytes at once. For the texts
    // of a megabyte the size of 1 means about a million calls of add.
    for (const std::size_t piece : {1, 2, 3, 7, 64}) {
      // Declared before the reader, which writes into it, and so destroyed after it. Each size
      // gets a new pair, as a Reader reads one text.
      deck::RecordsInMemory kept;
      deck::Reader reader(c.options, kept);
      // substr shortens the last piece to what is left. The views point into c.text, which
      // outlives the reader.
      for (std::size_t at = 0; at < c.text.size(); at += piece) reader.add(std::string_view(c.text).substr(at, piece));
      const deck::Read read = reader.finish();
      const std::string context = std::string(c.what) + ", pieces of " + std::to_string(piece);
      // The records are taken from `kept`, since the Read that finish() returns holds none;
      // deck::read puts them in its own Read.
      EXPECT_TRUE(same_records(kept.records, whole.records)) << context;
      EXPECT_EQ(kept.lines, whole.record_lines) << context;
      // Turns the errors into pairs of line and message, which can be compared as a list and
      // printed when they differ.
      const auto messages = [](const std::vector<verse_text::Error>& found) {
        std::vector<std::pair<int, std::string>> all;
        for (const verse_text::Error& e : found) all.emplace_back(e.line, e.message);
        return all;
      };
      EXPECT_EQ(messages(read.errors), messages(whole.errors)) << context;
      EXPECT_EQ(messages(read.warnings), messages(whole.warnings)) << context;
      EXPECT_EQ(read.notes, whole.notes) << context;
      // Compares the counters in one step, in the same order on both sides. A counter added to
      // Read is checked here only when it is added to both lists.
      EXPECT_EQ(std::tie(read.cards, read.header_line, read.bad_records, read.bad_header, read.replaced,
                         read.split_verses, read.split_records, read.duplicates),
                std::tie(whole.cards, whole.header_line, whole.bad_records, whole.bad_header, whole.replaced,
                         whole.split_verses, whole.split_records, whole.duplicates))
          << context;
    }
    // Two empty results would agree with each other, so a case whose text gave neither a record
    // nor an error would pass without testing anything.
    EXPECT_FALSE(whole.records.empty() && whole.errors.empty()) << c.what << ": the case reads something";
  }
}

// Among many cards, a duplicate is told wherever it stands from its first card (before and
// after the check's filter has grown with the cards), and only a card of the same verse and
// answer is one: a card that differs from an earlier one in one byte of either is not.
TEST(DeckTest, DuplicatesAreToldAmongManyCardsWhereverTheyStand) {
  constexpr int kCards = 100000;
  // Each number gives a different card, and each card takes exactly one line without quotes, so
  // the card at position i stands on line i + 1.
  const auto card = [](int i) { return "Verse number " + std::to_string(i) + " of many,Answer " + std::to_string(i); };
  // The card at each position that repeats an earlier one: (position, the card repeated).
  const std::vector<std::pair<int, int>> repeats = {
      {1, 0}, {20000, 5}, {20001, 5}, {65000, 64990}, {80000, 3}, {99990, 70000}, {kCards - 1, 0}};
  std::string text;
  // Two numberings are in use: positions in the file, and cards, which are counted only when new.
  // They drift apart with each repeat: position 64990 has three repeats before it and holds card
  // 64987.
  std::vector<int> card_at;  // the card each line holds, from line 1
  for (int i = 0, next = 0; i < kCards; ++i) {
    const auto repeat = std::find_if(repeats.begin(), repeats.end(), [i](const auto& r) { return r.first == i; });
    // The second number of a repeat is a position, looked up in the list being filled, so it must
    // be smaller than the first. `next` moves on only for a new card, which keeps the cards
    // numbered by first appearance without gaps.
    card_at.push_back(repeat != repeats.end() ? card_at[static_cast<std::size_t>(repeat->second)] : next++);
    text += card(card_at.back()) + "\n";
  }
  // Near misses: the verse or the answer one byte apart from a card before.
  text += "Verse number 7 of manx,Answer 7\nVerse number 7 of many,Answer 8\nverse number 7 of many,Answer 7\n";
  // They add to the records in both rounds and never to the warnings or the count of duplicates.
  const int near_misses = 3;
  for (const bool skip : {false, true}) {
    deck::ReadOptions o = csv();
    // The first line must count as a card whatever the guess would say, or the lines and positions
    // would no longer match.
    o.header = deck::HeaderLine::no;
    o.skip_duplicates = skip;
    const deck::Read read = deck::read(text, o);
    std::vector<std::pair<int, std::string>> expected;
    // New cards appear in the order of their numbers, so a card not seen yet is always the next
    // index, and push_back puts its line in the right place. A card below the size has been seen
    // before.
    std::vector<int> first_line_of;  // by card
    for (std::size_t i = 0; i < card_at.size(); ++i) {
      const auto c = static_cast<std::size_t>(card_at[i]);
      const int line = static_cast<int>(i) + 1;
      if (c < first_line_of.size()) {
        expected.emplace_back(line, "the same verse and answer as line " + std::to_string(first_line_of[c]) +
                                        (skip ? "; left out" : ""));
      } else {
        first_line_of.push_back(line);
      }
    }
    std::vector<std::pair<int, std::string>> warnings;
    for (const verse_text::Error& w : read.warnings) warnings.emplace_back(w.line, w.message);
    // The lists must be equal as a whole, so a warning for a near miss or for any card that is no
    // repeat fails the test as a missing one does.
    EXPECT_EQ(warnings, expected) << "skip: " << skip;
    // The count is the same whether duplicates are kept or left out.
    EXPECT_EQ(read.duplicates, repeats.size()) << "skip: " << skip;
    // With 7 repeats among 100,000 cards, 99,993 are different. That gives 99,996 records with the
    // near misses when duplicates are skipped, and 100,003 when they are kept.
    const std::size_t kept = skip ? first_line_of.size() + near_misses : card_at.size() + near_misses;
    ASSERT_EQ(read.records.size(), kept) << "skip: " << skip;
    // The records kept are the cards in the file's order, less the duplicates when skipped.
    for (std::size_t i = 0, r = 0; i < card_at.size(); ++i) {
      // By now first_line_of holds each card's first line, so a position is a repeat when its own
      // line is another one.
      const bool repeated = static_cast<std::size_t>(card_at[i]) < first_line_of.size() &&
                            first_line_of[static_cast<std::size_t>(card_at[i])] != static_cast<int>(i) + 1;
      // Passes over the card without moving `r`, which counts records and not positions.
      if (skip && repeated) continue;
      // Leaving records out must take their lines along: a record after a dropped duplicate still
      // names its line in the file, not its new place in the list.
      EXPECT_EQ(read.record_lines[r], static_cast<int>(i) + 1);
      EXPECT_EQ(verses::answer_of(read.records[r]), "Answer " + std::to_string(card_at[i]));
      ++r;
    }
  }
}

// With few messages kept, the Read keeps the first errors and warnings by line, as the whole
// read has them, and counts all of them; the records are the same.
TEST(DeckTest, OnlyTheFirstMessagesAreKeptAndAllAreCounted) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "Verse " + std::to_string(i % 7) + ",Answer " + std::to_string(i % 7) + "\n";  // duplicates from line 8
    // This card is the same each time, so from its second appearance it is a duplicate as well as
    // a card whose answer is cut.
    if (i % 5 == 0) text += "A verse,an answer that is far too long for a record\n";        // cut, a warning
    // With one field the card has no answer, and its errors fall between the other cards. They
    // come for 14 values of i, from 0 to 39.
    if (i % 3 == 0) text += "a lone field\n";                                                  // an error
  }
  deck::ReadOptions all = csv();
  all.header = deck::HeaderLine::no;
  all.cut_answers = true;
  const deck::Read whole = deck::read(text, all);
  // These bounds make sure that the limits of 0, 1, 3 and 10 below really leave messages out. Were
  // there fewer messages, the comparison would hold without any limit at work.
  ASSERT_GT(whole.errors.size(), 10u);
  ASSERT_GT(whole.warnings.size(), 20u);
  EXPECT_EQ(whole.errors_found, whole.errors.size());
  EXPECT_EQ(whole.warnings_found, whole.warnings.size());
  // Gives the first n messages, or all when there are fewer, so that a limit above their number
  // can be asked for as well.
  const auto messages = [](const std::vector<verse_text::Error>& found, std::size_t n) {
    std::vector<std::pair<int, std::string>> first;
    for (std::size_t i = 0; i < std::min(n, found.size()); ++i) first.emplace_back(found[i].line, found[i].message);
    return first;
  };
  // 0 must keep no message and still count them; 1000 is more than the file gives and must change
  // nothing.
  for (const std::size_t kept : {0, 1, 3, 10, 1000}) {
    deck::ReadOptions o = all;
    o.messages_kept = kept;
    const deck::Read read = deck::read(text, o);
    const std::string context = "kept " + std::to_string(kept);
    // The left side takes up to 10,000, more than there are, so it shows all that was kept. A Read
    // that kept one message too many would differ here.
    EXPECT_EQ(messages(read.errors, 10000), messages(whole.errors, kept)) << context;
    EXPECT_EQ(messages(read.warnings, 10000), messages(whole.warnings, kept)) << context;
    // These counts must not depend on how many messages are kept, or a summary made from them
    // would change with the limit.
    EXPECT_EQ(std::tie(read.errors_found, read.warnings_found, read.duplicates, read.bad_records),
              std::tie(whole.errors_found, whole.warnings_found, whole.duplicates, whole.bad_records))
        << context;
    EXPECT_TRUE(same_records(read.records, whole.records)) << context;
  }
}
