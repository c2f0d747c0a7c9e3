#include "verses/verses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

verses::TALVO numbered_record(int i) {
  verses::TALVO r;
  std::memset(r.text, 'a' + i % 26, sizeof r.text);
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %d", i);
  return r;
}

std::string bytes_of(const verses::TALVO& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

std::string records_bytes(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += bytes_of(numbered_record(i));
  return bytes;
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every test runs in a fresh directory of its own, which is the current directory.
class VersesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    char pattern[] = "/tmp/verses_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  fs::path old_dir_;
  fs::path dir_;
};

// Lowers the limit on the size of the files this process writes, so that a write that
// would reach past `bytes` is cut short, as on a full disk. The signal that would end the
// process is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

TEST_F(VersesTest, TheFileIsFoundInAnyCaseAndANewOneIsNamedInCapitals) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::string path;
  } cases[] = {
      {{}, {}, "TALVO.TXT"},
      {{"talvo.txt"}, {}, "talvo.txt"},
      {{"Talvo.Txt"}, {}, "Talvo.Txt"},
      {{"talvo.txt", "TALVO.TXT", "Talvo.txt"}, {}, "TALVO.TXT"},
      {{"talvo.txt", "Talvo.txt"}, {}, "Talvo.txt"},
      {{"talvo.txt.bak", "xtalvo.txt", "talvo.tx"}, {}, "TALVO.TXT"},
      {{"Talvo.TXT"}, {"talvo.txt"}, "Talvo.TXT"},
      {{}, {"talvo.txt"}, "TALVO.TXT"},
  };
  for (const Case& c : cases) {
    for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    for (const std::string& f : c.files) write_file(f, "");
    for (const std::string& d : c.directories) fs::create_directory(d);
    EXPECT_EQ(verses::file_path(), c.path) << "with " << c.files.size() << " files";
  }
}

TEST_F(VersesTest, OpenFileReadsTheLowerCaseFile) {
  write_file("talvo.txt", records_bytes(1));
  std::FILE* f = verses::open_file("rb");
  ASSERT_NE(f, nullptr);
  verses::TALVO r{};
  EXPECT_TRUE(verses::read_next(f, r));
  EXPECT_EQ(bytes_of(r), bytes_of(numbered_record(0)));
  std::fclose(f);
}

// A directory or a pipe is no verse file: opening it fails at once, for reading as for
// update, so the quiz reports a file it cannot open rather than a file without records, and
// neither program waits on a pipe for data that never comes.
TEST_F(VersesTest, ADirectoryOrAPipeOfTheNameIsNotOpened) {
  struct Case {
    const char* name;
    bool pipe;  // false: a directory
  } cases[] = {{"TALVO.TXT", false}, {"talvo.txt", false}, {"TALVO.TXT", true}, {"Talvo.txt", true}};
  for (const Case& c : cases) {
    for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    int pipe_ends = -1;
    if (c.pipe) {
      ASSERT_EQ(::mkfifo(c.name, 0600), 0);
      // Both ends held open, so that a faulty open for reading does not block the test.
      pipe_ends = ::open(c.name, O_RDWR | O_NONBLOCK);
      ASSERT_GE(pipe_ends, 0);
    } else {
      fs::create_directory(c.name);
    }
    for (const char* mode : {"rb", "r+b"}) {
      std::FILE* f = verses::open_file(mode);
      EXPECT_EQ(f, nullptr) << c.name << (c.pipe ? " (a pipe)" : " (a directory)") << " opened with " << mode;
      if (f != nullptr) std::fclose(f);
    }
    if (pipe_ends >= 0) ::close(pipe_ends);
  }
}

TEST_F(VersesTest, OnlyWholeRecordsAreRead) {
  struct Case {
    std::size_t bytes;
    int records;
  } cases[] = {{0, 0}, {319, 0}, {960, 3}, {4 * 320 + 100, 4}, {4 * 320 + 319, 4}, {150 * 320, 150}};
  const std::string all = records_bytes(150) + std::string(320, 'z');
  for (const Case& c : cases) {
    write_file("TALVO.TXT", all.substr(0, c.bytes));
    std::FILE* f = verses::open_file("rb");
    ASSERT_NE(f, nullptr);
    int n = 0;
    verses::TALVO r{};
    while (verses::read_next(f, r)) {
      EXPECT_EQ(bytes_of(r), bytes_of(numbered_record(n))) << c.bytes << " bytes, record " << n;
      ++n;
    }
    EXPECT_EQ(n, c.records) << c.bytes << " bytes";

    const verses::TALVO before = numbered_record(77);
    const long beyond[] = {c.records, c.records + 1, -1, std::numeric_limits<long>::max()};
    for (const long k : beyond) {
      r = before;
      EXPECT_FALSE(verses::read_record(f, k, r)) << c.bytes << " bytes, record " << k;
      EXPECT_EQ(bytes_of(r), bytes_of(before)) << "a failed read leaves the buffer";
    }
    if (c.records > 0) {
      EXPECT_TRUE(verses::read_record(f, c.records - 1, r));
      EXPECT_EQ(bytes_of(r), bytes_of(numbered_record(c.records - 1)));
    }
    std::fclose(f);
  }
}

TEST_F(VersesTest, RewriteChangesOnlyRecordKAndReadsOnAfterIt) {
  const std::string original = records_bytes(4) + "tail";
  write_file("TALVO.TXT", original);
  std::FILE* f = verses::open_file("r+b");
  ASSERT_NE(f, nullptr);
  verses::TALVO r{};
  ASSERT_TRUE(verses::read_record(f, 2, r));
  const verses::TALVO changed = numbered_record(20);
  EXPECT_TRUE(verses::rewrite_record(f, 2, changed));
  EXPECT_TRUE(verses::read_next(f, r));
  EXPECT_EQ(bytes_of(r), bytes_of(numbered_record(3)));
  std::fclose(f);

  std::string expected = original;
  expected.replace(2 * 320, 320, bytes_of(changed));
  EXPECT_EQ(read_file("TALVO.TXT"), expected);
}

TEST_F(VersesTest, RewriteOfARecordThatIsNotThereOrOnAReadOnlyStreamWritesNothing) {
  const std::string original = records_bytes(4) + "tail";
  write_file("TALVO.TXT", original);
  std::FILE* f = verses::open_file("r+b");
  ASSERT_NE(f, nullptr);
  for (const long k : {4L, 5L, -1L, std::numeric_limits<long>::max()})
    EXPECT_FALSE(verses::rewrite_record(f, k, numbered_record(9))) << k;
  std::fclose(f);

  f = verses::open_file("rb");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(verses::rewrite_record(f, 1, numbered_record(9)));
  std::fclose(f);
  EXPECT_EQ(read_file("TALVO.TXT"), original);
}

TEST_F(VersesTest, ACutShortRewritePutsTheOldBytesBack) {
  const std::string original = records_bytes(4);
  write_file("TALVO.TXT", original);
  std::FILE* f = verses::open_file("r+b");
  ASSERT_NE(f, nullptr);
  {
    FileSizeLimit limit(2 * 320 + 100);  // the write of record 2 stops after 100 bytes
    EXPECT_FALSE(verses::rewrite_record(f, 2, numbered_record(20)));
  }
  std::fclose(f);
  EXPECT_EQ(read_file("TALVO.TXT"), original);
}

TEST_F(VersesTest, AppendGrowsTheFileByOneRecordAndCreatesItWhenMissing) {
  ASSERT_TRUE(verses::append_record(numbered_record(0)));
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(1));
  ASSERT_TRUE(verses::append_record(numbered_record(1)));
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(2));

  fs::rename("TALVO.TXT", "talvo.txt");
  ASSERT_TRUE(verses::append_record(numbered_record(2)));
  EXPECT_EQ(read_file("talvo.txt"), records_bytes(3));
  EXPECT_FALSE(fs::exists("TALVO.TXT")) << "the append went to the lower-case file";
}

TEST_F(VersesTest, AFailedAppendLeavesTheFileAtItsOldLength) {
  const std::string original = records_bytes(3) + "xy";
  write_file("TALVO.TXT", original);
  {
    FileSizeLimit limit(original.size() + 100);  // room for 100 of the 320 bytes
    EXPECT_FALSE(verses::append_record(numbered_record(9)));
  }
  EXPECT_EQ(read_file("TALVO.TXT"), original);

  fs::remove("TALVO.TXT");
  ASSERT_EQ(::mkfifo("TALVO.TXT", 0600), 0);
  EXPECT_FALSE(verses::append_record(numbered_record(9))) << "a pipe with no reader";
  fs::remove("TALVO.TXT");

  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", "TALVO.TXT");
    EXPECT_FALSE(verses::append_record(numbered_record(9))) << "a device that is always full";
  }
}

TEST_F(VersesTest, AppendInADirectoryThatMayNotBeWrittenFailsAndCreatesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any directory";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(verses::append_record(numbered_record(0)));
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists("TALVO.TXT"));
}

TEST_F(VersesTest, TheAnswerIsReadUpToTheNulAndAtMost19Characters) {
  struct Case {
    std::string field;  // the 20 bytes, padded with NULs
    std::string answer;
  } cases[] = {
      {"Ode", "Ode"},
      {"", ""},
      {"1234567890123456789", "1234567890123456789"},
      {"12345678901234567890", "1234567890123456789"},
      {std::string("Ode\0remains", 11), "Ode"},
      {std::string("\0remains", 8), ""},
  };
  for (const Case& c : cases) {
    verses::TALVO r;
    std::memset(r.verse, 0, sizeof r.verse);
    std::memcpy(r.verse, c.field.data(), c.field.size());
    EXPECT_EQ(verses::answer_of(r), c.answer);
  }
}

struct AnswerCase {
  const char* name;
  std::string field;  // the 20 bytes of the answer field, NUL-filled when shorter
  std::string shown;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ShownAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ShownAnswer, IsBoundedAndCannotMoveTheCursor) {
  const AnswerCase c = GetParam();
  verses::TALVO r = numbered_record(1);
  std::memset(r.verse, 0, sizeof r.verse);
  std::memcpy(r.verse, c.field.data(), std::min(c.field.size(), sizeof r.verse));
  EXPECT_EQ(verses::shown_answer(r), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ShownAnswer,
    testing::Values(AnswerCase{"plain", "Ozymandias", "Ozymandias"}, AnswerCase{"empty", "", ""},
                    AnswerCase{"nineteen", "The Tyger and Lamb.", "The Tyger and Lamb."},
                    AnswerCase{"no_nul", "Twenty characters!!!", "Twenty characters!!"},
                    AnswerCase{"console_controls", "a\ab\bc\nd\re", "a b c d e"},
                    AnswerCase{"other_controls_stay", std::string("\x01\x1b[2J\x7f", 6), std::string("\x01\x1b[2J\x7f", 6)},
                    AnswerCase{"after_the_nul", std::string("ab\0\n\ncd", 7), "ab"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
