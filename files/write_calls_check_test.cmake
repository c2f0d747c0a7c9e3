# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# The check for writes outside files/ on small trees of its own, made under WORK: a tree that
# writes only through files/ passes, with the reads, the terminal, the buffers' own write
# functions and the places left out; a tree with one write call added fails and names that
# line alone. (The trees' lines end without semicolons: the check reads lines, not
# statements.)
# Run as: cmake -DWORK=<scratch directory> -P this.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/line_rules.cmake)
set(good_tree
    "files/files.cpp|  ::unlink(path.c_str())\n  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666)\n"
    "quiz/quiz_test.cpp|  std::ofstream(path) << text\n  ::mkdir(dir.c_str(), 0700)\n"
    "practice/test_verses.h|  std::ofstream out(path, std::ios::binary)\n"
    "editor/editor_fixture.h|  ::unlink(kFile)\n"
    "tests/harness/scratch_dir.cpp|  ::mkdtemp(name.data())\n"
    "fuzz/fuzz_dir.cpp|  std::filesystem::remove_all(dir)\n"
    "tools/bench/verses.cpp|  std::FILE* f = std::fopen(name, \"wb\")\n"
    "tools/talvconv_bench.cpp|  std::FILE* f = std::fopen(name, \"wb\")\n"
    "notes.txt|  ::unlink(path.c_str())\n"
    "quiz/quiz.cpp|#include <fstream>
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)
  const int tty = ::open(\"/dev/tty\", O_RDWR | O_NOCTTY | O_CLOEXEC)
  const int null = ::open(\"/dev/null\", O_WRONLY | O_CLOEXEC)
  std::FILE* in = std::fopen(name, \"rb\")
  std::FILE* text = ::fopen(name, \"r\")
  std::ifstream lines(path)
  bool open() const { return fd_ >= 0 }
  if (!log_->open()) told(log_->problem())
  const int out = files::open_for_writing(path, O_RDWR | O_CREAT | O_EXCL, 0600)
  files::write_all(fd, text)
  files::write_at(fd, bytes, count, offset)
  files::truncate_file(fd, length)
  files::remove_for_writing(partial)
  files::rename_for_writing(from, to)
  files::make_directories(dir)
  files::lock_records(fd, files::RecordLock::read, kLockWait)
  write(head.data(), head.size())
  out.write(bytes)
  writer->rename(name)
  struct flock lock {}
  std::fwrite(text.data(), 1, text.size(), stdout)
  std::FILE* spool = std::tmpfile()
  keys.erase(std::remove(keys.begin(), keys.end(), 0), keys.end())
  if (fs::exists(path)) return fs::canonical(path)
  const int flags = ::fcntl(fd, F_GETFL)
  // ::unlink(path) is done by files/
")
set(faults
    "  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)"
    "  const int fd = open(path.c_str(), O_RDWR)"
    "  const int fd = ::openat(dir, name, O_RDWR | O_CREAT, 0600)"
    "  ::creat(path, 0600)"
    "  std::FILE* f = std::fopen(path, \"w\")"
    "  std::FILE* f = fopen(path, \"ab\")"
    "  file_ = ::fdopen(fd, \"r+b\")"
    "  std::freopen(path, mode, stdout)"
    "  std::ofstream out(path)"
    "  std::fstream both(path, std::ios::in | std::ios::out)"
    "  ::write(fd, bytes, count)"
    "  ::pwrite(fd, bytes, count, offset)"
    "  if (ftruncate(fd, 0) != 0) return false"
    "  ::truncate(path, 0)"
    "  std::rename(from, to)"
    "  ::renameat(dir, from, dir, to)"
    "  ::unlink(path.c_str())"
    "  unlinkat(dir, name, 0)"
    "  std::remove(path.c_str())"
    "  ::rmdir(dir)"
    "  ::mkdir(dir.c_str(), 0700)"
    "  mkstemp(name.data())"
    "  ::symlink(target, path)"
    "  ::fchmod(fd, 0600)"
    "  ::flock(fd, LOCK_EX | LOCK_NB)"
    "  ::fcntl(fd, F_SETLKW, &lock)"
    "  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {"
    "  std::filesystem::create_directories(dir)"
    "  fs::remove_all(dir)"
    "  fs::rename(from, to)"
    "  fs::copy_file(from, to)")
talv_check_finds_faults(CHECK ${CMAKE_CURRENT_LIST_DIR}/write_calls_check.cmake WORK ${WORK} FAULT_FILE quiz/quiz.cpp
                        GOOD ${good_tree} FAULTS ${faults})
