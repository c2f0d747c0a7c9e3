// SPDX-License-Identifier: MIT
#include "verses/verses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "files/files.h"
#include "tests/harness/flush_log.h"
#include "tests/harness/scratch_dir.h"
#include "verses/verses_internal.h"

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

void write_file(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

std::string read_file(const std::string& name) { return files::read_file(name).value_or(""); }

// A rewrite of record k over what it holds now, as when no other session saved over it
// since it was read: true when it landed in place.
bool rewrite(std::FILE* f, long k, const verses::TALVO& record) {
  verses::TALVO now{};
  verses::read_record(f, k, now);
  return verses::rewrite_record(f, k, record, now) == verses::Rewritten::in_place;
}

// Every test runs in a fresh directory of its own, which is the current directory.
class VersesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    verses::seam::seams() = verses::seam::Seams{};
    old_dir_ = fs::current_path();
    dir_ = scratchtest::make_dir("verses");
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

// The file named with use_file takes TALVO.TXT's place for every access, its .partial file
// included, until the name is taken back.
TEST_F(VersesTest, ANamedFileIsTheVerseFileForReadsAndWrites) {
  struct Unnamed {
    ~Unnamed() { verses::use_file(""); }
  } unnamed;
  write_file("TALVO.TXT", records_bytes(2));
  fs::create_directory("sub");
  const std::string piece = records_bytes(1).substr(0, 100);
  write_file("sub/poems.dat", records_bytes(3) + piece);
  verses::use_file("sub/poems.dat");
  EXPECT_TRUE(verses::file_given());
  EXPECT_EQ(verses::file_name(), "sub/poems.dat");
  EXPECT_EQ(verses::file_path(), "sub/poems.dat");
  EXPECT_EQ(verses::partial_path(), "sub/poems.dat.partial");

  std::FILE* f = verses::open_file("r+b");
  ASSERT_NE(f, nullptr);
  verses::TALVO r;
  ASSERT_TRUE(verses::read_record(f, 2, r));
  EXPECT_EQ(bytes_of(r), bytes_of(numbered_record(2)));
  EXPECT_TRUE(rewrite(f, 1, numbered_record(7)));
  std::fclose(f);
  EXPECT_EQ(verses::append_record(numbered_record(8)), verses::Appended::piece_kept);
  EXPECT_EQ(read_file("sub/poems.dat"), bytes_of(numbered_record(0)) + bytes_of(numbered_record(7)) +
                                            bytes_of(numbered_record(2)) + bytes_of(numbered_record(8)));
  EXPECT_EQ(read_file("sub/poems.dat.partial"), piece);
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(2));
  EXPECT_FALSE(fs::exists("TALVO.TXT.partial"));

  verses::use_file("");
  EXPECT_FALSE(verses::file_given());
  EXPECT_EQ(verses::file_name(), "TALVO.TXT");
  EXPECT_EQ(verses::file_path(), "TALVO.TXT");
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
TEST_F(VersesTest, ADirectoryAPipeOrADeviceOfTheNameIsNotOpened) {
  enum class Kind { directory, pipe, device };
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {{"TALVO.TXT", Kind::directory}, {"talvo.txt", Kind::directory}, {"TALVO.TXT", Kind::pipe},
               {"Talvo.txt", Kind::pipe},      {"TALVO.TXT", Kind::device},    {"talvo.txt", Kind::device}};
  for (const Case& c : cases) {
    for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    int pipe_ends = -1;
    if (c.kind == Kind::pipe) {
      ASSERT_EQ(::mkfifo(c.name, 0600), 0);
      // Both ends held open, so that a faulty open for reading does not block the test.
      pipe_ends = ::open(c.name, O_RDWR | O_NONBLOCK);
      ASSERT_GE(pipe_ends, 0);
    } else if (c.kind == Kind::directory) {
      fs::create_directory(c.name);
    } else {
      fs::create_symlink("/dev/zero", c.name);
    }
    for (const char* mode : {"rb", "r+b"}) {
      std::FILE* f = verses::open_file(mode);
      EXPECT_EQ(f, nullptr) << c.name << " (kind " << static_cast<int>(c.kind) << ") opened with " << mode;
      if (f != nullptr) std::fclose(f);
    }
    EXPECT_EQ(verses::open_for_loading(), nullptr) << c.name;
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
  EXPECT_TRUE(rewrite(f, 2, changed));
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
    EXPECT_FALSE(rewrite(f, k, numbered_record(9))) << k;
  std::fclose(f);

  f = verses::open_file("rb");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(rewrite(f, 1, numbered_record(9)));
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
    EXPECT_FALSE(rewrite(f, 2, numbered_record(20)));
  }
  std::fclose(f);
  EXPECT_EQ(read_file("TALVO.TXT"), original);
}

TEST_F(VersesTest, AppendGrowsTheFileByOneRecordAndCreatesItWhenMissing) {
  ASSERT_EQ(verses::append_record(numbered_record(0)), verses::Appended::whole);
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(1));
  ASSERT_EQ(verses::append_record(numbered_record(1)), verses::Appended::whole);
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(2));

  fs::rename("TALVO.TXT", "talvo.txt");
  ASSERT_EQ(verses::append_record(numbered_record(2)), verses::Appended::whole);
  EXPECT_EQ(read_file("talvo.txt"), records_bytes(3));
  EXPECT_FALSE(fs::exists("TALVO.TXT")) << "the append went to the lower-case file";
}

// Each add and rewrite flushes its record; an add that makes the verse file flushes the
// folder it made it in too, through the user's own link the folder of the link's target.
TEST_F(VersesTest, EachSaveIsFlushedAndAFileAnAddMadeInItsFolder) {
  using Events = std::vector<flushlog::Event>;
  using flushlog::flush_of;
  fs::create_directory("collection");
  const struct {
    const char* name;  // the verse file's, a link to `reached` when they differ
    const char* reached;
    const char* folder;
  } cases[] = {{"TALVO.TXT", "TALVO.TXT", "."}, {"TALVO.TXT", "collection/verses", "collection"}};
  for (const auto& c : cases) {
    fs::remove(c.name);
    if (std::string(c.name) != c.reached) fs::create_symlink(c.reached, c.name);
    flushlog::clear();
    ASSERT_EQ(verses::append_record(numbered_record(0)), verses::Appended::whole) << c.reached;
    EXPECT_EQ(flushlog::events(), (Events{flush_of(c.reached), flush_of(c.folder)})) << c.reached << ": made";
    flushlog::clear();
    ASSERT_EQ(verses::append_record(numbered_record(1)), verses::Appended::whole) << c.reached;
    EXPECT_EQ(flushlog::events(), Events{flush_of(c.reached)}) << c.reached << ": added to";
    std::FILE* f = verses::open_file("r+b");
    ASSERT_NE(f, nullptr);
    flushlog::clear();
    EXPECT_TRUE(rewrite(f, 1, numbered_record(2))) << c.reached;
    std::fclose(f);
    EXPECT_EQ(flushlog::events(), Events{flush_of(c.reached)}) << c.reached << ": rewritten";
  }
}

// A save that cannot be flushed is undone and fails: an add cuts the file back to its
// length, a rewrite puts the old bytes back.
TEST_F(VersesTest, ASaveThatCannotBeFlushedIsUndone) {
  write_file("TALVO.TXT", records_bytes(2));
  const flushlog::FailedFlushes failing(EIO);
  EXPECT_EQ(verses::append_record(numbered_record(9)), verses::Appended::failed);
  std::FILE* f = verses::open_file("r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(rewrite(f, 1, numbered_record(8)));
  std::fclose(f);
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(2));
}

TEST_F(VersesTest, AFailedAppendLeavesTheFileAtItsOldLength) {
  const std::string original = records_bytes(3) + "xy";
  write_file("TALVO.TXT", original);
  {
    FileSizeLimit limit(original.size() + 100);  // room for 100 of the 320 bytes
    EXPECT_EQ(verses::append_record(numbered_record(9)), verses::Appended::failed);
  }
  EXPECT_EQ(read_file("TALVO.TXT"), original);

  fs::remove("TALVO.TXT");
  ASSERT_EQ(::mkfifo("TALVO.TXT", 0600), 0);
  EXPECT_EQ(verses::append_record(numbered_record(9)), verses::Appended::failed) << "a pipe with no reader";
  fs::remove("TALVO.TXT");

  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", "TALVO.TXT");
    EXPECT_EQ(verses::append_record(numbered_record(9)), verses::Appended::failed) << "a device that is always full";
  }
}

// ---------------------------------------------------------------------------------------
// Appends on the record grid.

struct GridCase {
  const char* name;
  const char* file_name;       // the verse file's name as found
  std::size_t piece;           // bytes after the whole records
  std::string partial_before;  // the .partial file before; "-" for none
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class AppendOnTheGrid : public VersesTest, public ::testing::WithParamInterface<GridCase> {};

// The piece's bytes: a shifted copy of a record, as when a copy was cut short.
std::string piece_of(std::size_t size) { return records_bytes(9).substr(1000, size); }

// The new record lands at byte 320 x (whole records) and reads back exactly; the piece it
// replaces is added to the .partial file beside the verse file.
TEST_P(AppendOnTheGrid, TheRecordReadsBackExactlyAndThePieceIsKept) {
  const GridCase& c = GetParam();
  const std::string name = c.file_name;
  const std::string partial = name + ".partial";
  write_file(name, records_bytes(3) + piece_of(c.piece));
  if (c.partial_before != "-") write_file(partial, c.partial_before);

  const verses::TALVO added = numbered_record(20);
  EXPECT_EQ(verses::append_record(added), c.piece > 0 ? verses::Appended::piece_kept : verses::Appended::whole);
  EXPECT_EQ(verses::partial_path(), partial);
  EXPECT_EQ(read_file(name), records_bytes(3) + bytes_of(added));
  if (c.piece > 0) {
    EXPECT_EQ(read_file(partial), (c.partial_before == "-" ? "" : c.partial_before) + piece_of(c.piece));
  } else {
    EXPECT_EQ(fs::exists(partial), c.partial_before != "-") << "no piece, no .partial file";
  }

  std::FILE* f = verses::open_for_loading();
  ASSERT_NE(f, nullptr);
  std::vector<std::string> loaded;
  verses::TALVO r{};
  while (verses::read_next(f, r)) loaded.push_back(bytes_of(r));
  std::fclose(f);
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded[3], bytes_of(added));
  EXPECT_FALSE(fs::exists(name == "TALVO.TXT" ? "talvo.txt" : "TALVO.TXT")) << "one verse file only";
}

INSTANTIATE_TEST_SUITE_P(Pieces, AppendOnTheGrid,
                         ::testing::Values(GridCase{"NoPiece", "TALVO.TXT", 0, "-"},
                                           GridCase{"OneByte", "TALVO.TXT", 1, "-"},
                                           GridCase{"HundredBytes", "TALVO.TXT", 100, "-"},
                                           GridCase{"AllButOne", "TALVO.TXT", 319, "-"},
                                           GridCase{"PartialFileAppendedTo", "TALVO.TXT", 100, "earlier piece"},
                                           GridCase{"NoPieceLeavesThePartialFile", "TALVO.TXT", 0, "earlier piece"},
                                           GridCase{"LowerCaseName", "talvo.txt", 7, "-"}),
                         [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// When the piece cannot be kept, nothing is appended: its bytes stay where they were.
TEST_F(VersesTest, APieceThatCannotBeKeptStopsTheAppend) {
  const std::string original = records_bytes(2) + piece_of(50);
  write_file("TALVO.TXT", original);
  fs::create_directory("TALVO.TXT.partial");
  EXPECT_EQ(verses::append_record(numbered_record(9)), verses::Appended::failed);
  EXPECT_EQ(read_file("TALVO.TXT"), original);
}

// A write cut short over a piece puts the piece back and takes it out of the .partial file.
TEST_F(VersesTest, AFailedAppendOverAPieceLeavesBothFilesAsTheyWere) {
  for (const std::string& partial_before : {std::string("-"), std::string("earlier piece")}) {
    const std::string original = records_bytes(3) + piece_of(200);
    write_file("TALVO.TXT", original);
    fs::remove("TALVO.TXT.partial");
    if (partial_before != "-") write_file("TALVO.TXT.partial", partial_before);
    {
      FileSizeLimit limit(3 * 320 + 250);  // the piece is kept; the record stops after 250 bytes
      EXPECT_EQ(verses::append_record(numbered_record(9)), verses::Appended::failed);
    }
    EXPECT_EQ(read_file("TALVO.TXT"), original) << partial_before;
    EXPECT_EQ(fs::exists("TALVO.TXT.partial"), partial_before != "-");
    if (partial_before != "-") {
      EXPECT_EQ(read_file("TALVO.TXT.partial"), partial_before);
    }
  }
}

// The piece is taken back out of the file it went into, even when another file has the
// .partial name by then (another user swapped it in a folder all may write): that file is
// not cut.
TEST_F(VersesTest, AFailedAppendCutsBackTheFileThePieceWentIntoAndNoOther) {
  const std::string original = records_bytes(3) + piece_of(200);
  static const std::string theirs = "another file of the same name, longer than the earlier piece";
  write_file("TALVO.TXT", original);
  write_file("TALVO.TXT.partial", "earlier piece");
  verses::seam::seams().failed_append_hold = [] {
    fs::rename("TALVO.TXT.partial", "moved.partial");
    write_file("TALVO.TXT.partial", theirs);
  };
  {
    FileSizeLimit limit(3 * 320 + 250);  // the piece is kept; the record stops after 250 bytes
    EXPECT_EQ(verses::append_record(numbered_record(9)), verses::Appended::failed);
  }
  verses::seam::seams().failed_append_hold = nullptr;
  EXPECT_EQ(read_file("TALVO.TXT"), original);
  EXPECT_EQ(read_file("moved.partial"), "earlier piece");
  EXPECT_EQ(read_file("TALVO.TXT.partial"), theirs);
}

// A kill at each step of an append over a broken end (the child process ends there at once,
// as SIGKILL would end it), then an add: the piece is in the .partial file once, after what
// the file held before, and the verse file is its whole records, the killed add's record
// (when it got that far) and the new one. An empty .partial file, as an older version left
// one, is removed by the next add. No step leaves an empty .partial file.
TEST_F(VersesTest, AKillAtAnyStepOfTheMoveThenAnAddKeepsThePieceOnce) {
  using verses::seam::PieceStep;
  const std::string original = records_bytes(3);
  const std::string piece = piece_of(150);
  const struct {
    const char* name;
    const char* partial_before;  // "-" for none
  } partials[] = {{"no .partial file", "-"}, {"a .partial file", "earlier piece"}, {"an empty one", ""}};
  for (const PieceStep step : {PieceStep::partial_written, PieceStep::kept, PieceStep::cut, PieceStep::written}) {
    for (const auto& p : partials) {
      SCOPED_TRACE(std::string(p.name) + ", killed at step " + std::to_string(static_cast<int>(step)));
      write_file("TALVO.TXT", original + piece);
      fs::remove("TALVO.TXT.partial");
      if (std::string(p.partial_before) != "-") write_file("TALVO.TXT.partial", p.partial_before);
      static PieceStep kill_at;
      kill_at = step;
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        verses::seam::seams().piece_step_hold = [](PieceStep at) {
          if (at == kill_at) ::_exit(0);
        };
        verses::append_record(numbered_record(7));
        ::_exit(1);  // the step did not come: the add ran to its end
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_FALSE(fs::exists("TALVO.TXT.partial") && read_file("TALVO.TXT.partial").empty()) << "an empty .partial";
      const std::string killed_add = bytes_of(numbered_record(7));
      const bool landed = read_file("TALVO.TXT").substr(0, original.size() + 320) == original + killed_add;

      EXPECT_NE(verses::append_record(numbered_record(8)), verses::Appended::failed);
      const std::string kept_before = std::string(p.partial_before) == "-" ? "" : p.partial_before;
      EXPECT_EQ(read_file("TALVO.TXT.partial"), kept_before + piece) << "the piece once";
      EXPECT_EQ(read_file("TALVO.TXT"), original + (landed ? killed_add : "") + bytes_of(numbered_record(8)));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Locks and replaced files.

// Another open of the verse file holding a lock, as another session would; the lock of an
// open file description excludes every other open of the file, in this process too.
class LockHolder {
 public:
  LockHolder(const char* path, short type) : fd_(::open(path, O_RDWR)) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~LockHolder() { ::close(fd_); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool held_ = false;
};

// The lock wait of the tests that hold a lock past it: short, so that they take no seconds.
constexpr std::chrono::milliseconds kShortLockWait{100};

// A lock that another open of the file keeps past the wait: the save fails and writes
// nothing, not even the .partial file. A shared lock (a quiz loading) keeps writers out too.
TEST_F(VersesTest, ALockHeldPastTheWaitFailsTheSaveAndWritesNothing) {
  verses::seam::seams().lock_wait = kShortLockWait;
  const std::string original = records_bytes(3) + piece_of(30);
  for (const short type : {F_WRLCK, F_RDLCK}) {
    write_file("TALVO.TXT", original);
    std::FILE* f = verses::open_file("r+b");
    ASSERT_NE(f, nullptr);
    const LockHolder other("TALVO.TXT", type);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(verses::append_record(numbered_record(9)), verses::Appended::failed) << type;
    EXPECT_FALSE(rewrite(f, 1, numbered_record(9))) << type;
    std::fclose(f);
    EXPECT_EQ(read_file("TALVO.TXT"), original) << type;
    EXPECT_FALSE(fs::exists("TALVO.TXT.partial")) << type;
  }
}

// A save that fails says why, for its message: the lock held past the wait, the file
// replaced or removed since it was opened, the file-size limit, a .partial that is a link.
TEST_F(VersesTest, AFailedSaveSaysWhy) {
  const struct {
    const char* name;
    std::function<void()> meanwhile;  // done between opening the file and the save
    bool rewrite;
    std::string reason;
  } cases[] = {
      {"a lock held", [] {}, true, "another program has held the file locked for 2 s"},
      {"a lock held, an add", [] {}, false, "another program has held the file locked for 2 s"},
      {"replaced",
       [] {
         write_file("new", records_bytes(4));
         fs::rename("new", "TALVO.TXT");
       },
       true, "the file was replaced by another program"},
      {"removed", [] { fs::remove("TALVO.TXT"); }, true, "the file was removed by another program"},
      {"the file-size limit", [] {}, false, "the file size limit was reached"},
      {"a .partial link", [] { fs::create_symlink("elsewhere", "TALVO.TXT.partial"); }, false,
       "TALVO.TXT.partial: it is a symbolic link, which is not followed for writing"},
  };
  verses::seam::seams().lock_wait = kShortLockWait;  // the message still tells the program's wait
  for (const auto& c : cases) {
    const std::string name = c.name;
    fs::remove("TALVO.TXT.partial");
    write_file("TALVO.TXT", records_bytes(3) + (name == "a .partial link" ? "piece" : ""));
    std::FILE* f = verses::open_file("r+b");
    ASSERT_NE(f, nullptr);
    c.meanwhile();
    std::unique_ptr<LockHolder> other;
    if (name.starts_with("a lock held")) other = std::make_unique<LockHolder>("TALVO.TXT", F_WRLCK);
    std::optional<FileSizeLimit> limit;
    if (name == "the file-size limit") limit.emplace(3 * 320 + 100);
    verses::SaveFailure why;
    if (c.rewrite) {
      verses::TALVO now{};
      verses::read_record(f, 1, now);
      EXPECT_EQ(verses::rewrite_record(f, 1, numbered_record(8), now, &why), verses::Rewritten::failed) << name;
    } else {
      EXPECT_EQ(verses::append_record(numbered_record(8), &why), verses::Appended::failed) << name;
    }
    limit.reset();
    EXPECT_EQ(why.reason(), c.reason) << name;
    std::fclose(f);
  }
}

// A save waits 2 s for another program's lock (as its message says): a lock given up after
// 1.5 s only delays it, so a shorter wait fails this test. A wait cut short (as the tests
// above cut it) fails a save that the lock holds up for longer than that.
TEST_F(VersesTest, ALockIsWaitedForTwoSeconds) {
  const struct {
    std::optional<std::chrono::milliseconds> wait;  // the program's own without one
    std::chrono::milliseconds held_for;
    verses::Appended appended;
  } cases[] = {
      {std::nullopt, std::chrono::milliseconds(1500), verses::Appended::whole},
      {kShortLockWait, kShortLockWait * 3, verses::Appended::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held_for.count());
    if (c.wait) verses::seam::seams().lock_wait = *c.wait;
    write_file("TALVO.TXT", records_bytes(2));
    auto other = std::make_unique<LockHolder>("TALVO.TXT", F_WRLCK);
    ASSERT_TRUE(other->held());
    std::thread release([&] {
      std::this_thread::sleep_for(c.held_for);
      other.reset();
    });
    EXPECT_EQ(verses::append_record(numbered_record(2)), c.appended);
    release.join();
    EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(c.appended == verses::Appended::whole ? 3 : 2));
  }
}

// A lock given up within the wait only delays the save.
TEST_F(VersesTest, ASaveWaitsForALockGivenUpSoon) {
  write_file("TALVO.TXT", records_bytes(2));
  for (const bool append : {true, false}) {
    auto other = std::make_unique<LockHolder>("TALVO.TXT", F_WRLCK);
    ASSERT_TRUE(other->held());
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      other.reset();
    });
    if (append) {
      EXPECT_EQ(verses::append_record(numbered_record(2)), verses::Appended::whole);
    } else {
      std::FILE* f = verses::open_file("r+b");
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(rewrite(f, 0, numbered_record(7)));
      std::fclose(f);
    }
    release.join();
  }
  EXPECT_EQ(read_file("TALVO.TXT"), bytes_of(numbered_record(7)) + records_bytes(3).substr(320));
}

// A reader waits for a rewrite in progress: here another open of the file holds the lock
// while record 2 is half new, and gives it up once it is whole.
TEST_F(VersesTest, ReadersNeverSeeARecordHalfRewritten) {
  for (const bool quiz : {true, false}) {
    write_file("TALVO.TXT", records_bytes(4));
    const std::string fresh = bytes_of(numbered_record(30));
    std::promise<void> half_written;
    std::thread writer([&] {
      LockHolder rewriter("TALVO.TXT", F_WRLCK);
      ::pwrite(rewriter.fd(), fresh.data(), 160, 2 * 320);
      half_written.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::pwrite(rewriter.fd(), fresh.data() + 160, 160, 2 * 320 + 160);
    });
    half_written.get_future().wait();
    verses::TALVO r{};
    if (quiz) {
      std::FILE* f = verses::open_for_loading();
      ASSERT_NE(f, nullptr);
      for (int k = 0; k <= 2; ++k) ASSERT_TRUE(verses::read_next(f, r));
      std::fclose(f);
    } else {
      std::FILE* f = verses::open_file("r+b");
      ASSERT_NE(f, nullptr);
      ASSERT_TRUE(verses::read_record(f, 2, r));
      std::fclose(f);
    }
    writer.join();
    EXPECT_EQ(bytes_of(r), fresh) << (quiz ? "the quiz's load" : "the browser's read");
  }
}

// A failed append cuts the file back only to the length it had under the lock: another
// process that tries to append while the failing writer is between its write and its
// cleanup waits, and its record is there afterwards.
TEST_F(VersesTest, AFailedAppendNeverRemovesAnotherWritersRecord) {
  const std::string original = records_bytes(3);
  write_file("TALVO.TXT", original);
  int go[2];
  int trying[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(trying), 0);
  // The other writer is started before the file-size limit is lowered, so it has none.
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    char c = 0;
    if (::read(go[0], &c, 1) != 1) ::_exit(2);
    ::write(trying[1], "t", 1);
    ::_exit(verses::append_record(numbered_record(4)) == verses::Appended::whole ? 0 : 1);
  }
  static int hold_go = -1;
  static int hold_trying = -1;
  hold_go = go[1];
  hold_trying = trying[0];
  verses::seam::seams().failed_append_hold = [] {
    ::write(hold_go, "g", 1);
    char c = 0;
    ::read(hold_trying, &c, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the other append waits meanwhile
  };
  {
    FileSizeLimit limit(original.size() + 100);
    EXPECT_EQ(verses::append_record(numbered_record(3)), verses::Appended::failed);
  }
  verses::seam::seams().failed_append_hold = nullptr;
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other append landed";
  EXPECT_EQ(read_file("TALVO.TXT"), original + bytes_of(numbered_record(4)));
  for (const int fd : {go[0], go[1], trying[0], trying[1]}) ::close(fd);
}

// Several processes appending, and one rewriting a record, all at once: every record is
// there, whole, exactly once, and the rewritten one is one of its versions.
TEST_F(VersesTest, ConcurrentAppendsAndRewritesLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kAppends = 25;
  write_file("TALVO.TXT", records_bytes(2));
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kAppends; ++i)
        if (verses::append_record(numbered_record(100 + w * kAppends + i)) != verses::Appended::whole) ::_exit(1);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  const pid_t rewriter = ::fork();
  ASSERT_GE(rewriter, 0);
  if (rewriter == 0) {
    for (int i = 0; i < 2 * kAppends; ++i) {
      std::FILE* f = verses::open_file("r+b");
      if (f == nullptr || !rewrite(f, 1, numbered_record(i % 2 == 0 ? 50 : 51))) ::_exit(1);
      std::fclose(f);
    }
    ::_exit(0);
  }
  children.push_back(rewriter);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid;
  }
  const std::string after = read_file("TALVO.TXT");
  ASSERT_EQ(after.size(), (2 + kWriters * kAppends) * 320u);
  EXPECT_EQ(after.substr(0, 320), bytes_of(numbered_record(0)));
  EXPECT_EQ(after.substr(320, 320), bytes_of(numbered_record(51)));
  std::vector<std::string> appended;
  for (std::size_t at = 640; at < after.size(); at += 320) appended.push_back(after.substr(at, 320));
  std::vector<std::string> expected;
  for (int i = 0; i < kWriters * kAppends; ++i) expected.push_back(bytes_of(numbered_record(100 + i)));
  std::sort(appended.begin(), appended.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(appended == expected) << "each appended record whole and exactly once";
}

// A rewrite goes nowhere when another file has taken the name or the file was removed since
// the browser opened it: it fails, and the file that now has the name is left alone.
TEST_F(VersesTest, ARewriteOfAReplacedOrRemovedFileFails) {
  for (const bool removed : {false, true}) {
    write_file("TALVO.TXT", records_bytes(3));
    std::FILE* f = verses::open_file("r+b");
    ASSERT_NE(f, nullptr);
    verses::TALVO r{};
    ASSERT_TRUE(verses::read_record(f, 1, r));
    const std::string newer = records_bytes(5);
    if (removed) {
      fs::remove("TALVO.TXT");
    } else {
      write_file("TALVO.TXT.new", newer);
      fs::rename("TALVO.TXT.new", "TALVO.TXT");
    }
    EXPECT_FALSE(rewrite(f, 1, numbered_record(9))) << (removed ? "removed" : "replaced");
    std::fclose(f);
    if (removed) {
      EXPECT_FALSE(fs::exists("TALVO.TXT"));
    } else {
      EXPECT_EQ(read_file("TALVO.TXT"), newer);
    }
  }
}

TEST_F(VersesTest, AppendInADirectoryThatMayNotBeWrittenFailsAndCreatesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any directory";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(verses::append_record(numbered_record(0)), verses::Appended::failed);
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists("TALVO.TXT"));
}

// ---------------------------------------------------------------------------------------
// Links, other users' files and whole-file replacement. Another user's links and files are
// made as root (lchown); without root those cases are skipped.

constexpr uid_t kOther = 4242;

bool give_to_other(const std::string& path) { return ::lchown(path.c_str(), kOther, kOther) == 0; }

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What TALVO.TXT.partial is when an append meets a broken end of the verse file.
enum class Partial { planted_link, planted_dangling_link, own_link, hard_link, others_file, own_wide_file };

struct PartialCase {
  const char* name;
  Partial partial;
  bool kept;  // the piece goes into it (else the append fails and nothing moves)
};

void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }

class PartialFile : public VersesTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialFile, IsNeverWrittenThroughALinkNorWiderThanTheVerseFile) {
  const PartialCase& c = GetParam();
  fs::create_directory("victim");
  write_file("victim/file", "victim's own\n");
  const std::string original = records_bytes(2) + "\necho PWNED >~/pwned #\n";
  write_file("TALVO.TXT", original);
  ASSERT_EQ(::chmod("TALVO.TXT", 0600), 0);
  const auto planted = [](bool ok) {
    if (!ok) GTEST_SKIP() << "needs root to make another user's file";
  };
  switch (c.partial) {
    case Partial::planted_link:
      fs::create_symlink(dir_ / "victim/file", "TALVO.TXT.partial");
      planted(give_to_other("TALVO.TXT.partial"));
      break;
    case Partial::planted_dangling_link:
      fs::create_symlink(dir_ / "victim/made", "TALVO.TXT.partial");
      planted(give_to_other("TALVO.TXT.partial"));
      break;
    case Partial::own_link: fs::create_symlink(dir_ / "victim/file", "TALVO.TXT.partial"); break;
    case Partial::hard_link: fs::create_hard_link("victim/file", "TALVO.TXT.partial"); break;
    case Partial::others_file:
      write_file("TALVO.TXT.partial", "");
      ASSERT_EQ(::chmod("TALVO.TXT.partial", 0600), 0);
      planted(give_to_other("TALVO.TXT.partial"));
      break;
    case Partial::own_wide_file:
      write_file("TALVO.TXT.partial", "earlier\n");
      ASSERT_EQ(::chmod("TALVO.TXT.partial", 0644), 0);
      break;
  }
  if (::testing::Test::IsSkipped()) return;
  const verses::Appended appended = verses::append_record(numbered_record(5));
  EXPECT_EQ(read_file("victim/file"), "victim's own\n");
  EXPECT_FALSE(fs::exists("victim/made"));
  if (!c.kept) {
    EXPECT_EQ(appended, verses::Appended::failed);
    EXPECT_EQ(read_file("TALVO.TXT"), original) << "byte for byte as before";
    return;
  }
  EXPECT_EQ(appended, verses::Appended::piece_kept);
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(2) + bytes_of(numbered_record(5)));
  EXPECT_EQ(read_file("TALVO.TXT.partial"), "earlier\n\necho PWNED >~/pwned #\n");
  EXPECT_EQ(mode_of("TALVO.TXT.partial"), 0600u) << "narrowed to the verse file's bits";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PartialFile,
                         ::testing::Values(PartialCase{"PlantedLink", Partial::planted_link, false},
                                           PartialCase{"PlantedDanglingLink", Partial::planted_dangling_link, false},
                                           PartialCase{"OwnLink", Partial::own_link, false},
                                           PartialCase{"HardLinkToAnotherFile", Partial::hard_link, false},
                                           PartialCase{"AnotherUsersFile", Partial::others_file, false},
                                           PartialCase{"OwnWiderFile", Partial::own_wide_file, true}),
                         [](const ::testing::TestParamInfo<PartialCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VersesTest, ANewPartialFileIsNoWiderThanTheVerseFile) {
  const mode_t mask = ::umask(0);
  for (const mode_t mode : {0600, 0640, 0664}) {
    fs::remove("TALVO.TXT.partial");
    write_file("TALVO.TXT", records_bytes(1) + piece_of(10));
    ASSERT_EQ(::chmod("TALVO.TXT", mode), 0);
    EXPECT_EQ(verses::append_record(numbered_record(1)), verses::Appended::piece_kept);
    EXPECT_EQ(mode_of("TALVO.TXT.partial"), mode) << std::oct << mode;
  }
  ::umask(mask);
}

// TALVO.TXT itself as a link: the user's own reaches their collection; another user's
// planted one is refused, for an append and for a rewrite, and its target stays as it was.
TEST_F(VersesTest, TheVerseFileIsWrittenThroughTheUsersOwnLinkOnly) {
  fs::create_directory("collection");
  const std::string original = records_bytes(2);
  for (const bool planted : {false, true}) {
    write_file("collection/verses", original);
    fs::remove("TALVO.TXT");
    fs::create_symlink("collection/verses", "TALVO.TXT");
    if (planted && !give_to_other("TALVO.TXT")) GTEST_SKIP() << "needs root to plant another user's link";
    std::FILE* f = verses::open_file("r+b");
    ASSERT_NE(f, nullptr) << "reading through any link stays as it was";
    verses::TALVO r{};
    EXPECT_TRUE(verses::read_record(f, 1, r));
    EXPECT_EQ(rewrite(f, 1, numbered_record(8)), !planted);
    std::fclose(f);
    EXPECT_EQ(verses::append_record(numbered_record(9)), planted ? verses::Appended::failed : verses::Appended::whole);
    EXPECT_TRUE(fs::is_symlink("TALVO.TXT"));
    EXPECT_EQ(read_file("collection/verses"),
              planted ? original : records_bytes(1) + bytes_of(numbered_record(8)) + bytes_of(numbered_record(9)));
  }
}

// A program replacing the verse file whole holds its lock over the rename, so a save lands
// before the replacement (and is then replaced, as asked) or sees it and fails: never is a
// save reported done into a file that no longer has the name.
void replace_verse_file(const std::string& contents, const std::function<void(int)>& while_locked = {}) {
  files::Replacement how;
  how.before_rename = [&](int existing) {
    const bool locked = verses::lock_for_replacement(existing);
    if (locked && while_locked) while_locked(existing);
    return locked;
  };
  files::WriteFailure why;
  EXPECT_TRUE(files::replace_file(verses::kFileName, contents, how, &why)) << why.message();
}

// A save of either kind, on a file of two records: an append of record 9, or a rewrite of
// record 1 as record 9. True when the save says it landed.
bool save(bool append) {
  if (append) return verses::append_record(numbered_record(9)) == verses::Appended::whole;
  std::FILE* f = verses::open_file("r+b");
  if (f == nullptr) return false;
  const bool landed = rewrite(f, 1, numbered_record(9));
  std::fclose(f);
  return landed;
}

std::string saved_bytes(bool append) {
  return append ? records_bytes(2) + bytes_of(numbered_record(9)) : records_bytes(1) + bytes_of(numbered_record(9));
}

TEST_F(VersesTest, AReplacementWhileASaveIsBetweenItsCheckAndItsWriteComesAfterTheSave) {
  for (const bool append : {true, false}) {
    write_file("TALVO.TXT", records_bytes(2));
    const int old_file = ::open("TALVO.TXT", O_RDONLY | O_CLOEXEC);
    std::string old_at_rename;
    std::promise<void> locking;
    std::thread replacer;
    static std::function<void()> hold;
    hold = [&] {
      replacer = std::thread([&] {
        files::Replacement how;
        how.before_rename = [&](int existing) {
          locking.set_value();
          const bool locked = verses::lock_for_replacement(existing);
          old_at_rename = read_file("/proc/self/fd/" + std::to_string(old_file));
          return locked;
        };
        EXPECT_TRUE(files::replace_file(verses::kFileName, "replacement", how));
      });
      locking.get_future().wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the replacer waits on the lock
    };
    verses::seam::seams().checked_save_hold = [] { hold(); };
    const bool landed = save(append);
    verses::seam::seams().checked_save_hold = nullptr;
    replacer.join();
    EXPECT_TRUE(landed) << append;
    EXPECT_EQ(old_at_rename, saved_bytes(append)) << "the save was in the file before the rename";
    EXPECT_EQ(read_file("TALVO.TXT"), "replacement");
    ::close(old_file);
  }
}

// The save waits on the replacement's lock and then finds the file replaced. On a machine
// so busy that the save opens the file only after the rename, it lands in the new file:
// either way a save said done is in the file that has the name.
TEST_F(VersesTest, ASaveWhileTheReplacementHoldsTheLockFailsOrLandsInTheNewFile) {
  const std::string replacement = bytes_of(numbered_record(20)) + bytes_of(numbered_record(21));
  for (const bool append : {true, false}) {
    write_file("TALVO.TXT", records_bytes(2));
    std::future<bool> saved;
    replace_verse_file(replacement, [&](int) {
      saved = std::async(std::launch::async, [append] { return save(append); });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the save waits on the lock
    });
    const std::string now = read_file("TALVO.TXT");
    if (saved.get()) {
      EXPECT_NE(now.find(bytes_of(numbered_record(9))), std::string::npos) << append << ": saved, and there";
    } else {
      EXPECT_EQ(now, replacement) << append;
    }
  }
  EXPECT_TRUE(verses::lock_for_replacement(-1)) << "no file, nothing to lock";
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

// ---------------------------------------------------------------------------------------
// Finding, deleting, and rewrites that another session overtook.

// A record whose verse line `line` holds `text` and whose answer field holds `answer` (20
// bytes, NUL-filled when shorter).
verses::TALVO verse_with(std::size_t line, const std::string& text, const std::string& answer) {
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  std::memcpy(r.text[line], text.data(), std::min(text.size(), sizeof r.text[line]));
  std::memset(r.verse, 0, sizeof r.verse);
  std::memcpy(r.verse, answer.data(), std::min(answer.size(), sizeof r.verse));
  return r;
}

TEST(VerseText, IsFoundInAVerseLineOrTheAnswerWhateverTheCaseOfItsLetters) {
  const verses::TALVO wide = verse_with(0, std::string(58, '.') + "ab", "");
  verses::TALVO across = wide;
  std::memcpy(across.text[1], "cd", 2);
  const struct {
    const char* what;
    verses::TALVO record;
    std::string text;
    bool held;
  } cases[] = {
      {"in the first line", verse_with(0, "The Sea is calm", "x"), "sea is", true},
      {"in capitals", verse_with(0, "The Sea is calm", "x"), "SEA IS C", true},
      {"in the last line", verse_with(4, "Glimmering and vast", "x"), "vast", true},
      {"at a line's last column", wide, ".ab", true},
      {"across two lines", across, "abcd", false},
      {"in the answer", verse_with(0, "", "Dover Beach"), "beach", true},
      {"behind the answer's NUL", verse_with(0, "", std::string("ab\0hidden", 9)), "hidden", false},
      {"across the last line and the answer", verse_with(4, std::string(57, ' ') + "Dov", "er Beach"), "dover", false},
      {"the answer's nineteenth character", verse_with(0, "", "Ozymandias of Egypt"), "EGYPT", true},
      {"the answer field's twentieth byte", verse_with(0, "", "Ozymandias of Egypt!"), "pt!", false},
      {"a whole line", verse_with(3, std::string(60, 'q'), "x"), std::string(60, 'Q'), true},
      {"longer than a line", verse_with(3, std::string(60, 'q'), std::string(19, 'q')), std::string(61, 'q'), false},
      {"'@' is no case of '`'", verse_with(1, "mail@home", "x"), "mail`home", false},
      {"'[' is no case of '{'", verse_with(1, "{braces}", "x"), "[braces}", false},
      {"a digit is no case of a control code", verse_with(1, "\x11\x12", "x"), "12", false},
      {"an accented letter only as itself", verse_with(1, "caf\x82", "x"), "CAF\x90", false},
      {"an accented letter as itself", verse_with(1, "CAF\x90", "x"), "caf\x90", true},
      {"not at all", verse_with(2, "Tyger Tyger", "Blake"), "lamb", false},
      {"an empty text", verse_with(2, "Tyger Tyger", "Blake"), "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(verses::holds_text(c.record, c.text), c.held) << c.what;
}

// What a find after record `after` for `text` should come to: record k (-1 for none), and
// whether it went round past the end.
struct FindCase {
  long after;
  const char* text;
  long k;
  bool went_round;
};

void expect_finds(std::FILE* f, const std::vector<FindCase>& cases, const std::string& how = "") {
  for (const FindCase& c : cases) {
    const verses::Found found = verses::find_record(f, c.after, c.text);
    EXPECT_EQ(found.k, c.k) << c.text << " after " << c.after << how;
    if (c.k >= 0) {
      EXPECT_EQ(found.went_round, c.went_round) << c.text << " after " << c.after << how;
    }
  }
}

TEST_F(VersesTest, FindLooksAfterTheRecordOnShowAndGoesRoundPastTheEnd) {
  const std::vector<verses::TALVO> records = {verse_with(0, "alpha", "A"), verse_with(1, "beta", "B"),
                                              verse_with(2, "gamma", "G"), verse_with(3, "Beta again", "B2"),
                                              verse_with(4, "delta", "D"), verse_with(0, "epsilon", "E")};
  std::string bytes;
  for (const verses::TALVO& r : records) bytes += bytes_of(r);
  write_file("TALVO.TXT", bytes + bytes_of(verse_with(0, "zeta", "Z")).substr(0, 200));
  std::FILE* f = verses::open_file("rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(verses::record_count(f), 6);
  // clang-format off
  expect_finds(f, {
                      {0, "beta", 1, false}, {1, "BETA", 3, false},  {3, "beta", 1, true},  {5, "alpha", 0, true},
                      {4, "alpha", 0, true}, {2, "gamma", 2, true},  {0, "b2", 3, false},   {0, "zeta", -1, false},
                      {0, "omega", -1, false},
                  });
  // clang-format on
  std::fclose(f);
}

// A file longer than one read of the search: the text is found in any read, both ways round.
TEST_F(VersesTest, FindReadsAFileOfManyReadsWhole) {
  constexpr long kRecords = 5000;
  std::string bytes;
  for (long k = 0; k < kRecords; ++k)
    bytes += bytes_of(verse_with(1, k == 10 || k == 4321 ? "a needle here" : "hay " + std::to_string(k), "x"));
  write_file("TALVO.TXT", bytes);
  std::FILE* f = verses::open_file("rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(verses::record_count(f), kRecords);
  EXPECT_EQ(verses::find_record(f, 11, "needle").k, 4321);
  const verses::Found round = verses::find_record(f, 4321, "needle");
  EXPECT_EQ(round.k, 10);
  EXPECT_TRUE(round.went_round);
  EXPECT_EQ(verses::find_record(f, 0, "hay 4999").k, 4999);
  std::fclose(f);
}

// A hundred thousand records, searched with either width of the processor's vector
// registers: a text is found wherever it stands in a record and wherever the record stands
// in the reads of the search (the first and last of a read, the last of the file), and never
// across two lines, a line and the answer or two records.
TEST_F(VersesTest, FindOnAHundredThousandRecordsFindsATextWhereverItStands) {
  constexpr long kRecords = 100000;
  std::string bytes;
  bytes.reserve(kRecords * sizeof(verses::TALVO));
  for (long k = 0; k < kRecords; ++k)
    bytes +=
        bytes_of(verse_with(static_cast<std::size_t>(k % 5), "hay " + std::to_string(k), "Straw " + std::to_string(k)));
  const auto put = [&](long k, std::size_t at, const std::string& text) {
    bytes.replace(static_cast<std::size_t>(k) * sizeof(verses::TALVO) + at, text.size(), text);
  };
  put(0, 0, "First");
  put(2047, 300, "Answer Near End 18C");
  put(2048, 4 * 60 + 55, "tails");
  put(54321, 3 * 60 + 57, "Spl");  // across two lines
  put(54321, 4 * 60, "itting");
  put(60000, 4 * 60 + 57, "Div");  // across the last line and the answer
  put(60000, 300, "iding");
  put(70000, 318, "Bo");  // across two records
  put(70001, 0, "undary");
  put(kRecords - 1, 2 * 60 + 10, "Needle");
  write_file("TALVO.TXT", bytes);
  std::FILE* f = verses::open_file("rb");
  ASSERT_NE(f, nullptr);
  // clang-format off
  const std::vector<FindCase> cases = {
      {5, "first", 0, true},          {0, "18c", 2047, false},       {2047, "near end", 2047, true},
      {0, "TAILS", 2048, false},      {0, "needle", kRecords - 1, false}, {kRecords - 1, "needle", kRecords - 1, true},
      {0, "hay 99998", 99998, false}, {99998, "straw 3", 3, true},   {0, "splitting", -1, false},
      {0, "dividing", -1, false},     {0, "boundary", -1, false},    {0, "itting", 54321, false},
  };
  // clang-format on
  for (const bool wide : {true, false}) {
    verses::seam::seams().wide_search = wide;
    expect_finds(f, cases, wide ? " (wide)" : " (narrow)");
  }
  verses::seam::seams().wide_search = true;
  std::fclose(f);
}

TEST_F(VersesTest, ARewriteOfARecordAnotherSessionSavedOverIsAppendedInstead) {
  write_file("TALVO.TXT", records_bytes(4));
  std::FILE* first = verses::open_file("r+b");
  std::FILE* second = verses::open_file("r+b");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  verses::TALVO seen_first{};
  verses::TALVO seen_second{};
  ASSERT_TRUE(verses::read_record(first, 2, seen_first));
  ASSERT_TRUE(verses::read_record(second, 2, seen_second));
  EXPECT_EQ(verses::rewrite_record(first, 2, numbered_record(20), seen_first), verses::Rewritten::in_place);
  EXPECT_EQ(verses::rewrite_record(second, 2, numbered_record(21), seen_second), verses::Rewritten::appended);
  const std::string both = bytes_of(numbered_record(0)) + bytes_of(numbered_record(1)) + bytes_of(numbered_record(20)) +
                           bytes_of(numbered_record(3)) + bytes_of(numbered_record(21));
  EXPECT_EQ(read_file("TALVO.TXT"), both);
  // Started from what is there now, the rewrite lands in place.
  ASSERT_TRUE(verses::read_record(second, 2, seen_second));
  EXPECT_EQ(verses::rewrite_record(second, 2, numbered_record(22), seen_second), verses::Rewritten::in_place);
  std::fclose(first);
  std::fclose(second);
}

// The names in the current directory.
std::vector<std::string> names_here() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(VersesTest, ADeleteWritesTheFileAnewWithoutThatRecordAndWithItsMode) {
  const std::string tail = "a broken end";
  for (const long k : {0L, 2L, 4L}) {
    SCOPED_TRACE("record " + std::to_string(k));
    const std::string before = records_bytes(5) + tail;
    write_file("TALVO.TXT", before);
    fs::permissions("TALVO.TXT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat old_file {};
    ASSERT_EQ(::stat("TALVO.TXT", &old_file), 0);
    std::FILE* f = verses::open_file("r+b");
    ASSERT_NE(f, nullptr);
    verses::TALVO shown{};
    ASSERT_TRUE(verses::read_record(f, k, shown));
    EXPECT_EQ(verses::delete_record(f, k, shown), verses::Deleted::deleted);
    std::fclose(f);
    std::string expected = before;
    expected.erase(static_cast<std::size_t>(k) * 320, 320);
    EXPECT_EQ(read_file("TALVO.TXT"), expected);
    struct stat new_file {};
    ASSERT_EQ(::stat("TALVO.TXT", &new_file), 0);
    EXPECT_EQ(new_file.st_mode & 07777, 0640u);
    EXPECT_NE(new_file.st_ino, old_file.st_ino) << "written anew";
    EXPECT_EQ(names_here(), std::vector<std::string>{"TALVO.TXT"}) << "nothing left beside it";
  }
}

TEST_F(VersesTest, ADeleteOfARecordThatChangedOrOfAReplacedFileChangesNothing) {
  write_file("TALVO.TXT", records_bytes(3));
  std::FILE* f = verses::open_file("r+b");
  ASSERT_NE(f, nullptr);
  verses::TALVO shown{};
  ASSERT_TRUE(verses::read_record(f, 1, shown));
  ASSERT_TRUE(rewrite(f, 1, numbered_record(9)));
  const std::string rewritten = read_file("TALVO.TXT");
  EXPECT_EQ(verses::delete_record(f, 1, shown), verses::Deleted::changed) << "another session rewrote it";
  EXPECT_EQ(verses::delete_record(f, 3, shown), verses::Deleted::changed) << "no record 3";
  EXPECT_EQ(read_file("TALVO.TXT"), rewritten);

  write_file("new.txt", records_bytes(2));
  fs::rename("new.txt", "TALVO.TXT");
  ASSERT_TRUE(verses::read_record(f, 0, shown));
  EXPECT_EQ(verses::delete_record(f, 0, shown), verses::Deleted::changed) << "the file was replaced";
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(2));
  std::fclose(f);

  f = verses::open_file("rb");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(verses::read_record(f, 0, shown));
  EXPECT_EQ(verses::delete_record(f, 0, shown), verses::Deleted::failed) << "a stream that may only read";
  std::fclose(f);
  EXPECT_EQ(read_file("TALVO.TXT"), records_bytes(2));
}

// Another session that had the file open before the delete cannot write into the old file,
// which no program reads any more; an append by name reaches the new one.
TEST_F(VersesTest, AfterADeleteASaveOnTheOldFileFailsAndTheNewFileStays) {
  write_file("TALVO.TXT", records_bytes(4));
  std::FILE* deleting = verses::open_file("r+b");
  std::FILE* other = verses::open_file("r+b");
  ASSERT_NE(deleting, nullptr);
  ASSERT_NE(other, nullptr);
  verses::TALVO shown{};
  verses::TALVO seen{};
  ASSERT_TRUE(verses::read_record(deleting, 1, shown));
  ASSERT_TRUE(verses::read_record(other, 2, seen));
  ASSERT_EQ(verses::delete_record(deleting, 1, shown), verses::Deleted::deleted);
  const std::string deleted =
      bytes_of(numbered_record(0)) + bytes_of(numbered_record(2)) + bytes_of(numbered_record(3));
  EXPECT_EQ(verses::rewrite_record(other, 2, numbered_record(9), seen), verses::Rewritten::failed);
  EXPECT_EQ(read_file("TALVO.TXT"), deleted);
  EXPECT_EQ(verses::append_record(numbered_record(8)), verses::Appended::whole);
  EXPECT_EQ(read_file("TALVO.TXT"), deleted + bytes_of(numbered_record(8)));
  std::fclose(deleting);
  std::fclose(other);
}

TEST_F(VersesTest, ADeleteThroughTheUsersOwnLinkWritesItsTargetAndKeepsTheLink) {
  fs::create_directory("collection");
  write_file("collection/poems.dat", records_bytes(3));
  fs::create_symlink("collection/poems.dat", "TALVO.TXT");
  std::FILE* f = verses::open_file("r+b");
  ASSERT_NE(f, nullptr);
  verses::TALVO shown{};
  ASSERT_TRUE(verses::read_record(f, 1, shown));
  EXPECT_EQ(verses::delete_record(f, 1, shown), verses::Deleted::deleted);
  std::fclose(f);
  ASSERT_TRUE(fs::is_symlink("TALVO.TXT"));
  EXPECT_EQ(fs::read_symlink("TALVO.TXT"), "collection/poems.dat");
  EXPECT_EQ(read_file("collection/poems.dat"), bytes_of(numbered_record(0)) + bytes_of(numbered_record(2)));
}

// A delete through another user's link is refused as a save is (it cannot write), rather
// than told as a file that another session changed.
TEST_F(VersesTest, ADeleteThroughAnotherUsersLinkFailsAndLeavesItsTarget) {
  fs::create_directory("collection");
  write_file("collection/poems.dat", records_bytes(3));
  fs::create_symlink("collection/poems.dat", "TALVO.TXT");
  if (!give_to_other("TALVO.TXT")) GTEST_SKIP() << "needs root to plant another user's link";
  std::FILE* f = verses::open_file("r+b");
  ASSERT_NE(f, nullptr);
  verses::TALVO shown{};
  ASSERT_TRUE(verses::read_record(f, 1, shown));
  EXPECT_EQ(verses::delete_record(f, 1, shown), verses::Deleted::failed);
  std::fclose(f);
  EXPECT_EQ(read_file("collection/poems.dat"), records_bytes(3));
  EXPECT_TRUE(fs::is_symlink("TALVO.TXT"));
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

INSTANTIATE_TEST_SUITE_P(Fields, ShownAnswer,
                         testing::Values(AnswerCase{"plain", "Ozymandias", "Ozymandias"}, AnswerCase{"empty", "", ""},
                                         AnswerCase{"nineteen", "The Tyger and Lamb.", "The Tyger and Lamb."},
                                         AnswerCase{"no_nul", "Twenty characters!!!", "Twenty characters!!"},
                                         AnswerCase{"console_controls", "a\ab\bc\nd\re", "a b c d e"},
                                         AnswerCase{"other_controls_stay", std::string("\x01\x1b[2J\x7f", 6),
                                                    std::string("\x01\x1b[2J\x7f", 6)},
                                         AnswerCase{"after_the_nul", std::string("ab\0\n\ncd", 7), "ab"}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
