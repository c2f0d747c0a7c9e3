// SPDX-License-Identifier: MIT
// Pasting into talvedit in an 80 x 25 tmux pane (tmux paste-buffer -p, with the paste marks
// the program asks for): a paste is text for the place where it started and nothing else.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"
#include "tests/records/talvedit_session.h"

namespace {

using namespace recordtest;
using tmuxtest::numbered_file;
using tmuxtest::read_file;
using tmuxtest::write_file;

constexpr std::size_t kRecord = 320;

std::string line60(const std::string& s) { return s + std::string(60 - s.size(), ' '); }

class PasteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_dir();
    install_help_file(dir_);
    write_file(verse_path(), before_);
  }
  std::string verse_path() const { return dir_ + "/TALVO.TXT"; }
  std::string verses() const { return read_file(verse_path()); }

  std::string dir_;
  const std::string before_ = numbered_file(2);
};

TEST_F(PasteTest, SevenLinesInANewRecordKeepTheFirstFiveWhole) {
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_entry());
  app.session().paste("one\ntwo\nthree\nfour\nfive\nsix\nseven\n");
  ASSERT_TRUE(app.shows(" End of Buffer "));
  EXPECT_TRUE(app.text_line_is(4, line60("five"))) << app.text_line(4);
  EXPECT_FALSE(app.session().wait_for("six", 300));
  ASSERT_TRUE(app.finish_entry("Counting", "y"));
  ASSERT_TRUE(app.shows(kBackPrompt));
  const std::string after = verses();
  ASSERT_EQ(after.size(), before_.size() + kRecord);
  EXPECT_EQ(after.substr(before_.size(), 300),
            line60("one") + line60("two") + line60("three") + line60("four") + line60("five"));
}

// "Hope", a line end, "yes please", a line end: the answer line takes "Hope" and waits; the
// line end answers nothing and the rest never reaches the save prompt or the Back prompt.
TEST_F(PasteTest, AtTheAnswerLineAPasteStopsAtItsFirstLineEnd) {
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_entry());
  app.type("A verse");
  app.keys({"Escape"});
  ASSERT_TRUE(app.shows(kAnswerPrompt));
  app.watch_bells();
  app.session().paste("Hope\nyes please\n");
  ASSERT_TRUE(app.shows(std::string(kAnswerPrompt) + "Hope"));
  EXPECT_TRUE(app.bell_rung());
  EXPECT_FALSE(app.session().wait_for(kSavePrompt, 500));
  EXPECT_EQ(app.session().wait_exit(200), -1) << "the program is still waiting";
  EXPECT_EQ(verses(), before_);
  app.type("ful");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kSavePrompt));
  app.keys({"y"});
  ASSERT_TRUE(app.shows(kBackPrompt));
  const std::string after = verses();
  ASSERT_EQ(after.size(), before_.size() + kRecord);
  EXPECT_EQ(std::string(after.substr(before_.size() + 300).c_str()), "Hopeful");
}

// At the menu, the save prompt and the Back prompt a paste is dropped with the bell: it
// answers none of them.
TEST_F(PasteTest, AtAPromptOrTheMenuAPasteAnswersNothing) {
  Talvedit app(dir_);
  ASSERT_TRUE(app.shows(kMenuPrompt));
  app.watch_bells();
  app.session().paste("e");
  ASSERT_TRUE(app.bell_rung());
  EXPECT_FALSE(app.session().wait_for(kBrowserPrompt, 500));
  app.keys({"a"});
  ASSERT_TRUE(app.shows(kEntryHeader));
  app.type("A verse");
  app.keys({"Escape"});
  ASSERT_TRUE(app.shows(kAnswerPrompt));
  app.type("Kept");
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kSavePrompt));
  app.session().paste("yes\n");
  EXPECT_FALSE(app.session().wait_for(kBackPrompt, 500)) << "the paste answered the save prompt";
  app.keys({"n"});
  ASSERT_TRUE(app.shows(kBackPrompt));
  app.session().paste("yes\n");
  EXPECT_FALSE(app.session().wait_for(kMenuPrompt, 500)) << "the paste answered the Back prompt";
  EXPECT_EQ(app.session().wait_exit(200), -1);
  app.keys({"n"});
  EXPECT_EQ(app.exit_status(), 0);
  EXPECT_EQ(verses(), before_);
}

// Text from a web page: its curved quotes and dashes, pasted or typed, are saved plain.
TEST_F(PasteTest, TypographicQuotesAndDashesAreSavedPlain) {
  Talvedit app(dir_);
  ASSERT_TRUE(app.open_entry());
  app.session().paste("\u201Csmart\u201D \u2018quotes\u2019 \u2013 \u2026\n");
  app.type("Euro \u2014 sign");
  ASSERT_TRUE(app.shows("Euro - sign"));
  app.keys({"Escape"});
  ASSERT_TRUE(app.shows(kAnswerPrompt));
  app.session().paste("\u201CSo\u201D");
  ASSERT_TRUE(app.shows(std::string(kAnswerPrompt) + "\"So\""));
  app.keys({"Enter"});
  ASSERT_TRUE(app.shows(kSavePrompt));
  app.keys({"y"});
  ASSERT_TRUE(app.shows(kBackPrompt));
  const std::string added = verses().substr(before_.size());
  EXPECT_EQ(added.substr(0, 120), line60("\"smart\" 'quotes' - ...") + line60("Euro - sign"));
  EXPECT_EQ(std::string(added.substr(300).c_str()), "\"So\"");
}

// A paste's start mark whose end never comes (a connection dropped in the middle of a paste,
// a start mark sent alone): once no byte has come for a while the paste ends by itself, as
// the paste it began, and the next key acts, at the menu, in the editor, in its help window
// and at a Y/N question.
enum class Place { menu, editor, help, save_question };

struct CutOffCase {
  const char* name;
  Place place;
};

void PrintTo(const CutOffCase& c, std::ostream* os) { *os << c.name; }

class CutOffPaste : public PasteTest, public ::testing::WithParamInterface<CutOffCase> {
 protected:
  // The paste's start mark and `text`, and no end mark; then a silence longer than the
  // paste's wait for its next byte.
  void cut_off_paste(Talvedit& app, const std::string& text) {
    app.session().send_bytes("\x1b[200~" + text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
};

TEST_P(CutOffPaste, TheNextKeyAfterTheSilenceActs) {
  Talvedit app(dir_);
  switch (GetParam().place) {
    case Place::menu:
      ASSERT_TRUE(app.shows(kMenuPrompt));
      app.watch_bells();
      cut_off_paste(app, "e");
      EXPECT_TRUE(app.bell_rung()) << "the paste is dropped with the bell";
      EXPECT_FALSE(app.session().wait_for(kBrowserPrompt, 200));
      app.keys({"a"});
      EXPECT_TRUE(app.shows(kEntryHeader));
      break;
    case Place::editor:
      ASSERT_TRUE(app.open_entry());
      cut_off_paste(app, "pasted");
      ASSERT_TRUE(app.text_line_is(0, line60("pasted"))) << "what came is the paste";
      app.keys({"Escape"});
      EXPECT_TRUE(app.shows(kAnswerPrompt));
      break;
    case Place::help:
      ASSERT_TRUE(app.open_entry());
      app.keys({"F1"});
      ASSERT_TRUE(app.shows(kHelpReturn));
      cut_off_paste(app, "x");
      app.keys({"F1"});
      EXPECT_TRUE(app.session().wait_gone(kHelpReturn));
      app.type("typed");
      EXPECT_TRUE(app.text_line_is(0, line60("typed")));
      break;
    case Place::save_question:
      ASSERT_TRUE(app.open_entry());
      app.type("A verse");
      app.keys({"Escape"});
      ASSERT_TRUE(app.shows(kAnswerPrompt));
      app.type("Kept");
      app.keys({"Enter"});
      ASSERT_TRUE(app.shows(kSavePrompt));
      cut_off_paste(app, "n");
      app.keys({"y"});
      ASSERT_TRUE(app.shows(kBackPrompt));
      EXPECT_EQ(verses().size(), before_.size() + kRecord) << "the typed Y saved the record";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Places, CutOffPaste,
                         ::testing::Values(CutOffCase{"AtTheMenu", Place::menu}, CutOffCase{"InTheEditor", Place::editor},
                                           CutOffCase{"InTheHelpWindow", Place::help},
                                           CutOffCase{"AtTheSaveQuestion", Place::save_question}),
                         [](const ::testing::TestParamInfo<CutOffCase>& info) { return std::string(info.param.name); });

}  // namespace
