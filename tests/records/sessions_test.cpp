// SPDX-License-Identifier: MIT
// Two talvedit sessions on one verse file, each in a terminal of its own, adding and
// rewriting records with their saves sent at the same moment, while two scripts append
// records in tight loops: afterwards every record is there, whole, exactly
// once.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"
#include "tests/records/talvedit_session.h"

namespace {

using namespace recordtest;

constexpr std::size_t kRecord = 320;
constexpr int kOriginal = 4;       // records 0 to 3 before the sessions start
constexpr int kScriptMost = 3000;  // records of one script at the most

std::string answer_of(const std::string& record) { return record.substr(300).c_str(); }

// One save of a session: an add, or a rewrite of record `k`. The typed text overwrites the
// start of the record's first line (an add starts from a blank one).
struct Save {
  bool add;
  int k;
  std::string text;
  std::string answer;
};

// From the menu to the save prompt of `save`, the text typed and the answer given.
void prepare(Talvedit& app, const Save& save) {
  if (save.add) {
    ASSERT_TRUE(app.open_entry());
  } else {
    ASSERT_TRUE(app.open_browser());
    for (int i = 1; i <= save.k; ++i) {
      app.keys({"n"});
      ASSERT_TRUE(app.shows_record(i));
    }
    app.keys({"e"});
    ASSERT_TRUE(app.shows(kEntryHeader));
  }
  app.type(save.text);
  ASSERT_TRUE(app.shows(save.text));
  app.keys({"Escape"});
  ASSERT_TRUE(app.shows(kAnswerPrompt));
  app.type_answer(save.answer);
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kSavePrompt));
}

// A script appending the numbered verses from `first` on, started in `dir`, with a pause of
// 1 ms between its appends; waited for by finish().
class Script {
 public:
  Script(const std::string& dir, int first) : dir_(dir) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(3);
      ::execl(VERSE_APPENDER_PATH, VERSE_APPENDER_PATH, std::to_string(first).c_str(),
              std::to_string(kScriptMost).c_str(), "1", static_cast<char*>(nullptr));
      ::_exit(4);
    }
  }
  // Asks the script to stop and waits for it; its exit status.
  int finish() {
    tmuxtest::write_file(dir_ + "/stop", "");
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Script() {
    if (pid_ > 0) finish();
  }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

TEST(TwoSessions, InterleavedSavesAndAScriptLoseNoRecord) {
  const std::string dir = test_dir();
  install_help_file(dir);
  const std::string verse_path = dir + "/TALVO.TXT";
  tmuxtest::write_file(verse_path, tmuxtest::numbered_file(kOriginal));

  // Rounds of one save in each session, both saves answered at the same moment.
  const std::vector<std::pair<Save, Save>> rounds = {
      {{true, 0, "First of A", "A add 1"}, {false, 1, "B was here", "B edit 1"}},
      {{false, 2, "A was here", "A edit 2"}, {true, 0, "First of B", "B add 1"}},
      {{true, 0, "Second of A", "A add 2"}, {true, 0, "Second of B", "B add 2"}},
      {{false, 0, "A at the top", "A edit 0"}, {false, 3, "B at the end", "B edit 3"}},
  };

  Talvedit a(dir);
  Talvedit b(dir);
  // Far enough apart that the first script's numbers never reach the second's: a busy
  // machine gives the scripts time for many appends.
  const int firsts[] = {100, 100 + kScriptMost};
  Script script_one(dir, firsts[0]);
  Script script_two(dir, firsts[1]);
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r + 1));
    ASSERT_NO_FATAL_FAILURE(prepare(a, rounds[r].first));
    ASSERT_NO_FATAL_FAILURE(prepare(b, rounds[r].second));
    a.keys({"y"});
    b.keys({"y"});
    ASSERT_TRUE(a.shows(kBackPrompt)) << a.row(16);
    ASSERT_TRUE(b.shows(kBackPrompt)) << b.row(16);
    a.keys({"y"});
    b.keys({"y"});
  }
  ASSERT_EQ(script_one.finish(), 0);
  ASSERT_EQ(script_two.finish(), 0);

  const std::string after = tmuxtest::read_file(verse_path);
  ASSERT_EQ(after.size() % kRecord, 0u) << "whole records only";
  std::vector<std::string> records;
  for (std::size_t at = 0; at < after.size(); at += kRecord) records.push_back(after.substr(at, kRecord));
  ASSERT_GE(records.size(), static_cast<std::size_t>(kOriginal + 4));

  // Records 0 to 3: each rewritten by the session that chose it, and nothing else changed.
  std::map<int, std::string> rewritten;
  std::vector<std::string> added;
  for (const auto& round : rounds)
    for (const Save& save : {round.first, round.second}) {
      if (save.add) {
        added.push_back(save.answer);
      } else {
        rewritten[save.k] = save.answer;
      }
    }
  for (int k = 0; k < kOriginal; ++k) {
    const std::string& record = records[static_cast<std::size_t>(k)];
    const std::string original = tmuxtest::numbered_record(k);
    EXPECT_EQ(answer_of(record), rewritten[k]) << "record " << k;
    EXPECT_EQ(record.substr(60, 240), original.substr(60, 240)) << "record " << k;
  }

  // After them: the sessions' additions and the scripts', each whole and exactly once, each
  // script's in the order it appended them, with none missing.
  std::vector<std::string> found_added;
  int next[2] = {firsts[0], firsts[1]};
  for (std::size_t i = kOriginal; i < records.size(); ++i) {
    const std::string& record = records[i];
    const int number = tmuxtest::verse_number(record.substr(0, 60));
    if (number >= firsts[0]) {
      const int s = number >= firsts[1] ? 1 : 0;
      EXPECT_EQ(number, next[s]) << "record " << i;
      EXPECT_EQ(record, tmuxtest::numbered_record(number)) << "record " << i;
      next[s] = number + 1;
      continue;
    }
    found_added.push_back(answer_of(record));
    EXPECT_EQ(record.substr(60, 240), std::string(240, ' ')) << "record " << i;
  }
  std::sort(added.begin(), added.end());
  std::sort(found_added.begin(), found_added.end());
  EXPECT_EQ(found_added, added);
  std::printf("scripts' records: %d and %d; file: %zu records\n", next[0] - firsts[0], next[1] - firsts[1],
              records.size());
}

// Both sessions edit record 3 and save, one after the other: the first save stands in
// record 3, and the second, which started from the record as it was before the first, is
// added at the end instead of overwriting it, and that session is told.
TEST(TwoSessions, BothEditingOneRecordKeepTheFirstSaveAndAddTheSecond) {
  const std::string dir = test_dir();
  install_help_file(dir);
  const std::string verse_path = dir + "/TALVO.TXT";
  const std::string before = tmuxtest::numbered_file(6);
  tmuxtest::write_file(verse_path, before);
  Talvedit a(dir);
  Talvedit b(dir);
  ASSERT_NO_FATAL_FAILURE(prepare(a, {false, 3, "A was first", "A edit 3"}));
  ASSERT_NO_FATAL_FAILURE(prepare(b, {false, 3, "B came next", "B edit 3"}));
  a.keys({"y"});
  ASSERT_TRUE(a.shows(kBackPrompt));
  b.keys({"y"});
  EXPECT_TRUE(b.shows("Record 3 was changed meanwhile: yours is added at the end"));
  b.keys({"Enter"});
  ASSERT_TRUE(b.shows(kBackPrompt));

  const std::string after = tmuxtest::read_file(verse_path);
  ASSERT_EQ(after.size(), 7 * kRecord);
  for (const std::size_t k : {0u, 1u, 2u, 4u, 5u})
    EXPECT_EQ(after.substr(k * kRecord, kRecord), before.substr(k * kRecord, kRecord)) << "record " << k;
  const std::string third = after.substr(3 * kRecord, kRecord);
  const std::string last = after.substr(6 * kRecord, kRecord);
  EXPECT_EQ(third.rfind("A was first", 0), 0u) << third.substr(0, 60);
  EXPECT_EQ(answer_of(third), "A edit 3");
  EXPECT_EQ(last.rfind("B came next", 0), 0u) << last.substr(0, 60);
  EXPECT_EQ(answer_of(last), "B edit 3");
}

// A session holds the verse file open for a rewrite while the other deletes a record: the
// file is written anew, so the first session's rewrite fails and says why; the delete
// stands, and the verse typed is added at the end of the file the delete left, as the
// message says.
TEST(TwoSessions, ASaveAfterTheOtherSessionsDeleteIsAddedToTheNewFile) {
  const std::string dir = test_dir();
  install_help_file(dir);
  const std::string verse_path = dir + "/TALVO.TXT";
  const std::string before = tmuxtest::numbered_file(5);
  tmuxtest::write_file(verse_path, before);
  Talvedit a(dir);
  Talvedit b(dir);
  ASSERT_NO_FATAL_FAILURE(prepare(b, {false, 2, "B edits", "B edit 2"}));
  ASSERT_TRUE(a.open_browser());
  a.keys({"n"});
  ASSERT_TRUE(a.shows_record(1));
  a.keys({"d"});
  ASSERT_TRUE(a.shows("Delete this record? (Y/N) "));
  a.keys({"y"});
  ASSERT_TRUE(a.shows("Record deleted"));
  std::string deleted = before;
  deleted.erase(kRecord, kRecord);
  EXPECT_EQ(tmuxtest::read_file(verse_path), deleted);

  b.keys({"y"});
  EXPECT_TRUE(b.shows("Can't write TALVO.TXT: the file was replaced by another program"));
  EXPECT_TRUE(b.shows("Yours is added at the end of TALVO.TXT instead"));
  b.keys({"Enter"});
  ASSERT_TRUE(b.shows(kBackPrompt));
  const std::string after = tmuxtest::read_file(verse_path);
  ASSERT_EQ(after.size(), deleted.size() + kRecord);
  EXPECT_EQ(after.substr(0, deleted.size()), deleted) << "the delete stands";
  EXPECT_EQ(after.rfind("B edits", deleted.size()), deleted.size()) << "the edit, added at the end";
}

}  // namespace
