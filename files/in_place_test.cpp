// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "files/files.h"
#include "tests/harness/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the in-place writes, locks and renames of files.h against real files in a scratch
// directory. SetUp only names the file, so a test writes it before opening it, and TearDown
// removes the whole tree even when a test stopped early. Contents are read back through the path,
// not through the descriptor under test.
class InPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchtest::make_dir("in-place");
    path_ = dir_ + "/file";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write_text(const std::string& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }
  // A file that yields no contents reads as "(none)", so a comparison fails with a visible word
  // instead of throwing.
  std::string text(const std::string& path) const { return files::read_file(path).value_or("(none)"); }
  // Passes no mode, so `flags` must not hold O_CREAT. Each call makes an open file description of
  // its own, which the lock tests rely on: these locks belong to the description, not to the
  // process.
  int open_file(int flags) const { return ::open(path_.c_str(), flags | O_CLOEXEC); }

  std::string dir_, path_;
};

TEST_F(InPlace, WriteAtPutsEveryByteAtItsOffsetAndLeavesTheFileOffset) {
  const struct {
    const char* before;
    off_t offset;
    const char* bytes;
    // A std::string, because zeros inside would end a C string: "XY" at 4 in the two-byte "ab"
    // leaves bytes 2 and 3 as a gap that reads as zeros.
    std::string after;
  } cases[] = {
      {"abcdef", 0, "XY", "XYcdef"},
      {"abcdef", 4, "XY", "abcdXY"},
      {"abcdef", 5, "XYZ", "abcdeXYZ"},
      {"ab", 4, "XY", std::string("ab\0\0XY", 6)},
      {"abcdef", 2, "", "abcdef"},
  };
  for (const auto& c : cases) {
    write_text(path_, c.before);
    const int fd = open_file(O_RDWR);
    ASSERT_GE(fd, 0);
    // For the empty case this is 0: write_at's loop never runs, and 0 is still the full count.
    const std::size_t count = std::strlen(c.bytes);
    EXPECT_EQ(files::write_at(fd, c.bytes, count, c.offset), count) << c.before << " at " << c.offset;
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "the file offset stays";
    ::close(fd);
    EXPECT_EQ(text(path_), c.after) << c.before << " at " << c.offset;
  }
}

TEST_F(InPlace, WriteAtSaysWhyNothingWasWritten) {
  write_text(path_, "kept");
  const int read_only = open_file(O_RDONLY);
  ASSERT_GE(read_only, 0);
  errno = 0;
  // A failure shows as a short count, never as -1: the first pwrite fails, the loop stops with 0
  // bytes done, and errno keeps the reason.
  EXPECT_EQ(files::write_at(read_only, "XY", 2, 0), 0u);
  EXPECT_EQ(errno, EBADF);
  ::close(read_only);
  EXPECT_EQ(text(path_), "kept");
  // Writes to this device fail with ENOSPC, which gives a full disk without filling one. Where it
  // cannot be opened, this part is passed over.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    errno = 0;
    EXPECT_EQ(files::write_at(full, "XY", 2, 0), 0u);
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
  }
}

TEST_F(InPlace, TruncateFileCutsOrLengthensWithZeros) {
  const struct {
    off_t length;
    std::string after;
  } cases[] = {{3, "abc"}, {0, ""}, {6, "abcdef"}, {8, std::string("abcdef\0\0", 8)}};
  for (const auto& c : cases) {
    write_text(path_, "abcdef");
    const int fd = open_file(O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(files::truncate_file(fd, c.length)) << c.length;
    ::close(fd);
    EXPECT_EQ(text(path_), c.after) << c.length;
  }
  write_text(path_, "abcdef");
  const int read_only = open_file(O_RDONLY);
  ASSERT_GE(read_only, 0);
  errno = 0;
  EXPECT_FALSE(files::truncate_file(read_only, 1));
  // No single value is expected, since ftruncate may report either EBADF or EINVAL for a
  // descriptor not open for writing.
  EXPECT_NE(errno, 0);
  ::close(read_only);
  EXPECT_EQ(text(path_), "abcdef");
}

TEST_F(InPlace, ChangeModeSetsThePermissionBits) {
  write_text(path_, "x");
  const int fd = open_file(O_RDONLY);
  ASSERT_GE(fd, 0);
  // fchmod asks for ownership, not write access, so the read-only descriptor is enough, and 0400
  // does not hinder the change to 0644 after it.
  for (const mode_t mode : {0600, 0640, 0400, 0644}) {
    EXPECT_TRUE(files::change_mode(fd, mode));
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  ::close(fd);
  errno = 0;
  EXPECT_FALSE(files::change_mode(fd, 0600));
  EXPECT_EQ(errno, EBADF);
}

TEST_F(InPlace, ReserveRoomTakesDiskSpaceAndKeepsTheSize) {
  write_text(path_, "abc");
  const int fd = open_file(O_RDWR);
  ASSERT_GE(fd, 0);
  constexpr off_t kRoom = 1 << 20;
  if (!files::reserve_room(fd, 3, kRoom)) {
    // Saved first, as close may change errno before the check below reads it.
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(error, EOPNOTSUPP) << std::strerror(error);
    GTEST_SKIP() << "the file system of TMPDIR takes no reservation";
  }
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 3);
  // st_blocks counts units of 512 bytes, whatever the file system's block size, so the 1,048,576
  // bytes reserved need at least 2048 of them.
  EXPECT_GE(static_cast<off_t>(st.st_blocks) * 512, kRoom);
  const int read_only = open_file(O_RDONLY);
  errno = 0;
  EXPECT_FALSE(files::reserve_room(read_only, 0, kRoom));
  EXPECT_EQ(errno, EBADF);
  ::close(read_only);
  ::close(fd);
  EXPECT_EQ(text(path_), "abc");
}

// Two descriptors of one file in one process exclude each other as two processes do.
TEST_F(InPlace, RecordLocksShareReadingAndExcludeWriting) {
  using files::RecordLock;
  write_text(path_, "x");
  const struct {
    RecordLock held, wanted;
    bool taken;
  } cases[] = {{RecordLock::read, RecordLock::read, true},
               {RecordLock::read, RecordLock::write, false},
               {RecordLock::write, RecordLock::read, false},
               {RecordLock::write, RecordLock::write, false}};
  for (const auto& c : cases) {
    const int holder = open_file(O_RDWR);
    const int other = open_file(O_RDWR);
    // With no wait, lock_records still tries once before it looks at the deadline.
    ASSERT_TRUE(files::lock_records(holder, c.held, std::chrono::seconds(0)));
    errno = 0;
    EXPECT_EQ(files::lock_records(other, c.wanted, std::chrono::seconds(0)), c.taken);
    if (!c.taken) {
      EXPECT_EQ(errno, EAGAIN);
    }
    files::unlock_records(holder);
    // After read against read, `other` already holds this lock, and setting it again succeeds; in
    // the other three cases this is its first success.
    EXPECT_TRUE(files::lock_records(other, c.wanted, std::chrono::seconds(0))) << "free once let go";
    ::close(holder);
    ::close(other);
  }
}

// A lock let go while another waits for it is taken by the one waiting.
TEST_F(InPlace, RecordLockWaitsForTheHolder) {
  write_text(path_, "x");
  const int holder = open_file(O_RDWR);
  const int waiter = open_file(O_RDWR);
  ASSERT_TRUE(files::lock_records(holder, files::RecordLock::write, std::chrono::seconds(0)));
  std::thread letting_go([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    files::unlock_records(holder);
  });
  // The 30 seconds are only a ceiling. The waiter retries about every 5 ms, so it normally returns
  // soon after the release at 50 ms.
  EXPECT_TRUE(files::lock_records(waiter, files::RecordLock::write, std::chrono::seconds(30)));
  // Joined before the closes, so the thread cannot unlock a descriptor already closed.
  letting_go.join();
  ::close(holder);
  ::close(waiter);
}

TEST_F(InPlace, TheLockAloneIsOneHoldersAtATime) {
  write_text(path_, "x");
  const int first = open_file(O_RDWR);
  const int second = open_file(O_RDWR);
  EXPECT_TRUE(files::try_lock_alone(first));
  errno = 0;
  EXPECT_FALSE(files::try_lock_alone(second));
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(first);
  // Closing the only descriptor of `first`'s description drops its flock, with no unlock call.
  EXPECT_TRUE(files::try_lock_alone(second)) << "free once its holder closed";
  ::close(second);
}

TEST_F(InPlace, RenameMovesTheNameAndReplacesALinkNotItsTarget) {
  write_text(path_, "new");
  write_text(dir_ + "/target", "target's own");
  fs::create_symlink(dir_ + "/target", dir_ + "/link");
  ASSERT_TRUE(files::rename_for_writing(path_, dir_ + "/link"));
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_FALSE(fs::is_symlink(dir_ + "/link"));
  EXPECT_EQ(text(dir_ + "/link"), "new");
  EXPECT_EQ(text(dir_ + "/target"), "target's own");

  files::WriteFailure why;
  // The first rename took path_ away, so now the source is missing.
  EXPECT_FALSE(files::rename_for_writing(path_, dir_ + "/other", &why));
  EXPECT_EQ(why.error, ENOENT);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(why.link_refused());
}

// Another user's link on the way to either name: nothing is renamed.
TEST_F(InPlace, RenameIsRefusedThroughAPlantedFolderLink) {
  fs::create_directory(dir_ + "/victim");
  write_text(dir_ + "/victim/file", "victim's own");
  write_text(path_, "new");
  fs::create_symlink(dir_ + "/victim", dir_ + "/planted");
  // lchown changes the link itself; chown would follow it and change the victim folder's owner.
  if (::lchown((dir_ + "/planted").c_str(), 4242, 4343) != 0) GTEST_SKIP() << "needs root to make another's link";
  const struct {
    // The link stands first in the target's path, then in the source's.
    std::string from, to;
  } cases[] = {{path_, dir_ + "/planted/file"}, {dir_ + "/planted/file", dir_ + "/moved"}};
  for (const auto& c : cases) {
    files::WriteFailure why;
    EXPECT_FALSE(files::rename_for_writing(c.from, c.to, &why)) << c.from << " to " << c.to;
    EXPECT_EQ(why.link, dir_ + "/planted");
    EXPECT_EQ(why.error, EACCES);
  }
  // Followed, the link would have let the first case overwrite this file with "new" and the second
  // move it away.
  EXPECT_EQ(text(dir_ + "/victim/file"), "victim's own");
  EXPECT_EQ(text(path_), "new");
  EXPECT_FALSE(fs::exists(dir_ + "/moved"));
}

}  // namespace
