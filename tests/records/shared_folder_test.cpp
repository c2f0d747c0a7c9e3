// SPDX-License-Identifier: MIT
// talvedit in a folder that several users may write, with separate user ids (setpriv;
// numeric ids need no passwd entry): a link that another user planted there never takes the
// victim's save, while the victim's own link still does. Root is needed to be the other
// users; without it these tests are skipped.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"
#include "tests/records/talvedit_session.h"

namespace {

using namespace recordtest;
using tmuxtest::numbered_file;
using tmuxtest::read_file;
using tmuxtest::write_file;

constexpr uid_t kVictim = 4101;
constexpr uid_t kAttacker = 4102;
constexpr uid_t kFolderOwner = 4103;

// The broken end the attacker wrote into the shared verse file.
const std::string kAttackersPiece = "\necho PWNED >~/pwned #\n";
const std::string kVictimsFile = "victim's own\n";

std::string setpriv(uid_t uid) {
  const std::string id = std::to_string(uid);
  return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
}

// `command` run by /bin/sh in `dir` as `uid` (as root itself for 0).
int run_as(uid_t uid, const std::string& dir, const std::string& command) {
  const std::string line = "cd " + tmuxtest::shell_quote(dir) + " && " + (uid == 0 ? "" : setpriv(uid) + " ") + command;
  return std::system(line.c_str());
}

void own(const std::string& path, uid_t uid) { ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path; }

// What the shared folder holds when the victim adds a record there.
enum class Setup {
  partial_link,           // TALVO.TXT with the attacker's broken end; .partial their link to the victim's file
  partial_dangling_link,  // the same, the link naming a file the victim does not have
  verse_file_link,        // TALVO.TXT the attacker's link to the victim's file
  verse_file_dangling,    // TALVO.TXT the attacker's link naming a file the victim does not have
  own_verse_file_link,    // TALVO.TXT the victim's own link to their collection
};

struct Case {
  const char* name;
  Setup setup;
  bool sticky;
  uid_t victim;  // a user in a class's folder, or root in a user's folder
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SharedFolder : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as other users";
    const Case& c = GetParam();
    dir_ = test_dir();
    home_ = dir_ + "/home";
    shared_ = dir_ + "/shared";
    ASSERT_EQ(::mkdir(home_.c_str(), 0755), 0);
    own(home_, c.victim);
    write_file(home_ + "/file", kVictimsFile);
    own(home_ + "/file", c.victim);
    ASSERT_EQ(::chmod((home_ + "/file").c_str(), c.victim == 0 ? 0600 : 0644), 0);
    write_file(home_ + "/collection", numbered_file(2));
    own(home_ + "/collection", c.victim);
    ASSERT_EQ(::mkdir(shared_.c_str(), 0777), 0);
    own(shared_, c.victim == 0 ? kFolderOwner : 0);
    ASSERT_EQ(::chmod(shared_.c_str(), c.sticky ? 01777 : 0777), 0);
    switch (c.setup) {
      case Setup::partial_link:
      case Setup::partial_dangling_link:
        ASSERT_EQ(run_as(kAttacker, shared_, "sh -c 'umask 0; : >TALVO.TXT'"), 0);
        write_file(shared_ + "/TALVO.TXT", numbered_file(2) + kAttackersPiece);
        ASSERT_EQ(run_as(kAttacker, shared_,
                         std::string("ln -s ../home/") + (c.setup == Setup::partial_link ? "file" : "made") +
                             " TALVO.TXT.partial"),
                  0);
        break;
      case Setup::verse_file_link: ASSERT_EQ(run_as(kAttacker, shared_, "ln -s ../home/file TALVO.TXT"), 0); break;
      case Setup::verse_file_dangling: ASSERT_EQ(run_as(kAttacker, shared_, "ln -s ../home/made TALVO.TXT"), 0); break;
      case Setup::own_verse_file_link:
        ASSERT_EQ(run_as(c.victim, shared_, "ln -s ../home/collection TALVO.TXT"), 0);
        break;
    }
    before_ = read_file(shared_ + "/TALVO.TXT");
  }

  std::string dir_, home_, shared_, before_;
};

TEST_P(SharedFolder, TheVictimsAddNeverWritesThroughAnotherUsersLink) {
  const Case& c = GetParam();
  {
    Talvedit app(dir_, User::self, "shared", c.victim == 0 ? "" : setpriv(c.victim));
    ASSERT_TRUE(app.open_entry());
    app.type("the victim's verse");
    ASSERT_TRUE(app.finish_entry("Mine", "y"));
    if (c.setup == Setup::own_verse_file_link) {
      ASSERT_TRUE(app.shows(kBackPrompt));
      for (const std::string& row : app.session().screen()) EXPECT_EQ(row.find(kCannotWrite), std::string::npos) << row;
    } else {
      ASSERT_TRUE(app.shows(kCannotWrite));
    }
  }
  EXPECT_EQ(read_file(home_ + "/file"), kVictimsFile) << "the link's target is unchanged";
  EXPECT_NE(::access((home_ + "/made").c_str(), F_OK), 0) << "and no file made where a link pointed";
  if (c.setup == Setup::own_verse_file_link) {
    const std::string collection = read_file(home_ + "/collection");
    ASSERT_EQ(collection.size(), 3u * 320u);
    EXPECT_EQ(collection.substr(0, 640), numbered_file(2));
    EXPECT_EQ(collection.substr(640, 18), "the victim's verse");
    return;
  }
  EXPECT_EQ(read_file(shared_ + "/TALVO.TXT"), before_) << "the verse file byte for byte as before";
  if (c.setup == Setup::verse_file_link || c.setup == Setup::verse_file_dangling) {
    EXPECT_NE(::access((shared_ + "/TALVO.TXT.partial").c_str(), F_OK), 0) << "nothing of the victim's file copied";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SharedFolder,
    ::testing::Values(Case{"PartialLinkInAClassFolder", Setup::partial_link, false, kVictim},
                      Case{"PartialLinkInAStickyFolder", Setup::partial_link, true, kVictim},
                      Case{"PartialLinkAsRootInAUsersFolder", Setup::partial_link, false, 0},
                      Case{"DanglingPartialLinkInAClassFolder", Setup::partial_dangling_link, false, kVictim},
                      Case{"DanglingPartialLinkInAStickyFolder", Setup::partial_dangling_link, true, kVictim},
                      Case{"DanglingPartialLinkAsRootInAUsersStickyFolder", Setup::partial_dangling_link, true, 0},
                      Case{"VerseFileLinkInAClassFolder", Setup::verse_file_link, false, kVictim},
                      Case{"VerseFileLinkInAStickyFolder", Setup::verse_file_link, true, kVictim},
                      Case{"VerseFileLinkAsRootInAUsersFolder", Setup::verse_file_link, false, 0},
                      Case{"DanglingVerseFileLinkInAStickyFolder", Setup::verse_file_dangling, true, kVictim},
                      Case{"DanglingVerseFileLinkAsRootInAUsersFolder", Setup::verse_file_dangling, false, 0},
                      Case{"OwnVerseFileLinkInAClassFolder", Setup::own_verse_file_link, false, kVictim},
                      Case{"OwnVerseFileLinkInAStickyFolder", Setup::own_verse_file_link, true, kVictim},
                      Case{"OwnVerseFileLinkAsRootInAUsersFolder", Setup::own_verse_file_link, false, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
