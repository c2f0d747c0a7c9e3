// SPDX-License-Identifier: MIT
// talvedit in a folder that several users may write, with separate user ids (setpriv;
// numeric ids need no passwd entry): a link that another user planted there never takes the
// victim's save, while the victim's own link still does. Root is needed to be the other
// users; without it these tests are skipped. Then root in a student's own folder, the
// student a user of the system made for the test (useradd): no link of the student's takes
// an add, a delete or talvconv's output to a file of root's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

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

// ---------------------------------------------------------------------------------------
// Root in a student's own folder.

// A user of the system for this test program: made with useradd when first asked for and
// removed with userdel as the program ends. The name is the program's own (its process id),
// so that test programs running at once never share one.
class Student {
 public:
  static Student& get() {
    static Student student;
    return student;
  }
  ~Student() {
    if (made_) std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
  }
  // Why the user could not be made; empty once it is.
  const std::string& failure() const { return failure_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }

 private:
  Student() : name_("talvst" + std::to_string(::getpid())) {
    if (::geteuid() != 0) {
      failure_ = "needs root to make a user of the system";
      return;
    }
    const std::string add = "useradd --system --no-create-home --user-group --shell /usr/sbin/nologin " + name_;
    if (std::system((add + " >/dev/null 2>&1").c_str()) != 0) {
      failure_ = "useradd could not make the user " + name_;
      return;
    }
    made_ = true;
    const struct passwd* entry = ::getpwnam(name_.c_str());
    if (entry == nullptr) {
      failure_ = "useradd made no passwd entry for " + name_;
      return;
    }
    uid_ = entry->pw_uid;
  }
  std::string name_;
  std::string failure_;
  bool made_ = false;
  uid_t uid_ = 0;
};

// What root does in the student's folder.
enum class Act {
  add,               // adds a record, TALVO.TXT the student's link to root's collection
  broken_end_add,    // adds a record, TALVO.TXT the student's with a broken end, and
                     // TALVO.TXT.partial the student's link to root's collection
  delete_record,     // deletes record 0, TALVO.TXT the student's link to root's collection
  talvconv,          // talvconv --to-verses into "out", the student's link to root's collection
  own_link_add,      // adds a record, TALVO.TXT root's own link to root's collection
  own_link_talvconv  // talvconv --to-verses into "out", root's own link to root's collection
};

struct RootCase {
  const char* name;
  Act act;
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class StudentsFolder : public ::testing::TestWithParam<RootCase> {
 protected:
  void SetUp() override {
    const Student& student = Student::get();
    if (!student.failure().empty()) GTEST_SKIP() << student.failure();
    dir_ = test_dir();
    root_ = dir_ + "/root";
    folder_ = dir_ + "/student";
    ASSERT_EQ(::mkdir(root_.c_str(), 0700), 0);
    write_file(collection(), numbered_file(2));
    ASSERT_EQ(::chmod(collection().c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    own(folder_, student.uid());
    write_file(dir_ + "/in.txt", "@ Student's\nplanted here\n");
    const Act act = GetParam().act;
    const bool own_link = act == Act::own_link_add || act == Act::own_link_talvconv;
    const char* link = act == Act::broken_end_add                           ? "TALVO.TXT.partial"
                       : act == Act::talvconv || act == Act::own_link_talvconv ? "out"
                                                                               : "TALVO.TXT";
    if (act == Act::broken_end_add) {
      ASSERT_EQ(run_as(student.uid(), folder_, "sh -c 'umask 022; : >TALVO.TXT'"), 0);
      write_file(folder_ + "/TALVO.TXT", numbered_file(2) + kAttackersPiece);
    }
    ASSERT_EQ(run_as(own_link ? 0 : student.uid(), folder_, std::string("ln -s ../root/collection ") + link), 0);
    before_ = read_file(collection());
    in_folder_ = act == Act::broken_end_add ? read_file(folder_ + "/TALVO.TXT") : "";
  }

  std::string collection() const { return root_ + "/collection"; }

  // talvconv run by root in the student's folder; its standard error.
  std::string talvconv_error(int& status) const {
    status = run_as(0, folder_, std::string("\"") + TALVCONV_PATH + "\" --to-verses --replace ../in.txt out 2>../err");
    return read_file(dir_ + "/err");
  }

  std::string dir_, root_, folder_, before_, in_folder_;
};

// Whether the screen comes to show `text`, however its lines break it: read without blanks.
bool says(Talvedit& app, std::string text) {
  std::erase(text, ' ');
  return tmuxtest::poll_until(tmuxtest::kWaitMs, [&] {
    std::string shown;
    for (const std::string& row : app.session().screen()) shown += row;
    std::erase(shown, ' ');
    return shown.find(text) != std::string::npos;
  });
}

TEST_P(StudentsFolder, NoLinkOfTheStudentsTakesRootsWrite) {
  const Act act = GetParam().act;
  const Student& student = Student::get();
  if (act == Act::talvconv || act == Act::own_link_talvconv) {
    int status = -1;
    const std::string error = talvconv_error(status);
    if (act == Act::own_link_talvconv) {
      EXPECT_EQ(status, 0) << error;
      EXPECT_EQ(read_file(collection()).substr(0, 18), "planted here      ") << "root's own link is followed";
      return;
    }
    EXPECT_NE(status, 0);
    EXPECT_EQ(error, "talvconv: out: the symbolic link out belongs to user " + student.name() + " (" +
                         std::to_string(student.uid()) + "), neither you nor root; it is not followed for writing; " +
                         "not written\n");
  } else {
    Talvedit app(dir_, User::self, "student");
    const std::string refused = std::string(kCannotWrite) + ": the symbolic link TALVO.TXT belongs to user " +
                                student.name() + " (" + std::to_string(student.uid()) +
                                "), neither you nor root; it is not followed for writing";
    if (act == Act::delete_record) {
      ASSERT_TRUE(app.open_browser());
      app.keys({"d"});
      ASSERT_TRUE(app.shows("Delete this record? (Y/N) "));
      app.keys({"y"});
      ASSERT_TRUE(app.shows(kCannotWrite));
      EXPECT_TRUE(says(app, refused));
    } else {
      ASSERT_TRUE(app.open_entry());
      app.type("root's verse");
      ASSERT_TRUE(app.finish_entry("Root's", "y"));
      if (act == Act::own_link_add) {
        ASSERT_TRUE(app.shows(kBackPrompt));
        const std::string grown = read_file(collection());
        ASSERT_EQ(grown.size(), 3u * 320u) << "root's own link is followed";
        EXPECT_EQ(grown.substr(640, 12), "root's verse");
        return;
      }
      ASSERT_TRUE(app.shows(kCannotWrite));
      EXPECT_TRUE(says(app, act == Act::add ? refused
                                            : std::string(kCannotWrite) +
                                                  ": TALVO.TXT.partial: it is a symbolic link, which is not followed "
                                                  "for writing"));
    }
  }
  EXPECT_EQ(read_file(collection()), before_) << "root's file byte for byte as it was";
  struct stat st {};
  ASSERT_EQ(::stat(collection().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (act == Act::broken_end_add) {
    EXPECT_EQ(read_file(folder_ + "/TALVO.TXT"), in_folder_);
  }
}

INSTANTIATE_TEST_SUITE_P(Acts, StudentsFolder,
                         ::testing::Values(RootCase{"Add", Act::add}, RootCase{"BrokenEndAdd", Act::broken_end_add},
                                           RootCase{"Delete", Act::delete_record},
                                           RootCase{"Talvconv", Act::talvconv},
                                           RootCase{"OwnLinkAdd", Act::own_link_add},
                                           RootCase{"OwnLinkTalvconv", Act::own_link_talvconv}),
                         [](const ::testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

}  // namespace
