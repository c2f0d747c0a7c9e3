// SPDX-License-Identifier: MIT
#include "files/files.h"
#include "files/write_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/flush_log.h"
#include "tests/harness/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// What make() can put at `path_`. Two of the kinds are symbolic links, one to a text file and one
// to a device, so the table shows that the verdict falls on what a link reaches and not on its
// being a link.
enum class Kind { regular, missing, directory, pipe, zero_device, link_to_regular };

// One row of the table. `error` has a default so that the rows that open can leave it out; the
// test compares it just when `opens` is false.
struct Case {
  const char* name;
  Kind kind;
  int flags;
  bool opens;
  int error = 0;  // errno when it does not open
};

// GoogleTest finds this overload through the argument's type and prints the row's name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OpenRegular : public ::testing::TestWithParam<Case> {
 protected:
  // Each row gets a folder of its own. `path_` is just a name until make() runs, and Kind::missing
  // relies on that.
  void SetUp() override {
    dir_ = scratchtest::make_dir("files");
    path_ = dir_ + "/file";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes `path_` a thing of the given kind.
  void make(Kind kind) {
    switch (kind) {
      // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
      // file before the test opens it.
      case Kind::regular: std::ofstream(path_) << "text\n"; break;
      case Kind::missing: break;
      case Kind::directory: fs::create_directory(path_); break;
      case Kind::pipe: ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0); break;
      // A link reaches a character device without the rights that making a device node would take.
      case Kind::zero_device: fs::create_symlink("/dev/zero", path_); break;
      case Kind::link_to_regular:
        std::ofstream(dir_ + "/target") << "text\n";
        fs::create_symlink(dir_ + "/target", path_);
        break;
    }
  }

  std::string dir_;
  std::string path_;
};

// No pipe writer and no reader: a faulty open or read would block here, and only a regular
// file may come back.
TEST_P(OpenRegular, OnlyARegularFileOpensAndNothingBlocks) {
  const Case& c = GetParam();
  make(c.kind);
  const int fd = files::open_regular(path_, c.flags);
  if (!c.opens) {
    // Saved first, as the checks and the close below may change errno.
    const int error = errno;
    EXPECT_LT(fd, 0);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    return;
  }
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again for its use";
  // Close-on-exec belongs to the descriptor and is read with F_GETFD, while O_NONBLOCK above
  // belongs to the open file and is read with F_GETFL; one call could not show both.
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ::close(fd);
}

// The error tells where a refusal comes from. A write-only open of a pipe without a reader fails
// in the system itself with ENXIO when it may not block. Reading or read-write opens of a pipe
// succeed in that mode on Linux, as does a read-only open of a directory, so EINVAL and EISDIR
// there have to come from a look at the type afterwards. The names turn into test names, so they
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, OpenRegular,
                         ::testing::Values(Case{"RegularForReading", Kind::regular, O_RDONLY, true},
                                           Case{"RegularForUpdate", Kind::regular, O_RDWR, true},
                                           Case{"LinkToARegularFile", Kind::link_to_regular, O_RDONLY, true},
                                           Case{"MissingIsCreated", Kind::missing, O_WRONLY | O_CREAT | O_APPEND, true},
                                           Case{"MissingForReading", Kind::missing, O_RDONLY, false, ENOENT},
                                           Case{"Directory", Kind::directory, O_RDONLY, false, EISDIR},
                                           Case{"PipeForReading", Kind::pipe, O_RDONLY, false, EINVAL},
                                           Case{"PipeForUpdate", Kind::pipe, O_RDWR, false, EINVAL},
                                           Case{"PipeForAppending", Kind::pipe, O_WRONLY | O_CREAT | O_APPEND, false,
                                                ENXIO},
                                           Case{"LinkToDevZero", Kind::zero_device, O_RDONLY, false, EINVAL},
                                           Case{"LinkToDevZeroForAppending", Kind::zero_device,
                                                O_WRONLY | O_CREAT | O_APPEND, false, EINVAL}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The call takes open(2) flags and a stdio mode side by side, so the two have to agree, here
// O_RDONLY with "r". The pipe has no writer: a plain fopen for reading would wait on it for good,
// so a null result also shows that nothing waited.
TEST(FopenRegular, ReadsARegularFileAndRefusesAPipe) {
  const std::string dir = scratchtest::make_dir("files");
  std::ofstream(dir + "/text") << "first line\n";
  std::FILE* file = files::fopen_regular(dir + "/text", O_RDONLY, "r");
  ASSERT_NE(file, nullptr);
  char line[32] = "";
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "first line\n");
  std::fclose(file);
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  EXPECT_EQ(files::fopen_regular(dir + "/pipe", O_RDONLY, "r"), nullptr);
  fs::remove_all(dir);
}

// A file, a folder and what cannot be flushed at all (a pipe: EINVAL) count as flushed; a
// descriptor that is none does not.
TEST(SyncFile, FlushesFilesAndFoldersAndTakesWhatCannotBeFlushedAsDone) {
  const std::string dir = scratchtest::make_dir("files");
  const int file = ::open((dir + "/text").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int ends[2];
  ASSERT_GE(file, 0);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::pipe(ends), 0);
  // Gives the first flush below some data of its own to bring to the disk.
  ASSERT_TRUE(files::write_all(file, "to the disk\n"));
  EXPECT_TRUE(files::sync_file(file));
  EXPECT_TRUE(files::sync_file(folder));
  // fsync on a pipe fails with EINVAL, which sync_file has to turn into success.
  EXPECT_TRUE(files::sync_file(ends[1]));
  for (const int fd : {file, folder, ends[0], ends[1]}) ::close(fd);
  // The descriptor was closed just above and nothing has been opened since, so its number stands
  // for no file. errno is cleared so that a value left from earlier cannot pass for the EBADF
  // expected below.
  errno = 0;
  EXPECT_FALSE(files::sync_file(file));
  EXPECT_EQ(errno, EBADF);
  fs::remove_all(dir);
}

// The path may end in a slash or not. The two refusals differ in cause, a name that is no
// directory and a name that is not there, but both give plain false.
TEST(SyncDirectory, FlushesADirectoryAndRefusesWhatIsNone) {
  const std::string dir = scratchtest::make_dir("files");
  std::ofstream(dir + "/text") << "made in it\n";
  EXPECT_TRUE(files::sync_directory(dir));
  EXPECT_TRUE(files::sync_directory(dir + "/"));
  EXPECT_FALSE(files::sync_directory(dir + "/text")) << "a regular file is no directory";
  EXPECT_FALSE(files::sync_directory(dir + "/missing"));
  fs::remove_all(dir);
}

// read_file reads to the end, over many reads, what open_regular opens, and nothing of the rest.
TEST(ReadFile, GivesAllOfARegularFileAndNothingOfWhatIsNone) {
  const std::string dir = scratchtest::make_dir("files");
  std::string big;
  // 7 and 256 share no factor, so the bytes run through all 256 values before they repeat: 0, 7,
  // 14 and on, with i = 37 giving 259 % 256 = 3. Zero bytes and bytes above 127 are among them, so
  // code that stops at a zero or treats the data as text would show. The largest product, 299999 *
  // 7, fits an int.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i * 7 % 256);
  std::ofstream(dir + "/empty");
  std::ofstream(dir + "/text") << "a line\n";
  std::ofstream(dir + "/big", std::ios::binary) << big;
  fs::create_symlink(dir + "/big", dir + "/link");
  fs::create_directory(dir + "/folder");
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  // `contents` tells two outcomes apart: the empty file must give a string that is present and has
  // no bytes, while `{}` stands for no string at all, and then errno has to name the reason.
  const struct {
    const char* name;
    std::optional<std::string> contents;
    int error;  // errno without contents
  } cases[] = {
      {"empty", "", 0},        {"text", "a line\n", 0}, {"big", big, 0},      {"link", big, 0},
      {"missing", {}, ENOENT}, {"folder", {}, EISDIR},  {"pipe", {}, EINVAL},
  };
  for (const auto& c : cases) {
    errno = 0;
    const std::optional<std::string> got = files::read_file(dir + "/" + c.name);
    const int error = errno;
    // Compared inside EXPECT_TRUE, so that a mismatch in the 300000-byte file prints its size
    // rather than both strings.
    EXPECT_TRUE(got == c.contents) << c.name << ": " << (got ? std::to_string(got->size()) + " bytes" : "none");
    if (!c.contents) {
      EXPECT_EQ(error, c.error) << c.name << ": " << std::strerror(error);
    }
  }
  fs::remove_all(dir);
}

// A pipe gives what has been written so far: read_all reads on to the end, after what
// `bytes` held, and tells a read that fails.
TEST(ReadAll, ReadsToTheEndThroughShortReadsAndSaysWhenItCannot) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    // The pauses make it likely that a read finds one piece at a time and comes back short.
    // Closing the write end after the loop is what lets read_all finish: a pipe reports its end
    // once no writer is left, and until then a read waits.
    for (const char* piece : {"first ", "second ", "third"}) {
      EXPECT_TRUE(files::write_all(ends[1], piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(ends[1]);
  });
  // Text that is there beforehand shows that read_all appends to the string instead of replacing
  // it.
  std::string bytes = "held: ";
  EXPECT_TRUE(files::read_all(ends[0], bytes));
  writer.join();
  EXPECT_EQ(bytes, "held: first second third");
  ::close(ends[0]);

  errno = 0;
  // `ends[0]` has just been closed, so the first read fails at once and `bytes` must stay as it
  // was.
  EXPECT_FALSE(files::read_all(ends[0], bytes));
  EXPECT_EQ(errno, EBADF);
  const std::string dir = scratchtest::make_dir("files");
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // A directory can be opened for reading, but read(2) on it fails with EISDIR. This reaches the
  // failing read itself, on a descriptor that is valid.
  EXPECT_FALSE(files::read_all(folder, bytes));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(bytes, "held: first second third") << "what came before stays";
  ::close(folder);
  fs::remove_all(dir);
}

// The missing folders of a path are made, the user's alone; one already there is taken as
// it is, and a file in the way is told (ENOTDIR).
TEST(MakeDirectories, MakesTheMissingFoldersPrivateAndTellsAFileInTheWay) {
  const std::string dir = scratchtest::make_dir("folders");
  std::ofstream(dir + "/file") << "";
  // The order of the rows counts: the first makes the whole chain, and the next two find it there,
  // once at an inner folder and once with a slash at the end. The last two meet the file as the
  // last name and as a name on the way.
  const struct {
    const char* path;
    bool made;
    int error;
  } cases[] = {{"/a/b/c", true, 0}, {"/a/b", true, 0}, {"/a/b/c/", true, 0}, {"/file", false, ENOTDIR},
               {"/file/d", false, ENOTDIR}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(files::make_directories(dir + c.path), c.made) << c.path;
    if (!c.made) {
      EXPECT_EQ(errno, c.error) << c.path;
    }
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // With the common umask of 022, folders made with mode 0777 would come out as 0755 and fail
  // here; 0700 leaves nothing to the group or to others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(dir);
}

// A pipe takes at most its buffer at a time: the rest goes out in further writes.
TEST(WriteAll, WritesEverythingThroughPartialWritesAndSaysWhenItCannot) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // 1 << 20 is 1048576 bytes, sixteen times the 65536 that a Linux pipe holds by default. The
  // write therefore cannot end in one go without the reader, which has to be running before
  // write_all is called.
  const std::string bytes(1 << 20, 'x');
  std::string read_back;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      read_back.append(buffer, static_cast<std::size_t>(got));
  });
  EXPECT_TRUE(files::write_all(ends[1], bytes));
  ::close(ends[1]);
  // The write end must be closed before this join: the reader leaves its loop when read returns 0,
  // and a pipe gives that once the last write end is gone. In the other order both threads would
  // wait forever.
  reader.join();
  ::close(ends[0]);
  // The sizes are compared on their own first, so a lost or doubled piece shows as a number.
  EXPECT_EQ(read_back.size(), bytes.size());
  EXPECT_EQ(read_back, bytes);

  errno = 0;
  EXPECT_FALSE(files::write_all(ends[1], "closed"));
  EXPECT_EQ(errno, EBADF);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  // /dev/full fails writes with ENOSPC but does not exist on every system; where it cannot be
  // opened this part is left out without failing the test.
  if (full >= 0) {
    EXPECT_FALSE(files::write_all(full, "no room"));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
  }
  // The descriptor is still the closed one, so a real write would give EBADF. Success here means
  // that zero bytes need no working descriptor.
  EXPECT_TRUE(files::write_all(ends[1], "")) << "nothing to write is written";
}

// ---------------------------------------------------------------------------------------
// The link rule as a table over who runs the program, who owns the link and who owns the
// folder that holds it: it needs no files, so every run checks it, root or not.

TEST(LinkRuleTable, OnlyALinkOfTheUserOrOfRootIsFollowedWhoeverOwnsTheFolder) {
  constexpr uid_t root = 0;
  constexpr uid_t student = 1000;
  constexpr uid_t teacher = 1001;
  // The first two owners decide: a link is followed if it belongs to the user or to root. The
  // third is varied to show that it changes nothing. For {student, teacher, teacher} the link's
  // owner also owns the folder, yet the answer is no; for {teacher, teacher, student} it is yes,
  // as the link is the user's own.
  const struct {
    const char* name;
    files::internal::LinkOwners owners;  // user, link, folder
    bool followed;
  } cases[] = {
      {"the user's link in the user's folder", {student, student, student}, true},
      {"the user's link in root's folder", {student, student, root}, true},
      {"the user's link in another's folder", {student, student, teacher}, true},
      {"root's link in the user's folder", {student, root, student}, true},
      {"root's link in root's folder", {student, root, root}, true},
      {"root's link in another's folder", {student, root, teacher}, true},
      {"another's link in the user's folder", {student, teacher, student}, false},
      {"another's link in root's shared folder", {student, teacher, root}, false},
      {"another's link in that user's own folder", {student, teacher, teacher}, false},
      {"root: its own link in a student's folder", {root, root, student}, true},
      {"root: its own link in its folder", {root, root, root}, true},
      {"root: a student's link in the student's folder", {root, student, student}, false},
      {"root: a student's link in root's folder", {root, student, root}, false},
      {"root: a student's link in a teacher's folder", {root, student, teacher}, false},
      {"a teacher: a student's link in the student's folder", {teacher, student, student}, false},
      {"a teacher: their own link in a student's folder", {teacher, teacher, student}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(files::internal::may_follow(c.owners), c.followed) << c.name;
}

// ---------------------------------------------------------------------------------------
// The link rule on real files. Links of another user are made as root (lchown); without
// root those cases cannot be set up and are skipped (the table above covers the rule).

constexpr uid_t kOther = 4242;
// Differs from the user id on purpose of the checks: were owner and group mixed up anywhere, the
// comparison of 4242 and 4343 in the replace_file test would show it.
constexpr gid_t kOtherGroup = 4343;

// A file that cannot be read gives an empty string, so a comparison with the expected text fails
// instead of throwing. An empty file and a missing one look the same here, so tests that care
// about existence ask for it separately.
std::string read_text(const std::string& path) { return files::read_file(path).value_or(""); }

// An existing file is cut to no bytes and rewritten in place, so it keeps its inode, owner and
// mode. The replace_file tests use this to bring back "old" between rounds.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// lchown changes the link itself, where chown would change the file it points to. It fails without
// root, and callers take false as the sign to skip.
bool give_to_other(const std::string& path) { return ::lchown(path.c_str(), kOther, kOtherGroup) == 0; }

// Who owns a piece of the setup.
enum class Owner { me, other };

// In the rows below `followed` goes with `link_owner` alone: true for `me`, false for `other`,
// whatever the folder's owner. `dangling` has no effect on the setup when `via_folder` is set, and
// no row sets both.
struct LinkCase {
  const char* name;
  Owner link_owner;    // the link "dir/entry" (or the folder link "dir/via" for via_folder)
  Owner folder_owner;  // the folder "dir" holding it
  bool dangling;       // the link points to "victim/missing" rather than "victim/file"
  bool via_folder;     // the path is "dir/via/file", "dir/via" a link to "victim"
  bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkRule : public ::testing::TestWithParam<LinkCase> {
 protected:
  // Builds the files first and gives them away last. A skip here keeps the test body from running,
  // but TearDown still runs and removes the folder.
  void SetUp() override {
    base_ = scratchtest::make_dir("links");
    victim_ = base_ + "/victim";
    dir_ = base_ + "/dir";
    fs::create_directory(victim_);
    fs::create_directory(dir_);
    write_text(victim_ + "/file", "victim's own\n");
    const LinkCase& c = GetParam();
    if (c.via_folder) {
      fs::create_symlink(victim_, dir_ + "/via");
      path_ = dir_ + "/via/file";
      link_ = dir_ + "/via";
    } else {
      // For a dangling link the target "victim/missing" is never made by the setup, so its later
      // existence proves that a write went through the link.
      fs::create_symlink(victim_ + (c.dangling ? "/missing" : "/file"), dir_ + "/entry");
      path_ = dir_ + "/entry";
      link_ = path_;
    }
    if (c.link_owner == Owner::other && !give_to_other(link_)) GTEST_SKIP() << "needs root to make another's link";
    if (c.folder_owner == Owner::other && !give_to_other(dir_)) GTEST_SKIP() << "needs root";
  }
  void TearDown() override { fs::remove_all(base_); }

  // What the victim's folder holds: its file's text, and whether the link made a file.
  void expect_victim_untouched() const {
    // Checks both ways a write could have got through: added or lost text in the existing file,
    // and a new file at the end of a dangling link.
    EXPECT_EQ(read_text(victim_ + "/file"), "victim's own\n");
    EXPECT_FALSE(fs::exists(victim_ + "/missing"));
  }

  // `path_` is what the test opens and `link_` is the link that a refusal has to name. They are
  // the same except with `via_folder`, where the path is "dir/via/file" and the link "dir/via"
  // stands in its middle.
  std::string base_, victim_, dir_, path_, link_;
};

TEST_P(LinkRule, AWriteFollowsOnlyALinkOfTheUserOrOfRoot) {
  const LinkCase& c = GetParam();
  files::WriteFailure why;
  const int fd = files::open_for_writing(path_, O_WRONLY | O_CREAT | O_APPEND, 0644, &why);
  if (!c.followed) {
    EXPECT_LT(fd, 0);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(why.error, EACCES);
    EXPECT_EQ(why.link, link_);
    EXPECT_EQ(why.link_owner, kOther);
    // The message has to name the link and its owner, so that a user can see which link on a
    // longer path was the reason.
    EXPECT_NE(why.message().find("symbolic link " + link_ + " belongs to user "), std::string::npos) << why.message();
    EXPECT_NE(why.message().find("4242"), std::string::npos) << why.message();
    struct stat st {};
    // The look at a file obeys the same rule as the write: a path refused for opening may not be
    // examined through the link either.
    EXPECT_FALSE(files::stat_for_writing(path_, st));
    expect_victim_untouched();
    return;
  }
  ASSERT_GE(fd, 0) << why.message();
  EXPECT_FALSE(why.link_refused());
  EXPECT_TRUE(files::write_all(fd, "added\n"));
  ::close(fd);
  const std::string reached = victim_ + (c.dangling ? "/missing" : "/file");
  // The append flag puts the new text after the old. Through a dangling link the file is created
  // by the open, so it holds the new text alone.
  EXPECT_EQ(read_text(reached), c.dangling ? "added\n" : "victim's own\nadded\n");
  struct stat named {};
  struct stat target {};
  ASSERT_TRUE(files::stat_for_writing(path_, named));
  ASSERT_EQ(::stat(reached.c_str(), &target), 0);
  // Equal inode numbers show that stat_for_writing describes the file at the end of the link, not
  // the link.
  EXPECT_EQ(named.st_ino, target.st_ino);
}

// The rows with Owner::other need root, so there `me` is root as well. What the rule says to an
// ordinary user who meets links of root and of a third user is left to the forked test further
// down.
INSTANTIATE_TEST_SUITE_P(Owners, LinkRule,
                         ::testing::Values(LinkCase{"OwnLink", Owner::me, Owner::me, false, false, true},
                                           LinkCase{"OwnDanglingLinkCreates", Owner::me, Owner::me, true, false, true},
                                           LinkCase{"OwnLinkInAnothersFolder", Owner::me, Owner::other, false, false,
                                                    true},
                                           LinkCase{"FolderOwnersLink", Owner::other, Owner::other, false, false, false},
                                           LinkCase{"FolderOwnersFolderLink", Owner::other, Owner::other, false, true,
                                                    false},
                                           LinkCase{"PlantedLink", Owner::other, Owner::me, false, false, false},
                                           LinkCase{"PlantedDanglingLink", Owner::other, Owner::me, true, false, false},
                                           LinkCase{"PlantedFolderLink", Owner::other, Owner::me, false, true, false},
                                           LinkCase{"OwnFolderLink", Owner::me, Owner::me, false, true, true}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The rule as a user other than root sees it: a child process takes that user's ids (root
// is needed to give them) and appends through a link in a folder of a third user. Root's
// link is followed, the folder owner's is not, sticky folder or not.
constexpr uid_t kFolderOwner = 4244;

// `link_owner` is a plain user id, as three users come into play: root, the folder's owner and
// kOther, who does the writing.
struct ForeignCase {
  const char* name;
  uid_t link_owner;
  bool sticky;
  bool followed;
};

// How the child's write ended, as its exit status.
enum ChildEnd { kWritten = 0, kRefused = 1, kOtherFailure = 2 };

// Run in the child: the ids of kOther, then an append through "shared/link" (a relative
// path: the child's folder was entered while it was still root).
[[noreturn]] void append_as_other() {
  // The order matters: extra groups first, then the group ids, then the user ids. Once the user
  // ids are given up, the process no longer has the right to change its groups. All three ids of
  // each kind are set, so none is left to go back to root with.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
      ::setresuid(kOther, kOther, kOther) != 0)
    ::_exit(kOtherFailure);
  files::WriteFailure why;
  const int fd = files::open_for_writing("shared/link", O_WRONLY | O_APPEND, 0, &why);
  if (fd < 0) {
    // Exit status 1 is kept for the exact refusal expected, with its error, its link spelled as in
    // the path given, and its text. A failure of another sort, such as missing permission on the
    // file, ends as 2 and so cannot pass for a refusal. _exit leaves out the exit handlers and
    // buffered output that fork copied from the parent.
    const bool refused = why.link_refused() && why.error == EACCES && why.link == "shared/link" &&
                         why.message().find("neither you nor root") != std::string::npos;
    ::_exit(refused ? kRefused : kOtherFailure);
  }
  ::_exit(files::write_all(fd, "added\n") ? kWritten : kOtherFailure);
}

TEST(LinkRuleForAnotherUser, RootsLinkIsFollowedAndTheFolderOwnersIsNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // Where Linux's own protection of links in sticky folders is switched on, it judges two of these
  // rows the other way: it denies root's link in a sticky folder of a third user and allows the
  // folder owner's link there. The expected results thus have to come from the rule of the
  // program, with the sticky bit making no difference.
  const ForeignCase cases[] = {
      {"root's link", 0, false, true},
      {"root's link in a sticky folder", 0, true, true},
      {"the folder owner's link", kFolderOwner, false, false},
      {"the folder owner's link in a sticky folder", kFolderOwner, true, false},
      {"the user's own link", kOther, true, true},
  };
  for (const ForeignCase& c : cases) {
    const std::string dir = scratchtest::make_dir("links");
    write_text(dir + "/target", "the user's own\n");
    // The target belongs to the user who writes, so once the link is followed the file's own
    // permissions do not stand in the way, and a refusal is down to the link.
    ASSERT_EQ(::chown((dir + "/target").c_str(), kOther, kOtherGroup), 0);
    fs::create_directory(dir + "/shared");
    // Set with chmod, as the mode given when a folder is made is cut by the umask.
    ASSERT_EQ(::chmod((dir + "/shared").c_str(), c.sticky ? 01777 : 0777), 0);
    ASSERT_EQ(::chown((dir + "/shared").c_str(), kFolderOwner, kFolderOwner), 0);
    fs::create_symlink("../target", dir + "/shared/link");
    ASSERT_EQ(::lchown((dir + "/shared/link").c_str(), c.link_owner, c.link_owner), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(kOtherFailure);
      // Does not return, so the child cannot run on into the parent's checks or remove the folder
      // under it.
      append_as_other();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status means something just when the child ended by itself; after a signal the next
    // line would compare a meaningless number.
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.followed ? kWritten : kRefused) << c.name;
    EXPECT_EQ(read_text(dir + "/target"), c.followed ? "the user's own\nadded\n" : "the user's own\n") << c.name;
    fs::remove_all(dir);
  }
}

// A link to a link: each is checked in its own folder.
TEST(LinkRuleChain, APlantedLinkFurtherAlongIsRefusedToo) {
  const std::string dir = scratchtest::make_dir("links");
  fs::create_directory(dir + "/shared");
  write_text(dir + "/file", "kept\n");
  fs::create_symlink(dir + "/file", dir + "/shared/planted");
  if (!give_to_other(dir + "/shared/planted")) GTEST_SKIP() << "needs root";
  // The chain is "mine", then "shared/planted", then "file". The user's own first link is
  // followed, and its relative target is taken from the folder that holds it.
  fs::create_symlink("shared/planted", dir + "/mine");
  files::WriteFailure why;
  // O_TRUNC makes the order visible: had the file been opened before the second link was judged,
  // "kept" would be gone.
  EXPECT_LT(files::open_for_writing(dir + "/mine", O_WRONLY | O_TRUNC, 0644, &why), 0);
  EXPECT_EQ(why.link, dir + "/shared/planted");
  EXPECT_EQ(read_text(dir + "/file"), "kept\n");
  fs::remove_all(dir);
}

// Folders are made under the link rule too: never through another user's link, whether it
// stands on the way or is the last name, while the user's own link is followed.
TEST(LinkRuleForFolders, NoFolderIsMadeThroughAPlantedLink) {
  const std::string dir = scratchtest::make_dir("links");
  fs::create_directories(dir + "/shared");
  fs::create_directories(dir + "/victim");
  fs::create_symlink(dir + "/victim", dir + "/shared/planted");
  fs::create_symlink(dir + "/victim", dir + "/mine");
  // Without root the link stays the user's own, and the rows that expect a refusal would be wrong.
  // They are passed over, the others still run, and the skip is reported at the end, after the
  // folder is removed.
  const bool planted = give_to_other(dir + "/shared/planted");
  // In the second row ".." does not cancel the link before it: the walk meets "planted" first and
  // stops there. In the last row "f" has to be made for ".." to lead out of it, so the call leaves
  // a folder behind although the path ends where it began. The third row has no folder to look
  // for, as the link is the last name.
  const struct {
    const char* path;
    bool made;
    const char* made_at;  // the folder the call makes, or must not make
  } cases[] = {{"/shared/planted/a/b", false, "/victim/a"},
               {"/shared/planted/../planted/c", false, "/victim/c"},
               {"/shared/planted", false, nullptr},
               {"/mine/d/e", true, "/victim/d/e"},
               {"/shared/f/..", true, "/shared/f"}};
  for (const auto& c : cases) {
    if (!c.made && !planted) continue;
    files::WriteFailure why;
    EXPECT_EQ(files::make_directories(dir + c.path, &why), c.made) << c.path;
    if (c.made_at != nullptr) {
      EXPECT_EQ(fs::is_directory(dir + c.made_at), c.made) << c.path;
    }
    if (!c.made) {
      EXPECT_EQ(why.link, dir + "/shared/planted") << c.path;
      EXPECT_EQ(why.error, EACCES) << c.path;
    }
  }
  fs::remove_all(dir);
  if (!planted) GTEST_SKIP() << "needs root to make another's link";
}

// The forms for a new file never go through a link, not even the user's own.
TEST(OpenForWriting, TheNewFileFormsNeverFollowTheLastName) {
  const std::string dir = scratchtest::make_dir("links");
  write_text(dir + "/file", "kept\n");
  fs::create_symlink(dir + "/file", dir + "/mine");
  fs::create_symlink(dir + "/missing", dir + "/dangling");
  // The errors are those of open(2): O_NOFOLLOW on a link gives ELOOP, and O_CREAT with O_EXCL
  // gives EEXIST because the name is taken, even if the link points to nothing. With all three
  // flags EEXIST wins.
  const struct {
    const char* name;
    int flags;
    int error;
  } cases[] = {
      {"mine", O_WRONLY | O_NOFOLLOW, ELOOP},
      {"mine", O_WRONLY | O_CREAT | O_EXCL, EEXIST},
      {"dangling", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, EEXIST},
      {"dangling", O_WRONLY | O_CREAT | O_NOFOLLOW, ELOOP},
  };
  for (const auto& c : cases) {
    files::WriteFailure why;
    const int fd = files::open_for_writing(dir + "/" + c.name, c.flags, 0600, &why);
    EXPECT_LT(fd, 0) << c.name;
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(why.error, c.error) << c.name << ": " << why.message();
    // The links are the user's own, so the failure comes from the flags and must not be reported
    // as a refusal over ownership.
    EXPECT_FALSE(why.link_refused());
  }
  EXPECT_EQ(read_text(dir + "/file"), "kept\n");
  EXPECT_FALSE(fs::exists(dir + "/missing"));

  // The umask is fixed so that the mode can be compared exactly: 022 takes away write for group
  // and others, bits that 0640 does not have, so 0640 comes out whole. It belongs to the whole
  // process and is put back before the first check that could leave the test.
  const mode_t mask = ::umask(022);
  const int fd = files::open_for_writing(dir + "/new", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0640);
  ::umask(mask);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ::close(fd);
  // No WriteFailure is passed here, so the reason has to be found in errno. A path that ends in a
  // slash cannot name a new file, and "file/x" uses a regular file as a folder.
  EXPECT_LT(files::open_for_writing(dir + "/", O_WRONLY | O_CREAT, 0600), 0);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_LT(files::open_for_writing(dir + "/file/x", O_WRONLY | O_CREAT, 0600), 0);
  EXPECT_EQ(errno, ENOTDIR);
  fs::remove_all(dir);
}

// A relative path and one with "..": the walk goes where open(2) would.
TEST(OpenForWriting, RelativePathsAndDotDotReachWhereOpenWould) {
  const std::string dir = scratchtest::make_dir("links");
  fs::create_directories(dir + "/a/b");
  fs::create_symlink("../..", dir + "/a/b/up");
  const fs::path was = fs::current_path();
  fs::current_path(dir + "/a");
  // Starting in "a", the walk goes to "a/b", then "up" leads two levels up to the top folder, "a"
  // goes down, ".." comes back, and "made" is created at the top. The link's "../.." counts from
  // "a/b", where the link stands; counted from the current folder "a" it would end above the
  // test's folder.
  const int fd = files::open_for_writing("b/up/a/../made", O_WRONLY | O_CREAT | O_EXCL, 0600);
  // The current folder belongs to the whole process, so it is put back before any check can leave
  // the test.
  fs::current_path(was);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ::close(fd);
  EXPECT_TRUE(fs::is_regular_file(dir + "/made"));
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------
// replace_file.

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = scratchtest::make_dir("replace"); }
  void TearDown() override { fs::remove_all(dir_); }

  // The names in the folder: after any replacement, no temporary file may be left.
  std::vector<std::string> names() const {
    // Sorted, as a directory is listed in no fixed order and the tests compare the whole list.
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  std::string dir_;
};

TEST_F(ReplaceFile, KeepsThePermissionBitsWithoutSetuidSetgidAndSticky) {
  // Each new mode is the old one with just its nine permission bits kept, such as 06777 & 0777 =
  // 0777. The read-only row comes last: without root, write_text could not open the file again to
  // start another round.
  const struct {
    mode_t old_mode;
    mode_t new_mode;
  } cases[] = {{04755, 0755}, {02640, 0640}, {01600, 0600}, {06777, 0777}, {0444, 0444}};
  const std::string path = dir_ + "/out";
  for (const auto& c : cases) {
    write_text(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), c.old_mode), 0);
    files::WriteFailure why;
    ASSERT_TRUE(files::replace_file(path, "new", {}, &why)) << why.message();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.new_mode) << std::oct << c.old_mode;
    EXPECT_EQ(read_text(path), "new");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"out"});
}

TEST_F(ReplaceFile, ANewFileGetsItsModeLessTheUmask) {
  // The bits of 0600 and of the mask 027 do not overlap, so the private file keeps its mode whole.
  // The file made with the default mode must end without write for the group and without any bit
  // for others, which is 0640.
  const mode_t mask = ::umask(027);
  EXPECT_TRUE(files::replace_file(dir_ + "/shared", "a", {}));
  EXPECT_TRUE(files::replace_file(dir_ + "/private", "b", {.new_mode = 0600, .before_rename = {}}));
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/shared").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat((dir_ + "/private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The new bytes are flushed before the rename and the folder after it: for a new file, a
// file replaced, and a file reached through the user's own link (in the target's folder).
TEST_F(ReplaceFile, FlushesTheNewBytesBeforeTheRenameAndTheFolderAfterIt) {
  fs::create_directory(dir_ + "/collection");
  write_text(dir_ + "/collection/file", "old");
  fs::create_symlink("collection/file", dir_ + "/link");
  write_text(dir_ + "/old", "old");
  // `reached` is where the bytes end up and `folder` is the folder whose entry changes. For the
  // link both lie in "collection", not in the folder of the link, and an empty `folder` stands for
  // the test's own.
  const struct {
    const char* name;
    const char* reached;
    const char* folder;
  } cases[] = {{"new", "new", ""}, {"old", "old", ""}, {"link", "collection/file", "collection"}};
  for (const auto& c : cases) {
    // Drops what earlier rounds logged, as the whole list is compared below and one event too many
    // would fail it.
    flushlog::clear();
    files::WriteFailure why;
    ASSERT_TRUE(files::replace_file(dir_ + "/" + c.name, "new", {}, &why)) << why.message();
    // Built after replace_file has returned, when the reached path already names the new file.
    const std::vector<flushlog::Event> expected = {flushlog::flush_of(dir_ + "/" + c.reached), flushlog::renamed(),
                                                   flushlog::flush_of(dir_ + "/" + c.folder)};
    EXPECT_EQ(flushlog::events(), expected) << c.name;
  }
}

// A flush that fails fails the replacement, with the old file kept and no temporary left;
// a file system that cannot flush at all (EINVAL) has the file replaced.
TEST_F(ReplaceFile, AFailedFlushReplacesNothingAndOneThatCannotBeMadeCountsAsDone) {
  const struct {
    int error;
    bool replaced;
  } cases[] = {{EIO, false}, {ENOSPC, false}, {EINVAL, true}};
  const std::string path = dir_ + "/out";
  for (const auto& c : cases) {
    write_text(path, "old");
    files::WriteFailure why;
    bool replaced = false;
    {
      // The block limits the failing flushes to this one call; the checks below run after they
      // have ended.
      const flushlog::FailedFlushes failing(c.error);
      replaced = files::replace_file(path, "new", {}, &why);
    }
    EXPECT_EQ(replaced, c.replaced) << std::strerror(c.error);
    // After a success `why` has to be as it was made, with error 0, even though a flush inside
    // gave EINVAL.
    EXPECT_EQ(why.error, c.replaced ? 0 : c.error) << std::strerror(c.error);
    EXPECT_EQ(read_text(path), c.replaced ? "new" : "old") << std::strerror(c.error);
    EXPECT_EQ(names(), std::vector<std::string>{"out"}) << std::strerror(c.error);
  }
}

TEST_F(ReplaceFile, AsRootTheOldOwnerAndGroupStay) {
  const std::string path = dir_ + "/theirs";
  write_text(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 04755), 0);
  if (::geteuid() != 0 || !give_to_other(path)) GTEST_SKIP() << "needs root";
  // Set a second time because a change of owner clears the setuid bit on Linux; without this the
  // check for 0755 below would prove nothing.
  ASSERT_EQ(::chmod(path.c_str(), 04755), 0);
  ASSERT_TRUE(files::replace_file(path, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(st.st_gid, kOtherGroup);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(ReplaceFile, APermittedLinkStaysAndItsTargetIsReplacedInItsOwnFolder) {
  fs::create_directory(dir_ + "/collection");
  write_text(dir_ + "/collection/file", "old");
  fs::create_symlink("collection/file", dir_ + "/link");
  // A rename onto the path as given would put a file in the link's place, so the target has to be
  // found first and replaced under its own name. Listing both folders afterwards shows that no
  // temporary file stayed in either.
  ASSERT_TRUE(files::replace_file(dir_ + "/link", "new"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/link"));
  EXPECT_EQ(read_text(dir_ + "/collection/file"), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"collection", "link"}));
  std::vector<std::string> in_collection;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_ + "/collection"))
    in_collection.push_back(e.path().filename().string());
  EXPECT_EQ(in_collection, std::vector<std::string>{"file"});
}

// Without through_link not even the user's own link is followed: a link there, to a file or
// to none, is refused and stays as it was; a missing name is made, a file is replaced.
TEST_F(ReplaceFile, WithoutThroughLinkNoLinkIsFollowed) {
  write_text(dir_ + "/target", "old");
  fs::create_symlink("target", dir_ + "/link");
  fs::create_symlink("made", dir_ + "/dangling");
  write_text(dir_ + "/file", "old");
  // The same Replacement serves all rows; just `through_link` differs from the defaults.
  files::Replacement how;
  how.through_link = false;
  const struct {
    const char* name;
    bool replaced;
  } cases[] = {{"link", false}, {"dangling", false}, {"missing", true}, {"file", true}};
  for (const auto& c : cases) {
    files::WriteFailure why;
    EXPECT_EQ(files::replace_file(dir_ + "/" + c.name, "new", how, &why), c.replaced) << c.name;
    if (c.replaced) {
      EXPECT_EQ(read_text(dir_ + "/" + c.name), "new") << c.name;
    } else {
      EXPECT_EQ(why.error, EINVAL) << c.name;
    }
  }
  EXPECT_EQ(read_text(dir_ + "/target"), "old");
  EXPECT_TRUE(fs::is_symlink(dir_ + "/link"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/dangling"));
  // "made", the target of the dangling link, is not in the list, so the refused call did not
  // create it either.
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "file", "link", "missing", "target"}));
}

TEST_F(ReplaceFile, APlantedLinkIsRefusedAndItsTargetUnchanged) {
  fs::create_directory(dir_ + "/victim");
  write_text(dir_ + "/victim/file", "old");
  fs::create_symlink(dir_ + "/victim/file", dir_ + "/out");
  if (!give_to_other(dir_ + "/out")) GTEST_SKIP() << "needs root";
  files::WriteFailure why;
  // Refused before anything is put in the folder: the list of names below holds just the link and
  // the folder made above.
  EXPECT_FALSE(files::replace_file(dir_ + "/out", "attacker's", {}, &why));
  EXPECT_EQ(why.link, dir_ + "/out");
  EXPECT_EQ(read_text(dir_ + "/victim/file"), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"out", "victim"}));
}

TEST_F(ReplaceFile, FailuresLeaveTheOldFileAndNoTemporary) {
  write_text(dir_ + "/out", "old");
  fs::create_directory(dir_ + "/folder");
  ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
  // Half the text is written before the failure, so there is a temporary file to clean up. errno
  // is set by hand last, and this value has to outlive the clean-up and arrive in `why.error`.
  const auto failing_write = [](int fd) {
    files::write_all(fd, "half");
    errno = ENOSPC;
    return false;
  };
  // The rows fail at different stages: in the writing, in the hook, and because of what the path
  // names. A hook that returns false is reported as EAGAIN, and a missing folder is not made but
  // gives ENOENT. The rows share one folder, so the final checks cover them all together.
  const struct {
    const char* name;
    std::function<bool(int)> write;
    files::Replacement how;
    int error;
  } cases[] = {
      {"out", failing_write, {}, ENOSPC},
      {"out",
       failing_write,
       {.before_rename =
            [](int) {
              ADD_FAILURE() << "no hook after a failed write";
              return true;
            }},
       ENOSPC},
      {"out", [](int fd) { return files::write_all(fd, "new"); }, {.before_rename = [](int) { return false; }}, EAGAIN},
      {"folder", [](int fd) { return files::write_all(fd, "new"); }, {}, EISDIR},
      {"pipe", [](int fd) { return files::write_all(fd, "new"); }, {}, EINVAL},
      {"missing/out", [](int fd) { return files::write_all(fd, "new"); }, {}, ENOENT},
  };
  for (const auto& c : cases) {
    files::WriteFailure why;
    EXPECT_FALSE(files::replace_file(dir_ + "/" + c.name, c.write, c.how, &why)) << c.name;
    EXPECT_EQ(why.error, c.error) << c.name << ": " << why.message();
  }
  EXPECT_EQ(read_text(dir_ + "/out"), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"folder", "out", "pipe"}));
}

// The hook sees the file about to be replaced, and a lock it takes there lasts over the
// rename: another descriptor of the old file cannot lock it until replace_file is done.
TEST_F(ReplaceFile, TheHookHoldsTheOldFileOverTheRename) {
  const std::string path = dir_ + "/out";
  write_text(path, "old");
  struct stat old {};
  ASSERT_EQ(::stat(path.c_str(), &old), 0);
  // Opened before the replacement, so it goes on referring to the old file after the name has
  // passed to the new one.
  const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  std::vector<std::string> seen;
  files::Replacement how;
  // The hook is called with an open descriptor of the old file. It can be read and written, and
  // the path still gives "old", so the rename has not happened yet. The lock is not released here;
  // it ends when the descriptor is closed.
  how.before_rename = [&](int existing) {
    struct stat st {};
    EXPECT_EQ(::fstat(existing, &st), 0);
    EXPECT_EQ(st.st_ino, old.st_ino);
    EXPECT_EQ(::fcntl(existing, F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_EQ(::flock(existing, LOCK_EX | LOCK_NB), 0);
    seen.push_back(read_text(path));
    return true;
  };
  ASSERT_TRUE(files::replace_file(path, "new", how));
  EXPECT_EQ(seen, std::vector<std::string>{"old"});
  EXPECT_EQ(read_text(path), "new");
  // A flock lock belongs to the open that took it, so this second open of the same file conflicts
  // with it even within one process. Getting the lock here shows that replace_file closed the
  // hook's descriptor.
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the hook's lock ended with replace_file";
  ::close(other);

  // Starts at 0, so the -1 below proves that the hook was called even with no file to replace.
  int given = 0;
  how.before_rename = [&](int existing) {
    given = existing;
    return true;
  };
  ASSERT_TRUE(files::replace_file(dir_ + "/new", "made", how));
  EXPECT_EQ(given, -1) << "no file to replace";
}

// Another program that puts a file in place while the replacement is written or waits for
// the old file's lock wins: nothing is renamed over its file, which stays as it made it,
// and no temporary file is left.
TEST_F(ReplaceFile, AFileThatTookTheNameMeanwhileIsNotReplaced) {
  const std::string path = dir_ + "/out";
  const struct {
    const char* name;
    bool existed;  // whether there was a file to replace at the start
  } cases[] = {{"a file renamed over the old one", true}, {"a file made where there was none", false}};
  for (const auto& c : cases) {
    // Each round starts without the file the round before left there; removing a missing one is no
    // error.
    fs::remove(path);
    if (c.existed) write_text(path, "old");
    files::Replacement how;
    // The hook runs late, after the start has noted what was at the path, so it can play the other
    // program at a fixed moment instead of by chance timing. Renaming a finished file over the
    // name gives the path a different inode in the first round and a file where there was none in
    // the second.
    how.before_rename = [&](int) {
      write_text(dir_ + "/theirs", "another program's");
      fs::rename(dir_ + "/theirs", path);
      return true;
    };
    files::WriteFailure why;
    EXPECT_FALSE(files::replace_file(path, "new", how, &why)) << c.name;
    EXPECT_EQ(why.error, ESTALE) << c.name << ": " << why.message();
    EXPECT_EQ(read_text(path), "another program's") << c.name;
    EXPECT_EQ(names(), std::vector<std::string>{"out"}) << c.name;
  }
}

// A name fits if it has a leading dot, at least one character of a file name, ".talvtmp." in lower
// case and then exactly six letters or digits. The refused rows break one of these at a time: five
// or seven at the end, no dot, no file name, no marker, a hyphen, capitals in the marker.
TEST(TemporaryName, OnlyTheProgramsOwnPattern) {
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".TALVO.TXT.talvtmp.a1B2c3", true},   {".x.talvtmp.ZZZZZZ", true},         {".TALVO.TXT.talvtmp.a1B2c", false},
      {".TALVO.TXT.talvtmp.a1B2c3d", false}, {"TALVO.TXT.talvtmp.a1B2c3", false}, {".talvtmp.a1B2c3", false},
      {".TALVO.TXT.a1B2c3", false},          {".x.talvtmp.a1-2c3", false},        {".x.TALVTMP.a1B2c3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files::is_temporary_name(c.name), c.ours) << c.name;
}

// Stale: a day old and older. Only the programs' own regular files of the user go.
TEST_F(ReplaceFile, StaleTemporariesGoAndEverythingElseStays) {
  // Sets access and modification time back by the given hours. AT_SYMLINK_NOFOLLOW makes a link
  // itself old; without it the time would go to "kept", and the link would stay for being new
  // rather than for being a link.
  const auto age = [&](const std::string& name, std::chrono::hours hours) {
    const auto when = std::chrono::system_clock::now() - hours;
    const struct timespec times[2] = {{std::chrono::system_clock::to_time_t(when), 0},
                                      {std::chrono::system_clock::to_time_t(when), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  };
  write_text(dir_ + "/.out.talvtmp.OLD111", "killed run");
  age(".out.talvtmp.OLD111", std::chrono::hours(25));
  // 23 hours lies just under the limit of a day and 25 hours, above, just over it, so a limit that
  // is off by more than an hour shows.
  write_text(dir_ + "/.out.talvtmp.New222", "another run, still writing");
  age(".out.talvtmp.New222", std::chrono::hours(23));
  write_text(dir_ + "/.out.other.OLD333", "not ours");
  age(".out.other.OLD333", std::chrono::hours(48));
  // The name and age of this folder and of the link below fit, so their kind alone keeps them.
  fs::create_directory(dir_ + "/.dir.talvtmp.OLD444");
  age(".dir.talvtmp.OLD444", std::chrono::hours(48));
  write_text(dir_ + "/kept", "a file the link points to");
  fs::create_symlink("kept", dir_ + "/.lnk.talvtmp.OLD555");
  age(".lnk.talvtmp.OLD555", std::chrono::hours(48));
  std::vector<std::string> expected = {".dir.talvtmp.OLD444", ".lnk.talvtmp.OLD555", ".out.other.OLD333",
                                       ".out.talvtmp.New222", "kept"};
  // A file of another user can be set up just as root; otherwise it is neither made nor expected.
  if (::geteuid() == 0) {
    write_text(dir_ + "/.theirs.talvtmp.OLD666", "another user's");
    age(".theirs.talvtmp.OLD666", std::chrono::hours(48));
    ASSERT_TRUE(give_to_other(dir_ + "/.theirs.talvtmp.OLD666"));
    expected.push_back(".theirs.talvtmp.OLD666");
  }
  std::sort(expected.begin(), expected.end());
  // An ordinary replacement clears the stale files out of its folder on the way, with no separate
  // call.
  ASSERT_TRUE(files::replace_file(dir_ + "/out", "new"));
  // Puts "out" at its place in the sorted list, so the list stays in the order names() gives.
  expected.insert(std::upper_bound(expected.begin(), expected.end(), "out"), "out");
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(read_text(dir_ + "/kept"), "a file the link points to");

  write_text(dir_ + "/.state.talvtmp.OLD777", "killed compaction");
  age(".state.talvtmp.OLD777", std::chrono::hours(30));
  // The result is the number of files removed. It is 1 because the file of the first part went
  // with the replacement above, and the entries that had to stay then still stay now.
  EXPECT_EQ(files::remove_stale_temporaries(dir_), 1);
  EXPECT_EQ(names(), expected);
}

}  // namespace
