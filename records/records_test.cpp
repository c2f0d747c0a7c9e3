// SPDX-License-Identifier: MIT
// The record program's menu cycle on the scripted PC, over a verse file in a directory of
// its own: what the browser shows and where its keys lead, and the bytes that a save, an
// add and a delete leave in the file. Positions count from 0: screen column, screen row.

#include "records/records.h"
#include "records/records_internal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/scripted.h"
#include "files/files.h"
#include "pc/pc.h"
#include "pc/scan_codes.h"
#include "pc/scripted.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/verse_fixture.h"
#include "tests/records/talvedit_session.h"

namespace {

using tmuxtest::numbered_answer;
using tmuxtest::numbered_file;
using tmuxtest::numbered_record;
using tmuxtest::record;
using Keys = std::vector<pc::Keystroke>;

using recordtest::kAnswerRow;
using recordtest::kBackPrompt;
using recordtest::kBrowserPrompt;
using recordtest::kCannotWrite;
using recordtest::kHeaderRow;
using recordtest::kSavePrompt;
using recordtest::kTextColumn;
using recordtest::kTextRow;

constexpr std::size_t kRecord = 320;
constexpr int kNoteRow = 17;  // the browser's prompts and notes
// What another session writes over a record meanwhile.
const std::string kTheirs = record({"Written by another session"}, "Theirs");

Keys typed(std::string_view text) {
  Keys keys;
  for (const char c : text) keys.push_back(pc::Keystroke{static_cast<std::uint8_t>(c), 0});
  return keys;
}
Keys extended(std::uint8_t scan) { return {pc::Keystroke{0, scan}}; }
const Keys kEnter = {pc::Keystroke{13, pc::scan::kEnter}};
const Keys kEsc = {pc::kEscKey};
const Keys kBackspace = {pc::Keystroke{8, pc::scan::kBackspace}};
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Keys times(const Keys& keys, int n) {
  Keys all;
  for (int i = 0; i < n; ++i) all = all + keys;
  return all;
}

std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string screen_text() {
  std::string rows;
  for (int y = 0; y < 25; ++y) rows += pc::scripted::row_text(y) + "\n";
  return rows;
}

// The record window or the entry window shows the five lines of record `r`.
void expect_window_text(const std::string& r) {
  for (int line = 0; line < 5; ++line)
    EXPECT_EQ(pc::scripted::text_at(kTextColumn, kTextRow + line, 60), r.substr(60 * line, 60)) << "line " << line;
}

// The answer of record `r`, up to its NUL.
std::string answer_in(const std::string& r) { return r.substr(300).c_str(); }

// The browser shows record `k`, `r`: its number with nothing after it, its five lines in the
// window and `answer` on the answer line, with nothing left of a longer answer.
void expect_browser_on(int k, const std::string& r, const std::string& answer) {
  SCOPED_TRACE("record " + std::to_string(k));
  EXPECT_EQ(pc::scripted::text_at(9, kHeaderRow, 21), padded("RECORD #: " + std::to_string(k), 21));
  expect_window_text(r);
  EXPECT_EQ(pc::scripted::text_at(9, kAnswerRow, 8 + 19 + 8), padded("Answer: " + answer, 35));
  EXPECT_EQ(pc::scripted::text_at(9, 15, static_cast<int>(std::strlen(kBrowserPrompt))), kBrowserPrompt);
}

void expect_note_line(const std::string& text) { EXPECT_EQ(pc::scripted::text_at(9, kNoteRow, 62), padded(text, 62)); }

// The cursor where the browser keeps it while it waits for a key, after its prompt.
void expect_cursor_after_prompt() {
  int x = -1;
  int y = -1;
  pc::cursor_position(x, y);
  EXPECT_EQ(x, 44);
  EXPECT_EQ(y, 15);
}

void expect_back_prompt() { EXPECT_EQ(pc::scripted::text_at(19, 10, 33), kBackPrompt) << screen_text(); }

// The keys of one step of a cycle, typed once the program waits for a key with none left,
// after `look` has seen the screen as it stands then.
struct Step {
  Keys keys;
  std::function<void()> look = nullptr;
};

using Steps = std::vector<Step>;

Steps operator+(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RecordsTest : public testing::Test {
 protected:
  void SetUp() override {
    console::scripted::install();
    records::session() = records::Session{};
    std::filesystem::current_path(scratchtest::make_dir("records"));
    // A failed save keeps the verse typed in the state folder: one of the test's own.
    state_dir_ = scratchtest::make_dir("records-state");
    ::setenv("XDG_STATE_HOME", state_dir_.c_str(), 1);
  }
  void TearDown() override {
    pc::scripted::set_key_source(nullptr);
    std::filesystem::current_path(start_dir_);
    ::unsetenv("XDG_STATE_HOME");
  }
  // The rescue file of a failed save, in the test's state folder.
  std::string rescued() const { return read((state_dir_ + "/talvorine/rescued-verses.TXT").c_str()); }

  static void write_verses(const std::string& bytes) { std::ofstream("TALVO.TXT", std::ios::binary) << bytes; }
  // As another session writes: record k over in place, or a new file renamed over the old.
  static void write_record_in_place(int k, const std::string& bytes) {
    std::fstream file("TALVO.TXT", std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(k) * static_cast<std::streamoff>(kRecord));
    file << bytes;
  }
  static void replace_verses(const std::string& bytes) {
    std::ofstream("TALVO.TXT.new", std::ios::binary) << bytes;
    std::filesystem::rename("TALVO.TXT.new", "TALVO.TXT");
  }
  static std::string read(const char* name) { return files::read_file(name).value_or(""); }
  static std::string verses_file() { return read("TALVO.TXT"); }
  static std::vector<std::string> names_here() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The descriptors the test process holds open.
  static std::ptrdiff_t open_descriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  }

  // Runs one menu cycle on `steps`, which must give it every key it reads and no more, and
  // leave no file open; true when it ended going back to the menu.
  static bool cycle(const Steps& steps) {
    const std::ptrdiff_t open_before = open_descriptors();
    std::size_t next = 0;
    std::deque<pc::Keystroke> pending;
    pc::scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
      while (pending.empty()) {
        if (next == steps.size()) return std::nullopt;
        if (steps[next].look) steps[next].look();
        pending.assign(steps[next].keys.begin(), steps[next].keys.end());
        ++next;
      }
      const pc::Keystroke k = pending.front();
      pending.pop_front();
      return k;
    });
    bool back = false;
    try {
      back = records::menu_cycle();
    } catch (const pc::scripted::OutOfKeys&) {
      ADD_FAILURE() << "the program waits for a key after the last step, on\n" << screen_text();
    }
    pc::scripted::set_key_source(nullptr);
    EXPECT_EQ(next, steps.size()) << "steps left when the cycle ended, on\n" << screen_text();
    EXPECT_TRUE(pending.empty()) << "keys left unread";
    EXPECT_EQ(open_descriptors(), open_before) << "a file left open by the cycle";
    return back;
  }

  // A cycle into the browser (E), through `in_browser` and back out (Q, then N at the Back
  // prompt, which ends the cycle without going back to the menu).
  static void browse(const Steps& in_browser) {
    const Steps out = {{typed("q")}, {typed("n"), expect_back_prompt}};
    EXPECT_FALSE(cycle(Steps{{typed("e")}} + in_browser + out));
  }

  const std::filesystem::path start_dir_ = std::filesystem::current_path();
  std::string state_dir_;
};

// ---------------------------------------------------------------------------------------
// Paging.

struct Move {
  const char* name;
  Keys key;
  int record;  // the record on show after the key
};

// Every paging key, a step at a time, stopping at both ends; a trailing piece shorter than
// a record is never shown; keys of no meaning to the browser, among them letters that are
// the scan codes of paging keys and keys whose scan codes are browser letters, do nothing.
TEST_F(RecordsTest, EveryPagingKeyMovesOneRecordOrToAnEndAndStopsThere) {
  constexpr int kCount = 12;
  write_verses(numbered_file(kCount) + std::string(100, 'J'));
  const Move moves[] = {
      {"P at the first", typed("P"), 0},
      {"Up at the first", extended(pc::scan::kUp), 0},
      {"PgUp at the first", extended(pc::scan::kPgUp), 0},
      {"Left at the first", extended(pc::scan::kLeft), 0},
      {"N", typed("N"), 1},
      {"n", typed("n"), 2},
      {"PgDn", extended(pc::scan::kPgDn), 3},
      {"Down", extended(pc::scan::kDown), 4},
      {"Right", extended(pc::scan::kRight), 5},
      {"p", typed("p"), 4},
      {"PgUp", extended(pc::scan::kPgUp), 3},
      {"Up", extended(pc::scan::kUp), 2},
      {"Left", extended(pc::scan::kLeft), 1},
      {"H, Up's scan code as a letter", typed("H"), 1},
      {"M, Right's scan code as a letter", typed("M"), 1},
      {"x", typed("x"), 1},
      {"F10, whose scan code is D", extended(pc::scan::kF1 + 9), 1},
      {"keypad +, whose scan code is N", extended(pc::scan::kPadPlus), 1},
      {"O, End's scan code as a letter", typed("O"), 1},
      {"End", extended(pc::scan::kEnd), kCount - 1},
      {"N at the last", typed("N"), kCount - 1},
      {"Down at the last", extended(pc::scan::kDown), kCount - 1},
      {"PgDn at the last", extended(pc::scan::kPgDn), kCount - 1},
      {"Right at the last", extended(pc::scan::kRight), kCount - 1},
      {"P from two digits to two", typed("P"), kCount - 2},
      {"Home from two digits to one", extended(pc::scan::kHome), 0},
      {"Home at the first", extended(pc::scan::kHome), 0},
      {"End again", extended(pc::scan::kEnd), kCount - 1},
  };
  Steps steps;
  const char* after = "E at the menu";
  int shown = 0;
  for (const Move& move : moves) {
    steps.push_back({move.key, [=] {
                       SCOPED_TRACE(after);
                       expect_browser_on(shown, numbered_record(shown), numbered_answer(shown));
                       expect_note_line("");
                     }});
    after = move.name;
    shown = move.record;
  }
  steps.push_back({{}, [=] {
                     SCOPED_TRACE(after);
                     expect_browser_on(shown, numbered_record(shown), numbered_answer(shown));
                   }});
  browse(steps);
  EXPECT_EQ(pc::scripted::bells(), 0);
  EXPECT_EQ(verses_file(), numbered_file(kCount) + std::string(100, 'J'));
}

// Records at the edges of what a record holds, each shown as it is: every byte of its lines
// as the code page shows it, its answer up to the NUL or to 19 characters, the characters
// the console would act on as blanks, a printf directive as text.
TEST_F(RecordsTest, EachRecordShowsItsLinesAndItsAnswerAsTheyAre) {
  const struct {
    std::string record;
    std::string answer;  // as the answer line shows it
  } shown[] = {
      {record({std::string(60, 'W'), "", "", "", std::string(59, ' ') + "e"}, "ABCDEFGHIJKLMNOPQRS"),
       "ABCDEFGHIJKLMNOPQRS"},
      {record({"No NUL in the answer"}, std::string(20, 'Z')), std::string(19, 'Z')},
      // An empty answer after the longest: its line erases all 19 characters.
      {record({}, ""), ""},
      {record({"\xb0\xb1\xb2\xdb", std::string("\0\0\xff", 3), "\xe9t\xe9"}, "caf\x82"), "caf\x82"},
      {record({"Control bytes"}, "\n\r\a\bA"), "    A"},
      {record({"%d%s%n"}, "100% %s"), "100% %s"},
  };
  std::string bytes;
  for (const auto& s : shown) bytes += s.record;
  write_verses(bytes);
  Steps steps;
  for (int k = 0; k < static_cast<int>(std::size(shown)); ++k)
    steps.push_back({typed("n"), [&, k] { expect_browser_on(k, shown[k].record, shown[k].answer); }});
  // Back up the file: each answer erases what a longer one below it left.
  for (int k = static_cast<int>(std::size(shown)) - 2; k >= 0; --k)
    steps.push_back({typed("p"), [&, k] { expect_browser_on(k + 1, shown[k + 1].record, shown[k + 1].answer); }});
  steps.push_back({{}, [&] { expect_browser_on(0, shown[0].record, shown[0].answer); }});
  browse(steps);
  EXPECT_EQ(verses_file(), bytes);
}

// ---------------------------------------------------------------------------------------
// G and F.

struct GoTo {
  const char* name;
  std::string typed;
  int record;  // on show afterwards, from record 2
  int bells;
  friend void PrintTo(const GoTo& g, std::ostream* os) { *os << g.name; }
};

class GoToTest : public RecordsTest, public testing::WithParamInterface<GoTo> {};

// G on a file of five records, from record 2: the typed number is shown, anything else rings
// the bell and leaves record 2 on show; the prompt stands on the browser's line until Enter.
TEST_P(GoToTest, ShowsTheRecordOfTheTypedNumberOrRingsTheBell) {
  const GoTo& g = GetParam();
  write_verses(numbered_file(5));
  browse({{typed("nn")},
          {typed("g")},
          {typed(g.typed) + kEnter,
           [] {
             expect_note_line("Go to record #: ");
             EXPECT_EQ(pc::scripted::attr_at(9, kNoteRow), 0x0A);
           }},
          {{}, [&] {
             expect_browser_on(g.record, numbered_record(g.record), numbered_answer(g.record));
             expect_note_line("");
             expect_cursor_after_prompt();
             EXPECT_EQ(pc::scripted::bells(), g.bells);
           }}});
}

INSTANTIATE_TEST_SUITE_P(Typed, GoToTest,
                         testing::Values(GoTo{"First", "0", 0, 0}, GoTo{"Next", "3", 3, 0}, GoTo{"Last", "4", 4, 0},
                                         GoTo{"LeadingZeros", "0004", 4, 0}, GoTo{"OnShow", "2", 2, 0},
                                         GoTo{"EnterAlone", "", 2, 0}, GoTo{"PastTheLast", "5", 2, 1},
                                         GoTo{"Negative", "-1", 2, 1}, GoTo{"Plus", "+3", 2, 1},
                                         GoTo{"LeadingBlank", " 3", 2, 1}, GoTo{"TrailingLetter", "3x", 2, 1},
                                         GoTo{"PastTheLargestInt", "2147483648", 2, 1},
                                         // The eleventh digit does not fit the line: a bell for it, and it is not read.
                                         GoTo{"ElevenDigits", "00000000013", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// F looks for a text in the lines and the answers in either case, from the record after the
// one on show, round past the end to record 0 (which a note says until the next key); Enter
// alone looks for the last text again, also one that was not found.
TEST_F(RecordsTest, FindGoesToTheNextRecordHoldingTheTextAndRoundPastTheEnd) {
  const std::string records[] = {record({"Tide in", "Tide out"}, "Tides"),
                                 record({"", "", "the LIGHTHOUSE keeper"}, "Keeper"),
                                 record({"Nothing here"}, "Lighthouse"), record({"Nor here"}, "None"),
                                 record({"", "", "", "", std::string(50, ' ') + "lighthouse"}, "Last")};
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  write_verses(bytes);
  const std::string went_round = "Went round past the end of the file to record 0";
  const auto on = [&](int k, const std::string& note, int bells) {
    return [&, k, note, bells] {
      expect_browser_on(k, records[k], answer_in(records[k]));
      expect_note_line(note);
      if (!note.empty()) {
        EXPECT_EQ(pc::scripted::attr_at(9, kNoteRow), 0x0C);
      }
      EXPECT_EQ(pc::scripted::bells(), bells);
    };
  };
  browse({{typed("f")},
          {typed("lighthouse") + kEnter, [] { expect_note_line("Find: "); }},
          {typed("f") + kEnter, on(1, "", 0)},
          {typed("f") + kEnter, on(2, "", 0)},
          {typed("f") + kEnter, on(4, "", 0)},
          {typed("n"), on(1, went_round, 0)},
          {typed("f") + typed("tide") + kEnter, on(2, "", 0)},
          {typed("f") + typed("TIDE") + kEnter, on(0, went_round, 0)},
          {typed("f") + typed("nowhere") + kEnter, on(0, went_round, 0)},
          {typed("f") + kEnter, on(0, "", 1)},
          {{}, on(0, "", 2)}});
  EXPECT_EQ(verses_file(), bytes);
}

// ---------------------------------------------------------------------------------------
// D.

// What another session does to the verse file while the delete question is up.
enum class Meanwhile { nothing, rewrites_the_record, replaces_the_file };

struct Delete {
  const char* name;
  int records;  // in the file
  int piece;    // bytes of a trailing piece after them
  int on_show;  // the record D is typed on
  Keys answer;  // to "Delete this record? (Y/N) "
  bool deleted;
  int shown_after;  // the record on show afterwards; -1: the browser ends, no record left
  Meanwhile meanwhile = Meanwhile::nothing;
  friend void PrintTo(const Delete& d, std::ostream* os) { *os << d.name; }
};

class DeleteTest : public RecordsTest, public testing::WithParamInterface<Delete> {};

// D asks, and Y (in either case) writes the file anew without exactly the record on show,
// a trailing piece kept; the record that took its place is shown, the one before it after
// the last, and with no record left the browser ends. Any other answer, a key of two codes
// too, changes nothing and is read whole. When another session rewrote the record or
// replaced the file meanwhile, nothing is deleted, a note says so and the browser shows
// the file as it is now.
TEST_P(DeleteTest, YDeletesExactlyTheRecordOnShow) {
  const Delete& d = GetParam();
  const std::string before = numbered_file(d.records) + std::string(static_cast<std::size_t>(d.piece), 'J');
  write_verses(before);
  std::string expected = before;
  std::string note;
  switch (d.meanwhile) {
    case Meanwhile::nothing:
      if (d.deleted) {
        expected.erase(static_cast<std::size_t>(d.on_show) * kRecord, kRecord);
        note = "Record deleted";
      }
      break;
    case Meanwhile::rewrites_the_record:
      expected.replace(static_cast<std::size_t>(d.on_show) * kRecord, kRecord, kTheirs);
      note = "Not deleted: another session changed the file meanwhile";
      break;
    case Meanwhile::replaces_the_file:
      expected = record({"A file made anew"}, "New 0") + record({"Its second record"}, "New 1");
      note = "Not deleted: another session changed the file meanwhile";
      break;
  }
  const Step ask = {d.answer, [&] {
                      expect_note_line("Delete this record? (Y/N) ");
                      EXPECT_EQ(pc::scripted::attr_at(9, kNoteRow), 0x0C);
                      if (d.meanwhile == Meanwhile::rewrites_the_record) write_record_in_place(d.on_show, kTheirs);
                      if (d.meanwhile == Meanwhile::replaces_the_file) replace_verses(expected);
                    }};
  const Steps to_record = {{typed(std::string(static_cast<std::size_t>(d.on_show), 'n'))}, {typed("d")}};
  if (d.shown_after < 0) {
    EXPECT_FALSE(cycle(Steps{{typed("e")}} + to_record + Steps{ask} + Steps{{typed("n"), expect_back_prompt}}));
  } else {
    const std::string shown = expected.substr(static_cast<std::size_t>(d.shown_after) * kRecord, kRecord);
    browse(to_record + Steps{ask} + Steps{{{}, [&] {
                                             expect_browser_on(d.shown_after, shown, answer_in(shown));
                                             expect_note_line(note);
                                             expect_cursor_after_prompt();
                                           }}});
  }
  EXPECT_TRUE(verses_file() == expected) << "the file is not as expected";
  EXPECT_EQ(pc::scripted::bells(), 0);
  EXPECT_EQ(names_here(), std::vector<std::string>{"TALVO.TXT"}) << "no temporary file left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeleteTest,
    testing::Values(
        Delete{"TheFirst", 4, 0, 0, typed("y"), true, 0}, Delete{"AMiddleOne", 4, 0, 1, typed("Y"), true, 1},
        Delete{"TheLast", 4, 0, 3, typed("y"), true, 2}, Delete{"BeforeAPiece", 3, 100, 2, typed("y"), true, 1},
        Delete{"TheOnlyOne", 1, 0, 0, typed("y"), true, -1},
        Delete{"TheOnlyOneBeforeAPiece", 1, 100, 0, typed("y"), true, -1},
        Delete{"NotOnN", 4, 0, 1, typed("n"), false, 1}, Delete{"NotOnEnter", 4, 0, 1, kEnter, false, 1},
        Delete{"NotOnF10", 4, 0, 1, extended(pc::scan::kF1 + 9), false, 1},
        Delete{"NotWhenTheRecordWasRewrittenMeanwhile", 4, 0, 1, typed("y"), false, 1, Meanwhile::rewrites_the_record},
        // Record 3 was on show; the new file has two: the last of them is shown.
        Delete{"NotWhenTheFileWasReplacedMeanwhile", 4, 0, 3, typed("y"), false, 1, Meanwhile::replaces_the_file}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The entry screen.

// The editor's and the answer line's keys for a record of two typed lines and its answer.
Keys two_lines_and(std::string_view answer) {
  return typed("First line") + kEnter + typed("and the second") + kEsc + typed(answer) + kEnter;
}

// The record the entry screen makes of two_lines_and: its text, and its answer up to the NUL.
std::string two_lines_record_start(std::string_view answer) {
  return record({"First line", "and the second"}, std::string(answer)).substr(0, 300 + answer.size() + 1);
}

struct Add {
  const char* name;
  int bytes;  // the verse file's length before; -1: no verse file
  friend void PrintTo(const Add& a, std::ostream* os) { *os << a.name; }
};

class AddTest : public RecordsTest, public testing::WithParamInterface<Add> {};

// A lands the typed record whole on the last record boundary: the records before it stay
// byte for byte, a trailing piece goes to TALVO.TXT.partial first and a note says so, and a
// file is made when there was none. The answer line takes 19 characters and rings the bell
// for a 20th.
TEST_P(AddTest, TheTypedRecordLandsOnTheLastRecordBoundary) {
  const int bytes = GetParam().bytes;
  const std::string before = bytes < 0 ? "" : numbered_file(bytes / 320) + std::string(bytes % 320, 'J');
  if (bytes >= 0) write_verses(before);
  const std::size_t boundary = before.size() / kRecord * kRecord;
  const std::string piece = before.substr(boundary);
  Steps steps = {{typed("a")},
                 {two_lines_and("Nineteen characters!"),
                  [] {
                    EXPECT_EQ(pc::scripted::text_at(9, kHeaderRow, 28), "NEW RECORD   {ESC} to finish");
                    EXPECT_NE(pc::scripted::row_text(4).find("  TALVORINE ADD  "), std::string::npos);
                  }},
                 {typed("y"), [] { EXPECT_EQ(pc::scripted::text_at(9, 15, 19), kSavePrompt); }}};
  if (!piece.empty()) {
    steps.push_back({extended(pc::scan::kF1 + 2), [] {
                       EXPECT_EQ(pc::scripted::text_at(9, 16, 62),
                                 "Saved. The broken end of the file is kept in TALVO.TXT.partial");
                     }});
  }
  steps.push_back({typed("Y"), expect_back_prompt});
  EXPECT_TRUE(cycle(steps)) << "Y at the Back prompt goes back to the menu";

  const std::string after = verses_file();
  const std::string made = two_lines_record_start("Nineteen characters");
  ASSERT_EQ(after.size(), boundary + kRecord);
  EXPECT_TRUE(after.substr(0, boundary) == before.substr(0, boundary)) << "the records before it as they were";
  EXPECT_EQ(after.substr(boundary, made.size()), made);
  EXPECT_EQ(read("TALVO.TXT.partial"), piece);
  EXPECT_EQ(names_here().size(), piece.empty() ? 1u : 2u) << "no other file beside it";
  EXPECT_EQ(pc::scripted::bells(), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, AddTest,
                         testing::Values(Add{"NoFile", -1}, Add{"Empty", 0}, Add{"TwoRecords", 640},
                                         Add{"TwoRecordsAndAPiece", 740}, Add{"OneByteShortOfARecord", 319}),
                         [](const auto& info) { return std::string(info.param.name); });

// An add that cannot be written (TALVO.TXT is a folder) says so and why under the save
// prompt in light red, keeps the verse typed in the rescue file and says where, and waits
// for a key; a key of two codes is taken whole, so that its scan code does not answer the
// Back question.
TEST_F(RecordsTest, AnAddThatCannotBeWrittenIsToldUntilAKeyTakenWhole) {
  std::filesystem::create_directory("TALVO.TXT");
  const std::string rescue = state_dir_ + "/talvorine/rescued-verses.TXT";
  EXPECT_TRUE(cycle({{typed("a")},
                     {two_lines_and("Lost")},
                     {typed("y")},
                     {extended(pc::scan::kF1 + 2),
                      [&] {
                        const std::string reason = std::string(kCannotWrite) + ": it is a folder";
                        EXPECT_EQ(pc::scripted::text_at(9, 16, 71), padded(reason, 71));
                        EXPECT_EQ(pc::scripted::attr_at(9, 16), 0x0C);
                        // Broken at blanks, and a path too long for a line where the line ends.
                        std::string where;
                        for (int row = 17; row < 21; ++row) where += pc::scripted::text_at(9, row, 71);
                        std::erase(where, ' ');
                        std::string told = "Your verse is kept in " + rescue;
                        std::erase(told, ' ');
                        EXPECT_EQ(where, told);
                      }},
                     {typed("y"), expect_back_prompt}}));
  EXPECT_TRUE(std::filesystem::is_empty("TALVO.TXT"));
  EXPECT_EQ(names_here(), std::vector<std::string>{"TALVO.TXT"});
  const std::string kept = rescued();
  ASSERT_EQ(kept.size(), kRecord);
  EXPECT_EQ(kept.substr(300, 5), std::string("Lost\0", 5));
  struct stat st {};
  ASSERT_EQ(::stat(rescue.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the rescue file is the user's alone";
}

struct Edit {
  const char* name;
  bool changed_meanwhile;  // another session writes record 2 anew while the entry screen is up
  friend void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }
};

class EditTest : public RecordsTest, public testing::WithParamInterface<Edit> {};

// E in the browser edits the record on show: the save writes exactly its 320 bytes over it,
// the answer field keeping after the new answer's NUL what the record held there; when the
// record was written anew meanwhile, that one stays and the edit is appended, as a note says.
TEST_P(EditTest, TheSaveRewritesTheRecordOnShowOrAppendsWhenItChangedMeanwhile) {
  const std::string before = numbered_file(5);
  write_verses(before);
  std::string edited = numbered_record(2);
  edited.replace(0, 3, "XYZ");
  edited.replace(300, 4, std::string("New\0", 4));
  std::string expected = before;
  if (GetParam().changed_meanwhile) {
    expected.replace(2 * kRecord, kRecord, kTheirs);
    expected += edited;
  } else {
    expected.replace(2 * kRecord, kRecord, edited);
  }
  Steps steps = {{typed("e")},
                 {typed("nn")},
                 {typed("e")},
                 {typed("XYZ") + kEsc + times(kBackspace, 9) + typed("New") + kEnter,
                  [] {
                    EXPECT_EQ(pc::scripted::text_at(9, kHeaderRow, 29), "RECORD #: 2   {ESC} to finish");
                    expect_window_text(numbered_record(2));
                  }},
                 {typed("y"), [&] {
                    EXPECT_EQ(pc::scripted::text_at(9, 15, 19), kSavePrompt);
                    if (GetParam().changed_meanwhile) write_record_in_place(2, kTheirs);
                  }}};
  if (GetParam().changed_meanwhile) {
    steps.push_back({typed("x"), [] {
                       EXPECT_EQ(pc::scripted::text_at(9, 16, 57),
                                 "Record 2 was changed meanwhile: yours is added at the end");
                     }});
  }
  steps.push_back({typed("n"), expect_back_prompt});
  EXPECT_FALSE(cycle(steps));
  EXPECT_TRUE(verses_file() == expected) << "the file is not as expected";
}

INSTANTIATE_TEST_SUITE_P(Saves, EditTest, testing::Values(Edit{"InPlace", false}, Edit{"ChangedMeanwhile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// In edit mode the answer line starts with the record's answer, over the bar with the cursor
// after it: Enter keeps it, Backspace and typing edit it as on any line, and what the line
// shows is saved, the answer field's bytes after its NUL as they were. In add mode the line
// starts empty.
TEST_F(RecordsTest, TheAnswerLineOfAnEditStartsWithTheRecordsAnswer) {
  const struct {
    const char* name;
    Keys keys;           // at the answer line, Enter included
    std::string answer;  // the field's first bytes afterwards
    int bells;
  } cases[] = {
      {"Enter keeps it", kEnter, std::string("Answer 02\0", 10), 0},
      {"three Backspaces and a word", times(kBackspace, 3) + typed("XYZ") + kEnter, std::string("AnswerXYZ\0", 10), 0},
      {"typing after it, to the end", typed("ABCDEFGHIJK") + kEnter, "Answer 02ABCDEFGHIJ" + std::string(1, '\0'), 1},
      {"all erased", times(kBackspace, 12) + kEnter, std::string("\0nswer 02\0", 10), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console::scripted::install();
    const std::string before = numbered_file(3);
    write_verses(before);
    std::string expected = before;
    expected.replace(2 * kRecord + 300, c.answer.size(), c.answer);
    // Each step's look sees the screen its keys are typed on.
    const Steps steps = {{typed("e")},
                         {typed("nn")},
                         {typed("e")},
                         {kEsc},
                         {c.keys,
                          [] {
                            EXPECT_EQ(pc::scripted::text_at(23, 13, 20), "Answer 02" + std::string(11, '\xB2'));
                            int column = 0, row = 0;
                            pc::cursor_position(column, row);
                            EXPECT_EQ(column, 32);
                            EXPECT_EQ(row, 13);
                          }},
                         {typed("y"), [] { EXPECT_EQ(pc::scripted::text_at(9, 15, 19), kSavePrompt); }},
                         {typed("n"), expect_back_prompt}};
    EXPECT_FALSE(cycle(steps));
    EXPECT_TRUE(verses_file() == expected) << "the file is not as expected";
    EXPECT_EQ(pc::scripted::bells(), c.bells);
  }
}

struct SaveKey {
  const char* name;
  Keys to_entry;  // from the menu to the entry screen
  Keys answer;    // to the save prompt
  friend void PrintTo(const SaveKey& k, std::ostream* os) { *os << k.name; }
};

class SaveKeyTest : public RecordsTest, public testing::WithParamInterface<SaveKey> {};

// The save prompt reads one code of a key: a key without a character gives 0 there, which
// is no Y, so nothing is saved, and its scan code is the next code read, the answer to the
// Back question (no Y either), so the cycle ends without another key.
TEST_P(SaveKeyTest, AKeyOfTwoCodesSavesNothingAndItsScanCodeAnswersTheBackQuestion) {
  const std::string before = numbered_file(2);
  write_verses(before);
  EXPECT_FALSE(cycle({{GetParam().to_entry},
                      {kEsc + kEnter},
                      {GetParam().answer, [] { EXPECT_EQ(pc::scripted::text_at(9, 15, 19), kSavePrompt); }}}));
  expect_back_prompt();
  EXPECT_TRUE(verses_file() == before) << "the file is not as it was";
  EXPECT_EQ(names_here(), std::vector<std::string>{"TALVO.TXT"});
}

INSTANTIATE_TEST_SUITE_P(Keys, SaveKeyTest,
                         testing::Values(SaveKey{"AddF3", typed("a"), extended(pc::scan::kF1 + 2)},
                                         SaveKey{"EditDown", typed("ee"), extended(pc::scan::kDown)}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The menu.

struct Length {
  const char* name;
  int bytes;  // of the verse file
  friend void PrintTo(const Length& l, std::ostream* os) { *os << l.name; }
};

class MenuTest : public RecordsTest, public testing::WithParamInterface<Length> {};

// E browses a file that holds a whole record, else stays at the menu with a notice on its
// panel, and the browser's keys do nothing there.
TEST_P(MenuTest, EBrowsesOnlyAFileThatHoldsAWholeRecord) {
  const int bytes = GetParam().bytes;
  const std::string before = numbered_file(bytes / 320) + std::string(bytes % 320, 'J');
  write_verses(before);
  if (bytes >= 320) {
    browse({{extended(pc::scan::kEnd)}, {{}, [] { expect_browser_on(0, numbered_record(0), numbered_answer(0)); }}});
  } else {
    EXPECT_FALSE(cycle({{typed("e")},
                        {typed("npgfd"),
                         [] {
                           EXPECT_EQ(pc::scripted::text_at(24, 18, 36), "No records yet: A adds the first one");
                           EXPECT_EQ(pc::scripted::attr_at(24, 18), 0x1A);
                         }},
                        {typed("a")},
                        {kEsc + kEnter, [] { EXPECT_EQ(pc::scripted::text_at(9, kHeaderRow, 11), "NEW RECORD "); }},
                        {typed("n")},
                        {typed("n"), expect_back_prompt}}));
  }
  EXPECT_EQ(verses_file(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, MenuTest,
                         testing::Values(Length{"Empty", 0}, Length{"OneByteShort", 319}, Length{"OneRecord", 320},
                                         Length{"OneRecordAndAByte", 321}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
