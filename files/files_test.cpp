#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "tests/harness/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { regular, missing, directory, pipe, zero_device, link_to_regular };

struct Case {
  const char* name;
  Kind kind;
  int flags;
  bool opens;
  int error = 0;  // errno when it does not open
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OpenRegular : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    dir_ = scratchtest::make_dir("files");
    path_ = dir_ + "/file";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes `path_` a thing of the given kind.
  void make(Kind kind) {
    switch (kind) {
      case Kind::regular: std::ofstream(path_) << "text\n"; break;
      case Kind::missing: break;
      case Kind::directory: fs::create_directory(path_); break;
      case Kind::pipe: ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0); break;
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
    const int error = errno;
    EXPECT_LT(fd, 0);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    return;
  }
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again for its use";
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ::close(fd);
}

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

TEST(SyncDirectory, FlushesADirectoryAndRefusesWhatIsNone) {
  const std::string dir = scratchtest::make_dir("files");
  std::ofstream(dir + "/text") << "made in it\n";
  EXPECT_TRUE(files::sync_directory(dir));
  EXPECT_TRUE(files::sync_directory(dir + "/"));
  EXPECT_FALSE(files::sync_directory(dir + "/text")) << "a regular file is no directory";
  EXPECT_FALSE(files::sync_directory(dir + "/missing"));
  fs::remove_all(dir);
}

// A pipe takes at most its buffer at a time: the rest goes out in further writes.
TEST(WriteAll, WritesEverythingThroughPartialWritesAndSaysWhenItCannot) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes(1 << 20, 'x');
  std::string read_back;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      read_back.append(buffer, static_cast<std::size_t>(got));
  });
  EXPECT_TRUE(files::write_all(ends[1], bytes));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(read_back.size(), bytes.size());
  EXPECT_EQ(read_back, bytes);

  errno = 0;
  EXPECT_FALSE(files::write_all(ends[1], "closed"));
  EXPECT_EQ(errno, EBADF);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    EXPECT_FALSE(files::write_all(full, "no room"));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
  }
  EXPECT_TRUE(files::write_all(ends[1], "")) << "nothing to write is written";
}

}  // namespace
