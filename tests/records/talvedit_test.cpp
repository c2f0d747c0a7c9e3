// SPDX-License-Identifier: MIT
// The real talvedit in an 80 x 25 tmux pane, each test in a directory of its own with its
// own verse file. Positions count from 0: screen column, screen row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"
#include "tests/records/talvedit_session.h"

namespace {

using namespace recordtest;
using tmuxtest::cell_at;
using tmuxtest::numbered_answer;
using tmuxtest::numbered_file;
using tmuxtest::numbered_record;
using tmuxtest::read_file;
using tmuxtest::write_file;

// A record is five lines of 60 characters, bytes 0 to 299, and a 20-byte answer field, bytes 300
// to 319. Record k starts at byte k * 320.
constexpr std::size_t kRecord = 320;

// substr() throws when the start lies past the end of the file and shortens a record that the file
// cuts off, so the tests assert the file's size before they take records from it.
std::string record_at(const std::string& file, std::size_t k) { return file.substr(k * kRecord, kRecord); }
std::string text_line_of(const std::string& record, int k) { return record.substr(60 * k, 60); }
// c_str() ends the answer at its first NUL, so whatever follows that NUL in the field is not
// compared by tests that use this.
std::string answer_of(const std::string& record) { return record.substr(300).c_str(); }
// `s` may have at most 60 bytes: a longer one makes the unsigned count wrap round, and the string
// constructor throws.
std::string line60(const std::string& s) { return s + std::string(60 - s.size(), ' '); }

// The rows in which two screens differ, for a failure message.
std::string differences(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  // A row that only one of the screens has is compared with an empty one, so screens of different
  // heights can be compared too.
  std::string out;
  for (std::size_t y = 0; y < std::max(expected.size(), actual.size()); ++y) {
    const std::string e = y < expected.size() ? expected[y] : "";
    const std::string a = y < actual.size() ? actual[y] : "";
    if (e != a) out += "row " + std::to_string(y) + ":\n  was [" + e + "]\n  now [" + a + "]\n";
  }
  return out;
}

// Gives each test a directory with the help file already in it and no verse file. Tests about a
// missing or odd help file take the installed one away first. verses() reads the disk at each
// call, so it shows what the program has written up to then.
class TalveditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_dir();
    install_help_file(dir_);
  }
  std::string verse_path() const { return dir_ + "/TALVO.TXT"; }
  std::string verses() const { return read_file(verse_path()); }

  std::string dir_;
};

// ---------------------------------------------------------------------------------------
// Adding records.

TEST_F(TalveditTest, AddWithYAppendsOneRecordThatTheBrowserShowsLast) {
  // Records 0 to 2 exist, so the added one has to become record 3.
  const std::string before = numbered_file(3);
  write_file(verse_path(), before);
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_entry());
  EXPECT_TRUE(app.row_is(kHeaderRow, "         NEW RECORD   {ESC} to finish")) << app.row(kHeaderRow);
  app.type("A new verse");
  ASSERT_TRUE(app.shows("A new verse"));
  ASSERT_TRUE(app.finish_entry("The new answer", "y"));
  ASSERT_TRUE(app.shows(kBackPrompt));

  const std::string after = verses();
  // 960 bytes have to become 1280. This stops the test before record_at(after, 3) could reach past
  // the end.
  ASSERT_EQ(after.size(), before.size() + kRecord);
  EXPECT_EQ(after.substr(0, before.size()), before);
  const std::string added = record_at(after, 3);
  EXPECT_EQ(text_line_of(added, 0), line60("A new verse"));
  // The four lines that were not typed in, bytes 60 to 299, are stored as blanks and not as NULs.
  EXPECT_EQ(added.substr(60, 240), std::string(240, ' '));
  EXPECT_EQ(answer_of(added), "The new answer");

  // y at the Back prompt starts a new cycle; the browser ends on the new record.
  app.keys({"y"});
  ASSERT_TRUE(app.open_browser());
  app.keys({"n", "n", "n"});
  ASSERT_TRUE(app.shows_record(3));
  EXPECT_TRUE(app.text_line_is(0, line60("A new verse"))) << app.text_line(0);
  EXPECT_TRUE(app.shows("Answer: The new answer"));
  app.keys({"n"});
  // Record 3 is the last, so N must not lead on. A header that should not come can only be waited
  // for during a fixed time, here 500 ms.
  EXPECT_FALSE(app.session().wait_for("RECORD #: 4", 500));

  // Any key but Y at the Back prompt ends the program with the banner.
  app.keys({"q"});
  ASSERT_TRUE(app.shows(kBackPrompt));
  app.keys({"n"});
  EXPECT_TRUE(app.shows(kBanner));
  EXPECT_EQ(app.exit_status(), 0);
  EXPECT_EQ(verses(), after);
}

// Also takes the capital forms of the menu key and of the save key, where the test before it uses
// the small ones.
TEST_F(TalveditTest, AddingToAMissingFileCreatesItWithThatOneRecord) {
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_entry("A"));
  app.type("first of all");
  ASSERT_TRUE(app.finish_entry("One", "Y"));
  ASSERT_TRUE(app.shows(kBackPrompt));
  const std::string created = verses();
  ASSERT_EQ(created.size(), kRecord);
  EXPECT_EQ(text_line_of(created, 0), line60("first of all"));
  EXPECT_EQ(answer_of(created), "One");
}

// talvedit started elsewhere on a verse file named on its command line: the rewrite and the
// add land in that file, the broken end of it goes to its own .partial file, and TALVO.TXT
// where the program started stays as it was.
TEST_F(TalveditTest, AFileNamedOnTheCommandLineTakesTheRewriteAndTheAdd) {
  const std::string start = dir_ + "/start";
  const std::string collection = dir_ + "/c";
  ASSERT_EQ(::mkdir(start.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(collection.c_str(), 0755), 0);
  // The two files start with different records: this one with record 0, the named one with record
  // 1. The browser's first page therefore tells which of them was opened.
  const std::string here = numbered_file(2);
  const std::string piece(100, 'J');
  // 1280 bytes less the first record leave 960, and the piece makes 1060: three whole records and
  // 100 bytes that are not a record.
  const std::string before = numbered_file(4).substr(kRecord) + piece;  // verses 1 to 3
  write_file(start + "/TALVO.TXT", here);
  write_file(collection + "/poems.dat", before);

  // The program starts in "start", so the relative path is resolved from there and leads to the
  // sibling directory "c".
  Talvedit app(dir_, User::self, "start", "", "../c/poems.dat");
  ASSERT_TRUE(app.open_browser());
  EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(1), 0))) << app.text_line(0);
  app.keys({"n"});
  ASSERT_TRUE(app.shows_record(1));
  app.keys({"e"});
  ASSERT_TRUE(app.shows(kEntryHeader));
  app.type("Rewritten ");
  ASSERT_TRUE(app.shows("Rewritten "));
  ASSERT_TRUE(app.finish_entry("Rewrite", "y"));
  ASSERT_TRUE(app.shows(kBackPrompt));
  app.keys({"y"});

  ASSERT_TRUE(app.open_entry());
  app.type("Added here");
  ASSERT_TRUE(app.shows("Added here"));
  ASSERT_TRUE(app.finish_entry("Added", "y"));
  // The rewrite of record 1 went straight to the Back prompt; the add is the save that deals with
  // the broken end, and its message waits for a key. The path in it is the one from the command
  // line with ".partial" added.
  EXPECT_TRUE(app.shows("Saved. The broken end of the file is kept in ../c/poems.dat.partial"));
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kBackPrompt));

  const std::string after = read_file(collection + "/poems.dat");
  // The new record takes the place of the 100-byte piece: 960 + 320 = 1280 bytes. Had it been
  // appended behind the piece, it would start at byte 1060, off the 320-byte grid.
  ASSERT_EQ(after.size(), 4 * kRecord);
  EXPECT_EQ(record_at(after, 0), record_at(before, 0));
  // rfind() with position 0 can match only at the start, so this asks whether the line begins with
  // the typed words. The rest of the old line stays behind them, since typing overwrites.
  EXPECT_EQ(text_line_of(record_at(after, 1), 0).rfind("Rewritten ", 0), 0u) << text_line_of(record_at(after, 1), 0);
  EXPECT_EQ(answer_of(record_at(after, 1)), "Rewrite");
  EXPECT_EQ(record_at(after, 2), record_at(before, 2));
  EXPECT_EQ(text_line_of(record_at(after, 3), 0), line60("Added here"));
  EXPECT_EQ(answer_of(record_at(after, 3)), "Added");
  EXPECT_EQ(read_file(collection + "/poems.dat.partial"), piece);
  EXPECT_EQ(read_file(start + "/TALVO.TXT"), here);
  // Neither directory may gain a file under the default name: no TALVO.TXT beside the named file,
  // no TALVO.TXT.partial where the program started.
  EXPECT_FALSE(::access((collection + "/TALVO.TXT").c_str(), F_OK) == 0);
  EXPECT_FALSE(::access((start + "/TALVO.TXT.partial").c_str(), F_OK) == 0);
}

struct NoSave {
  const char* name;
  const char* menu_key;  // "a" adds, "e" edits record 0
  const char* save_key;
  friend void PrintTo(const NoSave& c, std::ostream* os) { *os << c.name; }
};

// TalveditTest supplies the directory and its SetUp(), WithParamInterface supplies GetParam(). The
// parameterised fixtures below are built the same way.
class NoSaveTest : public TalveditTest, public ::testing::WithParamInterface<NoSave> {};

TEST_P(NoSaveTest, AnyKeyButYAtTheSavePromptLeavesTheFileAsItWas) {
  const std::string before = numbered_file(2);
  write_file(verse_path(), before);
  Talvedit app(dir_);
  ASSERT_TRUE(app.shows(kMenuPrompt));
  app.keys({GetParam().menu_key});
  // Editing takes a second "e", because the first one only opens the browser. The key is made a
  // std::string, since == on two char pointers would compare addresses.
  if (std::string(GetParam().menu_key) == "e") {
    ASSERT_TRUE(app.shows(kBrowserPrompt));
    app.keys({"e"});
  }
  ASSERT_TRUE(app.shows(kEntryHeader));
  app.type("changed");
  ASSERT_TRUE(app.finish_entry("Changed too", GetParam().save_key));
  ASSERT_TRUE(app.shows(kBackPrompt));
  EXPECT_EQ(verses(), before);
}

// N is tried in both cases, and Enter and Esc stand for keys that are no answer at all. Adding and
// editing are both covered, as they ask the question in different modes.
INSTANTIATE_TEST_SUITE_P(Keys, NoSaveTest,
                         ::testing::Values(NoSave{"AddN", "a", "n"}, NoSave{"AddEnter", "a", "Enter"},
                                           NoSave{"AddEsc", "a", "Escape"}, NoSave{"EditN", "e", "N"},
                                           NoSave{"EditEsc", "e", "Escape"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Editing records.

TEST_F(TalveditTest, EditWithYRewritesOnlyThatRecordAndKeepsA19CharacterAnswer) {
  const std::string before = numbered_file(5);
  write_file(verse_path(), before);
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_browser());
  app.keys({"n", "n"});
  ASSERT_TRUE(app.shows_record(2));
  app.keys({"E"});
  ASSERT_TRUE(app.shows(kEntryHeader));
  EXPECT_TRUE(app.row_is(kHeaderRow, "         RECORD #: 2   {ESC} to finish")) << app.row(kHeaderRow);
  EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(2), 0))) << app.text_line(0);
  EXPECT_TRUE(app.text_line_is(3, text_line_of(numbered_record(2), 3))) << app.text_line(3);

  app.type("XYZ");  // overwrites the first three characters
  ASSERT_TRUE(app.shows("XYZse 02 under the hill"));
  app.keys({"Escape"});
  ASSERT_TRUE(app.shows(kAnswerPrompt));
  app.keys(std::vector<std::string>(9, "BSpace"));  // the record's answer, "Answer 02"
  ASSERT_TRUE(app.row_is(13, "         Enter verse : " + std::string(9, ' ') + tmuxtest::repeated("\u2593", 11)))
      << app.row(13);
  app.watch_bells();
  app.type("ABCDEFGHIJKLMNOPQRSTU");  // two characters more than the field takes
  EXPECT_TRUE(app.bell_rung());
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kSavePrompt));
  app.keys({"y"});
  ASSERT_TRUE(app.shows(kBackPrompt));

  const std::string after = verses();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k : {0u, 1u, 3u, 4u}) EXPECT_EQ(record_at(after, k), record_at(before, k)) << k;
  const std::string edited = record_at(after, 2);
  EXPECT_EQ(text_line_of(edited, 0), line60("XYZse 02 under the hill"));
  EXPECT_EQ(edited.substr(60, 240), record_at(before, 2).substr(60, 240));
  EXPECT_EQ(edited.substr(300, 20), std::string("ABCDEFGHIJKLMNOPQRS") + '\0');

  app.keys({"y"});
  ASSERT_TRUE(app.open_browser());
  app.keys({"n", "n"});
  ASSERT_TRUE(app.shows_record(2));
  EXPECT_TRUE(app.row_is(kAnswerRow, "         Answer: ABCDEFGHIJKLMNOPQRS")) << app.row(kAnswerRow);
}

// An edit's answer line starts with the record's answer, the cursor after it: Enter keeps
// it, and three Backspaces and a word edit it.
TEST_F(TalveditTest, AnEditsAnswerLineStartsWithTheAnswerAndEditsIt) {
  const std::string before = numbered_file(2);
  write_file(verse_path(), before);
  Talvedit app(dir_);
  const auto edit_answer = [&](const std::vector<std::string>& keys, const std::string& text) {
    ASSERT_TRUE(app.open_browser());
    app.keys({"e"});
    ASSERT_TRUE(app.shows(kEntryHeader));
    app.keys({"Escape"});
    ASSERT_TRUE(app.shows(kAnswerPrompt));
    EXPECT_TRUE(app.row_is(13, "         Enter verse : Answer 00" + tmuxtest::repeated("\u2593", 11))) << app.row(13);
    EXPECT_TRUE(app.cursor_is(32, 13));
    if (!keys.empty()) app.keys(keys);
    if (!text.empty()) app.type(text);
    app.keys({"Enter"});
    ASSERT_TRUE(app.shows(kSavePrompt));
    app.keys({"y"});
    ASSERT_TRUE(app.shows(kBackPrompt));
  };
  edit_answer({}, "");
  EXPECT_EQ(verses(), before) << "Enter keeps the answer";
  app.keys({"y"});
  edit_answer({"BSpace", "BSpace", "BSpace"}, "XYZ");
  const std::string after = verses();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 300), before.substr(0, 300));
  EXPECT_EQ(after.substr(300, 10), std::string("AnswerXYZ\0", 10));
  EXPECT_EQ(after.substr(kRecord), before.substr(kRecord));
}

// ---------------------------------------------------------------------------------------
// The record browser.

TEST_F(TalveditTest, PagingStopsAtBothEndsAndNeverShowsATrailingPartialRecord) {
  // 740 bytes hold two whole records and 100 bytes more, so record 1 has to be the last one the
  // browser reaches.
  const std::string bytes = numbered_file(2) + std::string(100, 'J');
  write_file(verse_path(), bytes);
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_browser());
  EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(0), 0))) << app.text_line(0);
  EXPECT_TRUE(app.shows("Answer: " + numbered_answer(0)));

  // An unchanged screen alone would not show that the browser's position had stayed too. The key
  // after it does: from record 0, N must lead to record 1.
  const std::vector<std::string> on_first = app.session().screen();
  app.keys({"p"});
  EXPECT_TRUE(app.settled_on(on_first));
  app.keys({"n"});
  ASSERT_TRUE(app.shows_record(1));  // so P left the browser on record 0
  EXPECT_TRUE(app.text_line_is(3, text_line_of(numbered_record(1), 3))) << app.text_line(3);
  EXPECT_TRUE(app.row_is(kAnswerRow, "         Answer: " + numbered_answer(1))) << app.row(kAnswerRow);

  const std::vector<std::string> on_last = app.session().screen();
  app.keys({"n"});
  EXPECT_TRUE(app.settled_on(on_last));
  app.keys({"p"});
  ASSERT_TRUE(app.shows_record(0));  // so N left the browser on record 1
  EXPECT_TRUE(app.row_is(kAnswerRow, "         Answer: " + numbered_answer(0))) << app.row(kAnswerRow);
  EXPECT_EQ(verses(), bytes);
}

TEST_F(TalveditTest, PagingDownFromTenLeavesNoStaleDigitAndCursorKeysPageWhole) {
  // Records 0 to 10, so that paging crosses from one digit to two and back. Going from 10 to 9
  // would show "90" if the header's old second digit were not cleared.
  write_file(verse_path(), numbered_file(11));
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_browser());
  for (int k = 1; k <= 10; ++k) {
    app.keys({k % 2 == 0 ? "n" : "N"});
    ASSERT_TRUE(app.shows_record(k));
    EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(k), 0))) << app.text_line(0);
    EXPECT_TRUE(app.row_is(kAnswerRow, "         Answer: " + numbered_answer(k))) << app.row(kAnswerRow);
  }
  app.keys({"P"});
  ASSERT_TRUE(app.shows_record(9));
  EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(9), 0))) << app.text_line(0);
  // Each cursor key is read whole: never as the letter of its scan code (Down is 80, 'P';
  // PgDn is 81, 'Q').
  const struct {
    const char* key;
    // The record expected after the key, starting from record 9 where P left the browser. The
    // second "Right" and the last "Left" are pressed at the ends of the file, on records 10 and 0,
    // and must stay there.
    int record;
  } moves[] = {{"Down", 10}, {"Up", 9}, {"PageUp", 8}, {"PageDown", 9}, {"Left", 8},
               {"Right", 9}, {"Home", 0}, {"End", 10}, {"Right", 10}, {"Home", 0}, {"Left", 0}};
  for (const auto& move : moves) {
    app.keys({move.key});
    ASSERT_TRUE(app.shows_record(move.record)) << move.key;
    EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(move.record), 0))) << move.key;
  }
  EXPECT_TRUE(app.shows(kBrowserPrompt));
  app.keys({"q"});
  EXPECT_TRUE(app.shows(kBackPrompt));
}

// A long file: End and Home at once, G to a typed number, F to a word that one record holds
// and round past the end to it again, D that removes exactly the record on show.
TEST_F(TalveditTest, OnALongFileTheBrowserJumpsFindsAndDeletes) {
  // 100000 records of 320 bytes make a file of 32,000,000 bytes, numbered 0 to 99999.
  constexpr int kRecords = 100000;
  constexpr int kHolder = 99000;
  std::string bytes = numbered_file(kRecords);
  bytes.replace(kHolder * kRecord + 120, 19, "a LightHouse keeper");
  write_file(verse_path(), bytes);
  Talvedit app(dir_);
  app.watch_bells();
  ASSERT_TRUE(app.open_browser());
  app.keys({"End"});
  ASSERT_TRUE(app.shows_record(kRecords - 1));
  EXPECT_TRUE(app.shows("Answer: " + numbered_answer(kRecords - 1)));
  app.keys({"Home"});
  ASSERT_TRUE(app.shows_record(0));
  app.keys({"g"});
  ASSERT_TRUE(app.shows("Go to record #: "));
  app.type("12345");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows_record(12345));
  EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(12345), 0))) << app.text_line(0);
  EXPECT_TRUE(app.cursor_is(44, 15));
  app.keys({"PageDown"});
  ASSERT_TRUE(app.shows_record(12346));
  app.keys({"Down"});
  ASSERT_TRUE(app.shows_record(12347));

  // A number past the last record rings the bell and the record stays.
  app.keys({"g"});
  ASSERT_TRUE(app.shows("Go to record #: "));
  // The number typed is 100000, one more than the last record's, so it is the smallest one that
  // must be refused.
  app.type(std::to_string(kRecords));
  app.keys({"Enter"});
  EXPECT_TRUE(app.bell_rung());
  EXPECT_TRUE(app.shows_record(12347));
  EXPECT_FALSE(app.session().wait_for("Go to record #: ", 200));

  // Home comes first so that the search runs forward from record 0 and meets record 99000 without
  // passing the end. The word is typed in small letters and stored as "LightHouse", so the match
  // must ignore case.
  app.keys({"Home", "f"});
  ASSERT_TRUE(app.shows("Find: "));
  app.type("lighthouse");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows_record(kHolder));
  EXPECT_TRUE(app.text_line_is(2, line60("a LightHouse keeper"))) << app.text_line(2);
  // The note about going round belongs to a search that passed the end of the file; this one did
  // not.
  EXPECT_FALSE(app.session().wait_for("Went round", 200));
  // The only holder is already on show, so the search has to start behind it, pass record 99999,
  // go on from record 0 and come back to 99000.
  app.keys({"f"});
  ASSERT_TRUE(app.shows("Find: "));
  app.keys({"Enter"});  // the same text again
  ASSERT_TRUE(app.shows("Went round past the end of the file to record 0"));
  EXPECT_TRUE(app.shows_record(kHolder));
  app.keys({"n"});
  ASSERT_TRUE(app.shows_record(kHolder + 1));
  EXPECT_FALSE(app.session().wait_for("Went round", 200)) << "the note goes with the next key";

  app.keys({"d"});
  ASSERT_TRUE(app.shows("Delete this record? (Y/N) "));
  app.keys({"n"});
  ASSERT_TRUE(app.session().wait_gone("Delete this record?"));
  // The question alone must not touch the file: after N it is still byte for byte the same.
  EXPECT_EQ(verses(), bytes);
  app.keys({"d"});
  ASSERT_TRUE(app.shows("Delete this record? (Y/N) "));
  app.keys({"y"});
  ASSERT_TRUE(app.shows("Record deleted"));
  EXPECT_TRUE(app.shows_record(kHolder + 1));
  // Record 99001 was deleted. The header keeps that number, but the text under it is that of the
  // former record 99002, which moved up by one.
  EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(kHolder + 2), 0))) << "the next one took its place";
  std::string expected = bytes;
  expected.erase(static_cast<std::size_t>(kHolder + 1) * kRecord, kRecord);
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two strings of
  // 32 MB each.
  EXPECT_TRUE(verses() == expected) << "every other record as it was, in order";
  app.keys({"End"});
  // One record fewer makes 99998 the last number, while its answer is still the one that record
  // 99999 had.
  ASSERT_TRUE(app.shows_record(kRecords - 2));
  EXPECT_TRUE(app.shows("Answer: " + numbered_answer(kRecords - 1)));
}

// G and F that lead nowhere ring the bell and leave the record on show: a number past the
// last record, a text that is no number, a text that no record holds.
TEST_F(TalveditTest, AGoToOrFindThatLeadsNowhereRingsTheBellAndTheRecordStays) {
  const std::string bytes = numbered_file(5);
  write_file(verse_path(), bytes);
  const struct {
    const char* key;
    const char* prompt;
    // With records 0 to 4, "5" is the first number past the end. "2x" begins with a digit, so it
    // would pass for record 2 if only the leading digits were read.
    const char* typed;
  } cases[] = {{"g", "Go to record #: ", "5"},
               {"g", "Go to record #: ", "2x"},
               {"g", "Go to record #: ", "-1"},
               {"f", "Find: ", "no verse holds this"}};
  Talvedit app(dir_);
  app.watch_bells();
  ASSERT_TRUE(app.open_browser());
  app.keys({"n", "n"});
  ASSERT_TRUE(app.shows_record(2));
  const std::vector<std::string> on_show = app.session().screen();
  for (const auto& c : cases) {
    // Without this, the ring of the case before would satisfy bell_rung() at once. The hook
    // appends with >>, which makes the file again at the next ring.
    std::remove((dir_ + "/bells.txt").c_str());
    app.keys({c.key});
    ASSERT_TRUE(app.shows(c.prompt)) << c.typed;
    app.type(c.typed);
    app.keys({"Enter"});
    EXPECT_TRUE(app.bell_rung()) << c.typed;
    // The whole screen is compared, so the prompt and the typed text must be gone as well as the
    // record being the same.
    EXPECT_TRUE(app.settled_on(on_show)) << c.typed << "\n" << differences(on_show, app.session().screen());
  }
  app.keys({"n"});
  ASSERT_TRUE(app.shows_record(3)) << "the browser still pages from record 2";
  EXPECT_EQ(verses(), bytes);
}

// TALVO.TXT that is the user's own link to a verse file elsewhere: D + Y rewrites the file
// it points to and leaves the link as it was.
TEST_F(TalveditTest, ADeleteThroughALinkRewritesItsTargetAndKeepsTheLink) {
  const std::string collection = dir_ + "/c";
  ASSERT_EQ(::mkdir(collection.c_str(), 0755), 0);
  const std::string bytes = numbered_file(4);
  write_file(collection + "/poems.dat", bytes);
  // The link's target is relative, and it is resolved from the directory that holds the link, not
  // from where the test runs.
  ASSERT_EQ(::symlink("c/poems.dat", verse_path().c_str()), 0);

  Talvedit app(dir_);
  ASSERT_TRUE(app.open_browser());
  app.keys({"n"});
  ASSERT_TRUE(app.shows_record(1));
  app.keys({"d"});
  ASSERT_TRUE(app.shows("Delete this record? (Y/N) "));
  app.keys({"y"});
  ASSERT_TRUE(app.shows("Record deleted"));
  EXPECT_TRUE(app.text_line_is(0, text_line_of(numbered_record(2), 0))) << app.text_line(0);

  struct stat st {};
  // lstat() looks at the link itself, where stat() would follow it. A rewrite that renamed a new
  // file onto TALVO.TXT would leave a regular file here.
  ASSERT_EQ(::lstat(verse_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "TALVO.TXT is still a link";
  // readlink() writes no terminating NUL. The zeroed array and the length one short of its size
  // make sure that there is one.
  char target[64] = {};
  ASSERT_GT(::readlink(verse_path().c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "c/poems.dat");
  std::string expected = bytes;
  expected.erase(kRecord, kRecord);
  EXPECT_TRUE(read_file(collection + "/poems.dat") == expected) << "record 1 gone from the target, the rest in order";
  std::vector<std::string> names;
  // Lists the target's directory because a rewrite may pass through a file of another name there;
  // once it is done, just poems.dat may be left.
  for (const auto& entry : std::filesystem::directory_iterator(collection)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"poems.dat"}) << "no temporary file left beside the target";
}

enum class VerseFile { unreadable, device };

struct Unopenable {
  const char* name;
  VerseFile file;  // one the user may not read, or a link to a device
  friend void PrintTo(const Unopenable& c, std::ostream* os) { *os << c.name; }
};

class UnopenableTest : public TalveditTest, public ::testing::WithParamInterface<Unopenable> {};

TEST_P(UnopenableTest, TheBrowserEndsWithTheBannerAndStatus1) {
  const std::string bytes = numbered_file(4);
  if (GetParam().file == VerseFile::unreadable) {
    write_file(verse_path(), bytes);
    ::chmod(verse_path().c_str(), 0);
  }
  if (GetParam().file == VerseFile::device) {
    ASSERT_EQ(::symlink("/dev/full", verse_path().c_str()), 0);
  }
  // Root can read a file of mode 0, so the unreadable case runs as another user. /dev/full can be
  // opened by anybody, so in the device case the refusal has to come from the program and not from
  // the file's permissions.
  Talvedit app(dir_, GetParam().file == VerseFile::device ? User::self : User::other);
  ASSERT_TRUE(app.shows(kMenuPrompt));
  app.keys({"e"});
  EXPECT_TRUE(app.shows(kBanner));
  EXPECT_EQ(app.exit_status(), 1);
  // The banner is looked for on the screen, but the reason for the failure in the program's
  // standard output.
  EXPECT_NE(app.session().standard_output().find(kCannotOpen), std::string::npos) << app.session().standard_output();
  if (GetParam().file == VerseFile::unreadable) {
    ::chmod(verse_path().c_str(), 0644);
    // The mode has been put back first, since the tests may themselves run as a user whom mode 0
    // keeps from reading the file.
    EXPECT_EQ(verses(), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, UnopenableTest,
                         ::testing::Values(Unopenable{"Unreadable", VerseFile::unreadable},
                                           Unopenable{"LinkToADevice", VerseFile::device}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoRecord {
  const char* name;
  int bytes;  // the verse file's length; -1: no verse file
  friend void PrintTo(const NoRecord& c, std::ostream* os) { *os << c.name; }
};

class NoRecordTest : public TalveditTest, public ::testing::WithParamInterface<NoRecord> {};

// E with nothing to browse stays at the menu with a notice on its panel; the keys of the
// browser do nothing there, and A adds the first record.
TEST_P(NoRecordTest, EStaysAtTheMenuWithANoticeAndAAddsTheFirstRecord) {
  // A length of -1 becomes 0 here, so `before` is empty for a missing file as well as for an empty
  // one, and one comparison with verses() serves both.
  const std::string before(static_cast<std::size_t>(std::max(GetParam().bytes, 0)), 'J');
  if (GetParam().bytes >= 0) write_file(verse_path(), before);
  Talvedit app(dir_);
  ASSERT_TRUE(app.shows(kMenuPrompt));
  // Taken before E is pressed: afterwards, row 18 with the notice is the one row that may differ
  // from it.
  const std::vector<std::string> menu = app.session().screen();
  app.keys({"e"});
  ASSERT_TRUE(app.shows("No records yet: A adds the first one"));
  const tmuxtest::Grid g = app.grid();
  EXPECT_EQ(tmuxtest::text_at(g, 24, 18, 36), "No records yet: A adds the first one");
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 24, 18)), 0x1A) << "light green on the menu's blue";
  EXPECT_TRUE(app.cursor_is(32, 16)) << "after Choice: ";
  for (int y = 0; y < 25; ++y) {
    if (y == 18) continue;
    EXPECT_EQ(app.row(y), menu[static_cast<std::size_t>(y)]) << "row " << y;
  }
  // Were the browser open behind the menu, N and P would page and a later key could lead to its
  // prompts. The second E must again bring neither the browser nor the Back prompt.
  app.keys({"n", "p", "e"});
  EXPECT_FALSE(app.session().wait_for(kBrowserPrompt, 300));
  EXPECT_FALSE(app.session().wait_for(kBackPrompt, 200));
  EXPECT_EQ(verses(), before);

  app.keys({"a"});
  ASSERT_TRUE(app.shows(kEntryHeader));
  app.type("the very first");
  ASSERT_TRUE(app.finish_entry("First", "y"));
  // Only the 100-byte piece has something to move aside, and its message waits for a key before
  // the Back prompt comes. The missing and the empty file go straight on to that prompt.
  if (GetParam().bytes > 0) {
    ASSERT_TRUE(app.shows("Saved. The broken end of the file is kept in TALVO.TXT.partial"));
    app.keys({"Enter"});
  }
  ASSERT_TRUE(app.shows(kBackPrompt));
  const std::string after = verses();
  // 320 bytes and not 420: the first record starts at byte 0, where the piece was.
  ASSERT_EQ(after.size(), kRecord);
  EXPECT_EQ(text_line_of(after, 0), line60("the very first"));
  EXPECT_EQ(answer_of(after), "First");
  app.keys({"y"});
  ASSERT_TRUE(app.open_browser());
  EXPECT_TRUE(app.text_line_is(0, line60("the very first"))) << app.text_line(0);
}

INSTANTIATE_TEST_SUITE_P(Files, NoRecordTest,
                         ::testing::Values(NoRecord{"NoFile", -1}, NoRecord{"Empty", 0},
                                           NoRecord{"A100BytePiece", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file the user may only read is browsed; a save or a delete says it cannot be written.
TEST_F(TalveditTest, AReadOnlyFileIsBrowsedAndItsSaveFailureSaysWhy) {
  const std::string bytes = numbered_file(3);
  write_file(verse_path(), bytes);
  ::chmod(verse_path().c_str(), 0444);
  // Root may write a file of mode 0444, so the refusal can be seen only as another user.
  Talvedit app(dir_, User::other);
  ASSERT_TRUE(app.open_browser());
  app.keys({"End"});
  ASSERT_TRUE(app.shows_record(2));
  EXPECT_TRUE(app.shows("Answer: " + numbered_answer(2)));
  app.keys({"d"});
  // A delete is refused as soon as D is pressed, before the question is asked. An edit may be
  // begun, and the refusal comes after Y at the save prompt.
  EXPECT_TRUE(app.shows("Can't write TALVO.TXT: it may only be read"));
  EXPECT_FALSE(app.session().wait_for("Delete this record?", 200));
  app.keys({"e"});
  ASSERT_TRUE(app.shows(kEntryHeader));
  ASSERT_TRUE(app.finish_entry("Changed", "y"));
  EXPECT_TRUE(app.shows("Can't write TALVO.TXT: it may only be read"));
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kBackPrompt));
  EXPECT_EQ(verses(), bytes);
}

// An answer holding the characters that the console acts on (line feeds enough to scroll the
// screen, a carriage return, a bell, a backspace) shows on its own line with blanks for them,
// and the record window and the browser's texts stay where they belong while paging.
TEST_F(TalveditTest, ControlBytesInAnAnswerShowAsBlanksAndTheScreenStays) {
  // The answer is 18 bytes: 13 line feeds, a carriage return, "A", a bell, a backspace and "0".
  // With a blank for each control byte it shows as 14 blanks, "A", two blanks and "0".
  const std::string bytes = tmuxtest::record({"Verse 0"}, std::string(13, '\n') + "\rA\a\b0") + numbered_record(1);
  write_file(verse_path(), bytes);
  Talvedit app(dir_);
  const std::string margin(9, ' ');
  // Checks the frame's top on row 4 and its bottom on row 10 besides the texts, since a screen
  // that scrolled would move them. An ASSERT in here leaves the lambda only, and the trace names
  // the record in any failure.
  const auto shows_browser_on = [&](int k, const std::string& first_line, const std::string& answer) {
    SCOPED_TRACE("record " + std::to_string(k));
    ASSERT_TRUE(app.shows_record(k)) << app.row(kHeaderRow);
    EXPECT_EQ(app.row(kTextRow - 1).rfind(margin + "╒", 0), 0u) << app.row(kTextRow - 1);
    EXPECT_TRUE(app.text_line_is(0, line60(first_line))) << app.text_line(0);
    EXPECT_EQ(app.row(kTextRow + 5).rfind(margin + "╘", 0), 0u) << app.row(kTextRow + 5);
    EXPECT_TRUE(app.row_is(kAnswerRow, margin + "Answer: " + answer)) << app.row(kAnswerRow);
    EXPECT_TRUE(app.row_is(15, margin + "(P)reviouse,(N)ext,(E)dit,(Q)uit:")) << app.row(15);
  };
  ASSERT_TRUE(app.shows(kMenuPrompt));
  app.keys({"e"});
  shows_browser_on(0, "Verse 0", std::string(14, ' ') + "A  0");
  app.keys({"n"});
  shows_browser_on(1, text_line_of(numbered_record(1), 0), numbered_answer(1));
  // Back to record 0, so that its answer is drawn over that of an ordinary record as well, and not
  // just on a newly opened browser.
  app.keys({"p"});
  shows_browser_on(0, "Verse 0", std::string(14, ' ') + "A  0");
  EXPECT_EQ(verses(), bytes);
}

// ---------------------------------------------------------------------------------------
// Colours.

TEST_F(TalveditTest, EachScreenIsDrawnInItsColours) {
  write_file(verse_path(), numbered_file(1));
  Talvedit app(dir_);
  ASSERT_TRUE(app.shows(kMenuPrompt));
  // A grid is a picture of one moment and is taken again after each change of screen. In an
  // attribute the high digit is the background and the low one the foreground: 0x1A is light
  // green, 10, on blue, 1.
  tmuxtest::Grid g = app.grid();
  EXPECT_EQ(tmuxtest::pc_background(cell_at(g, 9, 3)), 4) << "the red rim";
  EXPECT_EQ(tmuxtest::pc_background(cell_at(g, 69, 19)), 4);
  EXPECT_EQ(tmuxtest::pc_background(cell_at(g, 10, 4)), 1) << "the blue panel";
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 26, 5)), 0x1A) << "light green on blue";
  EXPECT_EQ(tmuxtest::text_at(g, 26, 6, 1), "▓");

  app.keys({"a"});
  ASSERT_TRUE(app.shows(kEntryHeader));
  app.keys({"Escape"});
  ASSERT_TRUE(app.shows(kAnswerPrompt));
  g = app.grid();
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 9, 3)), 0x0A);
  EXPECT_TRUE(cell_at(g, 9, 3).blink) << "NEW RECORD blinks";
  // The header starts in column 9 with "NEW RECORD" and three blanks, so "{ESC}" begins in column
  // 22 and column 23 lies inside it. Blinking has to stop between the two parts of the row.
  EXPECT_FALSE(cell_at(g, 23, 3).blink) << "{ESC} to finish does not";
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 9, 4)), 0x1B) << "the entry window's frame";
  EXPECT_EQ(tmuxtest::pc_background(cell_at(g, 10, 5)), 1) << "the entry window's blank interior";
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 9, 13)), 0x0C) << "the answer line";
  // The prompt "Enter verse : " has 14 characters from column 9 on, so the bar begins in column
  // 23. It is 20 columns wide, although the field takes 19 characters.
  EXPECT_EQ(tmuxtest::text_at(g, 23, 13, 20), tmuxtest::repeated("▓", 20)) << "the answer's input bar";
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kSavePrompt));
  // Add mode asks in 0x0C, edit mode in 0x0A at the same place; the last check of this test looks
  // at the other one.
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(app.grid(), 9, 15)), 0x0C) << "add mode's save prompt";
  app.keys({"n"});
  ASSERT_TRUE(app.shows(kBackPrompt));
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(app.grid(), 19, 10)), 0x0A);

  app.keys({"y"});
  ASSERT_TRUE(app.open_browser());
  g = app.grid();
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 9, 3)), 0x0A) << "the record number";
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 9, 4)), 0x1B) << "the record window";
  EXPECT_EQ(tmuxtest::text_at(g, 9, 4, 1), "╒");
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 10, 5)), 0x1B);
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 9, kAnswerRow)), 0x0C) << "the answer";
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, 9, 15)), 0x0A) << "the browser's prompt";
  EXPECT_EQ(tmuxtest::text_at(g, 9, 16, 32), "(G)o to,(F)ind,(D)elete,Home,End");
  // The key line is 32 characters wide and fills columns 9 to 40. The three columns are its first
  // character, the comma after "(G)o to" and its last character.
  for (const int x : {9, 16, 40})
    EXPECT_EQ(tmuxtest::pc_attribute(cell_at(g, x, 16)), 0x0A) << "the second key line, column " << x;
  app.keys({"d"});
  ASSERT_TRUE(app.shows("Delete this record? (Y/N) "));
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(app.grid(), 9, 17)), 0x0C) << "the delete question";
  app.keys({"n"});
  ASSERT_TRUE(app.session().wait_gone("Delete this record?"));

  app.keys({"e"});
  ASSERT_TRUE(app.shows(kEntryHeader));
  EXPECT_TRUE(cell_at(app.grid(), 9, 3).blink) << "the record number blinks in edit mode too";
  app.keys({"Escape"});
  ASSERT_TRUE(app.shows(kAnswerPrompt));
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kSavePrompt));
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(app.grid(), 9, 15)), 0x0A) << "edit mode's save prompt";
}

// ---------------------------------------------------------------------------------------
// The menu and the Back prompt.

TEST_F(TalveditTest, F7ChoosesAddThroughItsScanCode) {
  Talvedit app(dir_);
  ASSERT_TRUE(app.shows(kMenuPrompt));
  EXPECT_TRUE(app.shows("Welcome to TALVORINE ADD"));
  // A function key arrives as 0 and then its scan code. F7's is 65, the code of 'A', so the menu
  // takes it for Add. F1's is 59, a semicolon, which chooses nothing, just as "x" does.
  app.keys({"x", "F1", "F7"});  // F1 is no help key at the menu: 0 and 59, both ignored
  ASSERT_TRUE(app.shows(kEntryHeader));
  EXPECT_TRUE(app.row_is(kHeaderRow, "         NEW RECORD   {ESC} to finish")) << app.row(kHeaderRow);
}

struct Ending {
  const char* name;
  bool at_menu;  // the key ends the program at the menu; else at the Back prompt
  const char* key;
  friend void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }
};

// For the Back prompt the test passes through the browser, so the file needs a record; with none,
// E would stay at the menu.
class EndingTest : public TalveditTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, EndsWithTheBannerAndStatus0) {
  write_file(verse_path(), numbered_file(1));
  Talvedit app(dir_);
  ASSERT_TRUE(app.shows(kMenuPrompt));
  if (!GetParam().at_menu) {
    app.keys({"e"});
    ASSERT_TRUE(app.shows(kBrowserPrompt));
    app.keys({"q"});
    ASSERT_TRUE(app.shows(kBackPrompt));
  }
  app.keys({GetParam().key});
  EXPECT_TRUE(app.shows(kBanner));
  EXPECT_TRUE(app.shows("Adds and edits the verses of the quiz"));
  EXPECT_EQ(app.exit_status(), 0);
  // An ordinary end leaves standard output empty, unlike a verse file that could not be opened,
  // which is reported there.
  EXPECT_EQ(app.session().standard_output(), "");
}

// PageDown ends the program at the menu because its scan code is 81, the code of 'Q'. In the
// browser the same key pages and must not quit. Enter and Esc show that keys other than Y end it
// at the Back prompt.
INSTANTIATE_TEST_SUITE_P(Keys, EndingTest,
                         ::testing::Values(Ending{"MenuQ", true, "q"}, Ending{"MenuPageDown", true, "PageDown"},
                                           Ending{"BackEnter", false, "Enter"}, Ending{"BackEscape", false, "Escape"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Help in the editor.

TEST_F(TalveditTest, F1InTheEditorShowsTheHelpWindowUntilF1ComesAgain) {
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_entry());
  app.type("abc");
  ASSERT_TRUE(app.shows("abc"));
  // The window's text starts in column 10 of row 5, so three letters put the cursor in column 13.
  // Waiting for it makes sure that the screen and cursor saved next are the final ones.
  ASSERT_TRUE(app.cursor_is(13, 5));
  const std::vector<std::string> before = app.session().screen();
  const std::pair<int, int> cursor = app.session().cursor();

  app.keys({"F1"});
  ASSERT_TRUE(app.shows(kHelpReturn));
  const tmuxtest::Grid help = app.grid();
  EXPECT_EQ(tmuxtest::text_at(help, 0, 0, 1), "┌");
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(help, 0, 0)), 0x70);
  EXPECT_EQ(tmuxtest::pc_attribute(cell_at(help, 5, 1)), 0x70);
  EXPECT_EQ(tmuxtest::text_at(help, 1, 1, 16), " Typing a verse:");
  EXPECT_EQ(tmuxtest::text_at(help, 1, 3, 18), " Arrows, Home, End");
  EXPECT_FALSE(app.session().cursor_visible());

  app.watch_bells();
  // A letter, a function key and Enter are refused with a bell. Esc comes separately because in
  // the editor it would finish the entry; here it must not even close the help.
  app.keys({"x", "F2", "Enter"});
  EXPECT_TRUE(app.bell_rung());
  app.keys({"Escape"});
  EXPECT_FALSE(app.session().wait_gone(kHelpReturn, 500)) << "the help window stays";

  app.keys({"F1"});
  ASSERT_TRUE(app.session().wait_gone(kHelpReturn));
  // Closing the help must bring back the whole 80 x 25 screen and the cursor's place, since the
  // help window covers parts of the editor's screen.
  EXPECT_TRUE(app.screen_is(before)) << differences(before, app.session().screen());
  EXPECT_TRUE(app.cursor_is(cursor.first, cursor.second));
  EXPECT_TRUE(app.session().cursor_visible());

  app.type("d");  // the editor goes on where it was: none of the keys above reached it
  ASSERT_TRUE(app.shows("abcd"));
  ASSERT_TRUE(app.finish_entry("Help", "y"));
  ASSERT_TRUE(app.shows(kBackPrompt));
  const std::string saved = verses();
  ASSERT_EQ(saved.size(), kRecord);
  EXPECT_EQ(saved.substr(0, 300), line60("abcd") + std::string(240, ' '));
}

// In the editor, after "ab": F1, then `after_f1` checks what it did to the screen shown
// before it; then the editor goes on where it was.
void press_f1_after_ab(Talvedit& app, const std::function<void(const std::vector<std::string>&)>& after_f1) {
  // `after_f1` has to leave the editor in front again: a help window that it opened must be closed
  // before "c" is typed. The cursor then stands in column 10 + 3 = 13, which shows that F1 did not
  // move it.
  ASSERT_TRUE(app.open_entry());
  app.type("ab");
  ASSERT_TRUE(app.shows("ab"));
  const std::vector<std::string> before = app.session().screen();
  app.keys({"F1"});
  after_f1(before);
  app.type("c");
  ASSERT_TRUE(app.shows("abc"));
  EXPECT_TRUE(app.cursor_is(13, 5));
}

// F1 changes nothing on the screen.
void expect_f1_does_nothing(Talvedit& app) {
  // Looks again after a short while and not at once, so a help window that came late would be
  // noticed.
  press_f1_after_ab(app, [&](const std::vector<std::string>& before) { EXPECT_TRUE(app.settled_on(before)); });
}

// Without a help file in the current directory the one of the data directory is shown: from
// the build tree, the build's own beside the program.
TEST_F(TalveditTest, WithoutAHelpFileHereF1ShowsTheOneOfTheDataDirectory) {
  // Takes away the copy that SetUp() installed, before the program starts.
  std::remove((dir_ + "/talvhelp.hlp").c_str());
  Talvedit app(dir_);
  press_f1_after_ab(app, [&](const std::vector<std::string>& before) {
    ASSERT_TRUE(app.shows(kHelpReturn));
    EXPECT_EQ(tmuxtest::text_at(app.grid(), 1, 1, 16), " Typing a verse:");
    app.keys({"F1"});
    ASSERT_TRUE(app.session().wait_gone(kHelpReturn));
    EXPECT_TRUE(app.screen_is(before));
  });
}

// A help file that is no regular file is not read, and nothing waits on it: talvedit comes
// to its menu, and F1 in the editor does nothing, as without a help file.
enum class OddHelp { named_pipe, directory, socket, endless_device };

struct OddHelpCase {
  const char* name;
  OddHelp kind;
  friend void PrintTo(const OddHelpCase& c, std::ostream* os) { *os << c.name; }
};

class OddHelpFileTest : public TalveditTest, public ::testing::WithParamInterface<OddHelpCase> {
 protected:
  // The listening socket stays open until the test is over, so that the program meets a live one.
  // It is -1 for the other kinds, which leave nothing to close.
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
  }
  void make_help(OddHelp kind) {
    const std::string path = dir_ + "/talvhelp.hlp";
    // SetUp() has put a regular help file under this name, and none of the calls below can create
    // its object where a file already exists.
    std::remove(path.c_str());
    switch (kind) {
      // Opening a named pipe for reading waits until somebody opens it for writing, and here
      // nobody does. A plain open would keep the program from ever reaching its menu.
      case OddHelp::named_pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case OddHelp::directory: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
      case OddHelp::socket: {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, so that the terminating NUL fits too; the strcpy() below relies on it.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(socket_, 1), 0);
        break;
      }
      // /dev/zero has no end, so reading it as a file up to its end would never finish.
      case OddHelp::endless_device: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); break;
    }
  }
  int socket_ = -1;
};

TEST_P(OddHelpFileTest, TheMenuComesAndF1DoesNothing) {
  // An ASSERT inside make_help() returns from that method only. This wrapper ends the test as
  // well, so the program is not started on a help file that was not made.
  ASSERT_NO_FATAL_FAILURE(make_help(GetParam().kind));
  Talvedit app(dir_);
  expect_f1_does_nothing(app);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddHelpFileTest,
                         ::testing::Values(OddHelpCase{"NamedPipe", OddHelp::named_pipe},
                                           OddHelpCase{"Directory", OddHelp::directory},
                                           OddHelpCase{"Socket", OddHelp::socket},
                                           OddHelpCase{"LinkToDevZero", OddHelp::endless_device}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Saves that fail.

// What makes the save fail.
enum class Cause {
  full_device,       // the verse file is a link to /dev/full
  locked_directory,  // no verse file, in a directory the user may not write
  lock_held,         // another process holds the verse file's lock past the wait
  replaced,          // another file took the verse file's name after the browser opened it
  removed,           // the verse file was removed after the browser opened it
  full_file_system,  // the verse file is on a file system with no room left
};

// Where the verse typed goes when its save fails.
enum class Kept {
  rescue_file,
  verse_file,
  nowhere,  // the rescue file cannot be written either: the message says so, and why
};

struct Failing {
  const char* name;
  bool edit;  // rewrite record 0 in place; else append
  Cause cause;
  const char* reason;  // after "Can't write TALVO.TXT: "
  Kept kept;
  friend void PrintTo(const Failing& c, std::ostream* os) { *os << c.name; }
};

class SaveFailureTest : public TalveditTest, public ::testing::WithParamInterface<Failing> {
 protected:
  void TearDown() override {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    if (!mounted_.empty()) std::system(("umount -l " + tmuxtest::shell_quote(mounted_)).c_str());
    // Writable again, so that a user who is not root can remove what is in it.
    if (!locked_.empty()) ::chmod(locked_.c_str(), 0755);
  }
  // Locks the verse file as another session's write would, until the test ends.
  void hold_lock() {
    lock_fd_ = ::open(verse_path().c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(lock_fd_, F_OFD_SETLK, &lock), 0);
  }
  // A file system of two pages at `dir`: `records` fill the first, a file of its own the
  // rest, so that the next record added needs a page it does not have. False when it cannot
  // be mounted (it takes root).
  bool full_file_system(const std::string& dir, const std::string& records) {
    if (::geteuid() != 0 || ::mkdir(dir.c_str(), 0755) != 0) return false;
    const std::string mount = "mount -t tmpfs -o size=8k tmpfs " + tmuxtest::shell_quote(dir) + " 2>/dev/null";
    if (std::system(mount.c_str()) != 0) return false;
    mounted_ = dir;
    write_file(dir + "/TALVO.TXT", records);
    const std::string fill = "dd if=/dev/zero of=" + tmuxtest::shell_quote(dir + "/filler") + " bs=4096 2>/dev/null";
    std::system(fill.c_str());
    install_help_file(dir);
    return true;
  }
  int lock_fd_ = -1;
  std::string mounted_;
  std::string locked_;  // the folder made unwritable, when one is
};

// A save that fails says why, keeps the verse typed (in the rescue file of the state folder,
// or, for a rewrite of a file another program wrote anew, at the end of the new file) and
// says where; the verse file is left as the failure found it.
TEST_P(SaveFailureTest, TheUserIsToldWhyAndWhereTheVerseIsKept) {
  const Failing& f = GetParam();
  std::string run_dir = dir_;
  std::string subdir;
  const std::string records = numbered_file(f.cause == Cause::full_file_system ? 12 : 3);
  const std::string newer = numbered_file(5);
  if (f.cause == Cause::full_device) {
    ASSERT_EQ(::symlink("/dev/full", verse_path().c_str()), 0);
  } else if (f.cause == Cause::locked_directory) {
    subdir = "locked";
    run_dir = dir_ + "/" + subdir;
    ASSERT_EQ(::mkdir(run_dir.c_str(), 0755), 0);
    install_help_file(run_dir);
    ::chmod(run_dir.c_str(), 0555);
    locked_ = run_dir;
    // Run by root, the program runs as nobody, who may not write the test's folder, so that
    // the state folder cannot be made there. Run by another user, it runs as that user, who
    // meets a state folder of theirs that they may not write.
    if (::geteuid() != 0) {
      ASSERT_EQ(::mkdir((dir_ + "/state").c_str(), 0555), 0);
    }
  } else if (f.cause == Cause::full_file_system) {
    subdir = "full";
    run_dir = dir_ + "/" + subdir;
    if (!full_file_system(run_dir, records)) GTEST_SKIP() << "needs to mount a small file system (root)";
  } else {
    write_file(verse_path(), records);
  }
  Talvedit app(dir_, f.cause == Cause::locked_directory ? User::other : User::self, subdir);
  ASSERT_TRUE(app.shows(kMenuPrompt));
  if (f.edit) {
    app.keys({"e"});
    ASSERT_TRUE(app.shows(kBrowserPrompt));
    if (f.cause == Cause::replaced) {
      write_file(verse_path() + ".new", newer);
      ASSERT_EQ(::rename((verse_path() + ".new").c_str(), verse_path().c_str()), 0);
    }
    if (f.cause == Cause::removed) {
      ASSERT_EQ(::unlink(verse_path().c_str()), 0);
    }
    app.keys({"e"});
  } else {
    app.keys({"a"});
  }
  ASSERT_TRUE(app.shows(kEntryHeader));
  if (f.cause == Cause::lock_held) {
    ASSERT_NO_FATAL_FAILURE(hold_lock());
  }
  app.type("lost words");
  ASSERT_TRUE(app.finish_entry("Lost", "y"));
  if (f.cause == Cause::lock_held) {
    // The Y is on the screen while the save waits for the lock.
    ASSERT_TRUE(app.shows(std::string(kSavePrompt) + "y"));
    EXPECT_EQ(app.row(16).find(kCannotWrite), std::string::npos) << "the save waits for the lock";
  }
  const std::string told = std::string(kCannotWrite) + ": " + f.reason;
  ASSERT_TRUE(app.shows(told));
  EXPECT_TRUE(app.row_is(16, std::string(9, ' ') + told)) << app.row(16);
  EXPECT_EQ(tmuxtest::pc_foreground(cell_at(app.grid(), 9, 16)), 12);
  const std::string rescue = dir_ + "/state/talvorine/rescued-verses.TXT";
  // The line that says where, broken at blanks (and a path too long for a line where the
  // line ends): read without its blanks.
  const auto without_blanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::string where;
  for (int row = 17; row < 21; ++row) where += without_blanks(app.row(row));
  const std::string said = f.kept == Kept::rescue_file ? "Your verse is kept in " + rescue
                           : f.kept == Kept::verse_file ? "Yours is added at the end of TALVO.TXT instead"
                                                        : "Your verse could not be kept in " + rescue + ": " + f.reason;
  EXPECT_EQ(where, without_blanks(said));
  EXPECT_FALSE(app.session().wait_for(kBackPrompt, 300)) << "the message waits for a key";
  app.keys({"F3"});  // a key of two codes is taken whole
  ASSERT_TRUE(app.shows(kBackPrompt));
  app.keys({"y"});
  EXPECT_TRUE(app.shows(kMenuPrompt)) << "F3's scan code did not answer the Back prompt";

  if (f.kept != Kept::nowhere) {
    const std::string kept = f.kept == Kept::rescue_file ? read_file(rescue) : verses().substr(newer.size());
    ASSERT_EQ(kept.size(), kRecord) << "the verse typed, kept whole";
    EXPECT_EQ(kept.substr(0, 10), "lost words");
  }
  struct stat st {};
  switch (f.cause) {
    case Cause::full_device:
      ASSERT_EQ(::lstat(verse_path().c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      break;
    case Cause::locked_directory: EXPECT_NE(::lstat((run_dir + "/TALVO.TXT").c_str(), &st), 0); break;
    case Cause::lock_held: EXPECT_EQ(verses(), records); break;
    case Cause::replaced: EXPECT_EQ(verses().substr(0, newer.size()), newer); break;
    case Cause::removed: EXPECT_NE(::lstat(verse_path().c_str(), &st), 0) << "no verse file made anew"; break;
    case Cause::full_file_system: EXPECT_EQ(read_file(run_dir + "/TALVO.TXT"), records); break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveFailureTest,
    ::testing::Values(
        Failing{"AppendToAFullDevice", false, Cause::full_device, "it is not a regular file", Kept::rescue_file},
        // The user (nobody, or the user running the tests) may not write the state folder.
        Failing{"AppendInALockedDirectory", false, Cause::locked_directory, "permission denied", Kept::nowhere},
        Failing{"AppendWhileAnotherHoldsTheLock", false, Cause::lock_held,
                "another program has held the file locked for 2 s", Kept::rescue_file},
        Failing{"RewriteWhileAnotherHoldsTheLock", true, Cause::lock_held,
                "another program has held the file locked for 2 s", Kept::rescue_file},
        Failing{"RewriteOfAReplacedFile", true, Cause::replaced, "the file was replaced by another program",
                Kept::verse_file},
        Failing{"RewriteOfARemovedFile", true, Cause::removed, "the file was removed by another program",
                Kept::rescue_file},
        Failing{"AppendOnAFullFileSystem", false, Cause::full_file_system, "no space left on the device",
                Kept::rescue_file}),
    [](const auto& info) { return std::string(info.param.name); });

// A write past the file-size limit (ulimit -f) fails like any other write: the user is told
// why, the verse typed is kept in the rescue file, the file keeps its records, and the
// program goes on; a rewrite within the limit still lands.
TEST_F(TalveditTest, AnAddPastTheFileSizeLimitIsToldAndTheProgramGoesOn) {
  const std::string before = numbered_file(16);  // 5120 bytes, the limit
  write_file(verse_path(), before);
  Talvedit app(dir_, User::self, "", "prlimit --fsize=" + std::to_string(before.size()));
  ASSERT_TRUE(app.open_entry());
  app.type("one too many");
  ASSERT_TRUE(app.finish_entry("Over", "y"));
  ASSERT_TRUE(app.shows(std::string(kCannotWrite) + ": the file size limit was reached"));
  ASSERT_TRUE(app.shows("Your verse is kept in"));
  EXPECT_EQ(verses(), before);
  EXPECT_EQ(read_file(dir_ + "/state/talvorine/rescued-verses.TXT").substr(0, 12), "one too many");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kBackPrompt));
  app.keys({"y"});
  ASSERT_TRUE(app.open_browser());
  app.keys({"e"});
  ASSERT_TRUE(app.shows(kEntryHeader));
  app.type("Fresh");
  ASSERT_TRUE(app.finish_entry("Within", "y"));
  ASSERT_TRUE(app.shows(kBackPrompt));
  const std::string after = verses();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(text_line_of(record_at(after, 0), 0).substr(0, 5), "Fresh");
  EXPECT_EQ(answer_of(record_at(after, 0)), "Within");
  EXPECT_EQ(after.substr(kRecord), before.substr(kRecord));
  app.keys({"n"});
  EXPECT_TRUE(app.shows(kBanner));
  EXPECT_EQ(app.exit_status(), 0);
}

}  // namespace
