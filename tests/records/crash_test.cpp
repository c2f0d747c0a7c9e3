// SPDX-License-Identifier: MIT
// talvedit killed with SIGKILL at a spread of moments after the Y that saves a record (an
// append, an append over a broken end, a rewrite in place) or deletes one: whatever moment
// the kill comes, the verse file holds whole records only, every record but the saved one
// is byte for byte as it was, and the saved one is either the old or the new; after a
// delete the file is either the old one or the new one, whole. After a kill over a broken
// end, the next add keeps the piece in the .partial file once.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"
#include "tests/records/talvedit_session.h"

namespace {

using namespace recordtest;

constexpr std::size_t kRecord = 320;
constexpr int kRecords = 6;
constexpr int kRewritten = 3;  // the record a rewrite saves over
constexpr std::size_t kPiece = 150;
// A delete writes the whole file anew: a file long enough that the kills fall inside it.
constexpr int kDeleteRecords = 40000;
// Microseconds from sending the Y to the kill: every half millisecond up to 12 ms, then two
// more. talvedit reads the key some milliseconds after it is sent (tmux carries it), so the
// kills fall before, during and after the save, wherever its moment falls on this machine.
std::vector<int> delays_us() {
  std::vector<int> delays;
  for (int us = 0; us <= 12000; us += 500) delays.push_back(us);
  delays.push_back(16000);
  delays.push_back(25000);
  return delays;
}
// On a machine so busy that no kill of the spread came after the save, the delays go on
// doubling up to this, so that the kills always fall on both sides of it.
constexpr int kLongestDelayUs = 3'200'000;

enum class Mode { append, append_over_piece, rewrite, remove };

struct CrashCase {
  const char* name;
  Mode mode;
  friend void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }
};

class KilledDuringSave : public ::testing::TestWithParam<CrashCase> {};

std::string piece() { return tmuxtest::numbered_record(40).substr(0, kPiece); }

// What one kill left: the old file; the old file with the broken end already kept in the
// .partial file (the kill came inside the save); the new record.
enum class Outcome { old_record, piece_kept, new_record };

struct Trial {
  std::string dir;
  std::string before;  // the verse file before
  std::string saved;   // the record the save writes
};

// Starts talvedit in a fresh directory, brings it to the save prompt of the case, sends Y,
// waits `delay_us` and kills it.
void kill_during_save(Mode mode, int delay_us, Trial& trial) {
  trial.dir = test_dir();
  install_help_file(trial.dir);
  trial.before = tmuxtest::numbered_file(mode == Mode::remove ? kDeleteRecords : kRecords) +
                 (mode == Mode::append_over_piece ? piece() : "");
  tmuxtest::write_file(trial.dir + "/TALVO.TXT", trial.before);

  Talvedit app(trial.dir, User::self, "", "sh -c 'echo $$ >talvedit.pid; exec \"$0\"'");
  if (mode == Mode::remove) {
    ASSERT_TRUE(app.open_browser());
    app.keys({"g"});
    ASSERT_TRUE(app.shows("Go to record #: "));
    app.type(std::to_string(kRewritten));
    app.keys({"Enter"});
    ASSERT_TRUE(app.shows_record(kRewritten));
    app.keys({"d"});
    ASSERT_TRUE(app.shows("Delete this record? (Y/N) "));
  } else if (mode == Mode::rewrite) {
    ASSERT_TRUE(app.open_browser());
    for (int k = 1; k <= kRewritten; ++k) {
      app.keys({"n"});
      ASSERT_TRUE(app.shows_record(k));
    }
    app.keys({"e"});
    ASSERT_TRUE(app.shows(kEntryHeader));
    trial.saved = tmuxtest::numbered_record(kRewritten);
  } else {
    ASSERT_TRUE(app.open_entry());
    trial.saved = tmuxtest::record({}, "");
  }
  if (mode != Mode::remove) {
    const std::string typed = "Killed at " + std::to_string(delay_us);
    app.type(typed);
    ASSERT_TRUE(app.shows(typed));
    trial.saved.replace(0, typed.size(), typed);
    trial.saved.replace(300, 6, std::string("Crash\0", 6));  // the bytes after the NUL stay
    app.keys({"Escape"});
    ASSERT_TRUE(app.shows(kAnswerPrompt));
    app.type_answer("Crash");
    app.keys({"Enter"});
    ASSERT_TRUE(app.shows(kSavePrompt));
  }
  const int pid = std::atoi(tmuxtest::read_file(trial.dir + "/talvedit.pid").c_str());
  ASSERT_GT(pid, 1);

  // The Y goes out from a thread of its own, so that the delay counts from the moment it
  // starts on its way: talvedit reads it some milliseconds later.
  std::thread send([&] { app.keys({"y"}); });
  std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
  const int killed = ::kill(pid, SIGKILL);
  send.join();
  ASSERT_EQ(killed, 0);
  EXPECT_EQ(app.session().wait_exit(), 128 + SIGKILL) << "killed, not ended";
}

// The add after a kill over a broken end (a script's, through the verse module): the piece
// is in the .partial file once, and the verse file is its whole records and the new one.
void check_next_add(const Trial& t, const std::string& records) {
  const std::string add = "cd " + tmuxtest::shell_quote(t.dir) + " && " + VERSE_APPENDER_PATH + " 50 1 0";
  ASSERT_EQ(std::system(add.c_str()), 0);
  EXPECT_EQ(tmuxtest::read_file(t.dir + "/TALVO.TXT"), records + tmuxtest::numbered_record(50));
  EXPECT_EQ(tmuxtest::read_file(t.dir + "/TALVO.TXT.partial"), piece()) << "the piece kept once";
}

// Checks what a kill left and tells which record the file holds.
Outcome check_after_kill(Mode mode, const Trial& t) {
  const std::string after = tmuxtest::read_file(t.dir + "/TALVO.TXT");
  const std::string partial = tmuxtest::read_file(t.dir + "/TALVO.TXT.partial");
  const std::string whole = t.before.substr(0, kRecords * kRecord);
  if (mode == Mode::remove) {
    std::string removed = t.before;
    removed.erase(kRewritten * kRecord, kRecord);
    EXPECT_TRUE(after == t.before || after == removed) << after.size() << " bytes, neither the old file nor the new";
    EXPECT_EQ(partial, "");
    return after == removed ? Outcome::new_record : Outcome::old_record;
  }
  if (mode == Mode::rewrite) {
    EXPECT_EQ(after.size(), t.before.size());
    EXPECT_EQ(after.substr(0, kRewritten * kRecord), whole.substr(0, kRewritten * kRecord));
    EXPECT_EQ(after.substr((kRewritten + 1) * kRecord), whole.substr((kRewritten + 1) * kRecord));
    const std::string record = after.substr(kRewritten * kRecord, kRecord);
    EXPECT_TRUE(record == t.before.substr(kRewritten * kRecord, kRecord) || record == t.saved) << record;
    EXPECT_EQ(partial, "");
    return record == t.saved ? Outcome::new_record : Outcome::old_record;
  }
  EXPECT_EQ(after.substr(0, kRecords * kRecord), whole);
  const bool added = after.size() == (kRecords + 1) * kRecord;
  // The broken end is kept in the .partial file, then the verse file is cut back to its
  // records, then the record is written: a kill between the first two leaves the piece in
  // both, which the next add sees.
  const bool cut_back = mode == Mode::append_over_piece && after == whole;
  if (added) {
    EXPECT_EQ(after.substr(kRecords * kRecord), t.saved);
  } else if (!cut_back) {
    EXPECT_EQ(after, t.before) << "the old file, its broken end included";
  }
  if (mode == Mode::append_over_piece) {
    if (added || cut_back) {
      EXPECT_EQ(partial, piece());
    } else {
      EXPECT_TRUE(partial.empty() || partial == piece()) << partial.size() << " bytes kept";
    }
    check_next_add(t, after.substr(0, after.size() - after.size() % kRecord));
    if (!added && !partial.empty()) return Outcome::piece_kept;
  } else {
    EXPECT_EQ(after.size() % kRecord, 0u);
    EXPECT_EQ(partial, "");
  }
  return added ? Outcome::new_record : Outcome::old_record;
}

TEST_P(KilledDuringSave, LeavesWholeRecordsAndTheSavedOneOldOrNew) {
  const Mode mode = GetParam().mode;
  const char marks[] = {'o', 'k', 'N'};
  int outcomes[3] = {0, 0, 0};
  const auto count = [&outcomes](Outcome o) { return outcomes[static_cast<std::size_t>(o)]; };
  std::string seen;
  std::vector<int> delays = delays_us();
  for (std::size_t i = 0; i < delays.size(); ++i) {
    const int delay_us = delays[i];
    SCOPED_TRACE("kill " + std::to_string(delay_us) + " us after the Y");
    Trial trial;
    ASSERT_NO_FATAL_FAILURE(kill_during_save(mode, delay_us, trial));
    const auto outcome = static_cast<std::size_t>(check_after_kill(mode, trial));
    ++outcomes[outcome];
    seen += marks[outcome];
    if (i + 1 == delays.size() && count(Outcome::new_record) == 0 && delay_us < kLongestDelayUs)
      delays.push_back(delay_us * 2);
  }
  // o: the old record, k: the broken end kept but the record not yet written, N: the new one.
  std::printf("%s: %zu kills, %s: old %d, kept piece only %d, new %d\n", GetParam().name, seen.size(), seen.c_str(),
              outcomes[0], outcomes[1], outcomes[2]);
  EXPECT_GT(count(Outcome::old_record), 0) << "no kill came before the save";
  EXPECT_GT(count(Outcome::new_record), 0) << "no kill came after the save";
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledDuringSave,
                         ::testing::Values(CrashCase{"Append", Mode::append},
                                           CrashCase{"AppendOverABrokenEnd", Mode::append_over_piece},
                                           CrashCase{"Rewrite", Mode::rewrite}, CrashCase{"Delete", Mode::remove}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
