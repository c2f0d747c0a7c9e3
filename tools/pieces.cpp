// SPDX-License-Identifier: MIT
// The input read, and the output written, a piece at a time, the next read and the last
// written on a thread of their own.

#include "tools/pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "files/files.h"
#include "tools/output_guard.h"

namespace pieces {

using output_guard::kStandardStream;

// The next piece read on a thread of its own while the one before is used.
class Input::ReadAhead {
 public:
  explicit ReadAhead(Input& input)
      : input_(input), piece_(std::make_unique_for_overwrite<char[]>(kPiece)), thread_([this] { run(); }) {}
  ~ReadAhead() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Swaps `piece` for the piece read ahead, once it is read, and reads on into the one given
  // unless the input has ended; the size of the piece given back.
  std::size_t take(std::unique_ptr<char[]>& piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !reading_; });
    piece.swap(piece_);
    const std::size_t size = size_;
    reading_ = size != 0;
    lock.unlock();
    changed_.notify_all();
    return size;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return reading_ || stopping_; });
      if (!reading_) return;
      lock.unlock();
      const std::size_t size = input_.read_piece(piece_.get());
      lock.lock();
      size_ = size;
      reading_ = false;
      changed_.notify_all();
    }
  }

  Input& input_;
  std::unique_ptr<char[]> piece_;  // the piece being read, or read ahead
  std::size_t size_ = 0;
  bool reading_ = true;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;  // last, so that it starts once the rest is made
};

Input::Input(const std::string& path)
    : fd_(path == kStandardStream ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
      owned_(path != kStandardStream),
      error_(fd_ < 0 ? errno : 0),
      piece_(std::make_unique_for_overwrite<char[]>(kPiece)) {}

Input::~Input() {
  ahead_.reset();
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::string_view Input::next() {
  if (ahead_) {
    const std::size_t size = ahead_->take(piece_);
    return {piece_.get(), size};
  }
  const std::size_t size = read_piece(piece_.get());
  // A whole piece: the input most likely goes on, and the next piece is read while this one
  // is used.
  if (size == kPiece) ahead_ = std::make_unique<ReadAhead>(*this);
  return {piece_.get(), size};
}

std::size_t Input::read_piece(char* piece) {
  if (error_ != 0) return 0;
  ssize_t got = 0;
  do {
    got = ::read(fd_, piece, kPiece);
  } while (got < 0 && errno == EINTR);
  if (got < 0) error_ = errno;
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// The output's file and what is done to it; on the writer's thread while it writes a piece,
// else on the caller's.
struct Output::File {
  // The room on the disk taken ahead: as much again as is written, from a piece up to 64.
  static constexpr std::size_t kMostAhead = 64 * kPiece;
  // How much of a durable output is sent to the disk at once.
  static constexpr std::size_t kSentAtOnce = 4 * kPiece;

  File(int fd, bool durable) : fd(fd), durable(durable) {}

  // Writes a piece at the end; after an error, nothing more.
  void write(std::string_view piece) {
    if (error == 0 && piece.size() >= kPiece) reserve(size + piece.size());
    if (error == 0 && !files::write_all(fd, piece)) error = errno;
    size += piece.size();
    if (durable && error == 0 && size - sent >= kSentAtOnce) send_to_disk();
  }

  // Takes room on the disk for the file up to `end` and further ahead, its size still that of
  // what is written; no more, once the file system has refused (some cannot, and a full disk
  // is told by the write).
  void reserve(std::size_t end) {
    if (!reserving || end <= reserved) return;
    const std::size_t ahead = std::clamp(size, kPiece, kMostAhead);
    reserving = files::reserve_room(fd, static_cast<off_t>(reserved), static_cast<off_t>(end + ahead - reserved));
    if (reserving) reserved = end + ahead;
  }

  // Starts the writing to the disk of what was written since the last time, without waiting
  // for it; the flush at the end says whether it was written.
  void send_to_disk() {
    ::sync_file_range(fd, static_cast<off_t>(sent), static_cast<off_t>(size - sent), SYNC_FILE_RANGE_WRITE);
    sent = size;
  }

  int fd;
  bool durable;
  int error = 0;
  std::size_t size = 0;      // the bytes written to the file
  std::size_t reserved = 0;  // the room taken for the file
  bool reserving = true;
  std::size_t sent = 0;  // the bytes sent to the disk
};

// The pieces written on a thread of their own, one while the next is made.
class Output::Writer {
 public:
  explicit Writer(File& file) : file_(file), thread_([this] { run(); }) {}
  ~Writer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Hands `piece` on to be written, once the piece before is written; `piece` is given back
  // empty.
  void write(std::string& piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !writing_; });
    piece_.swap(piece);
    piece.clear();
    writing_ = true;
    lock.unlock();
    changed_.notify_all();
  }

  // Waits until the pieces handed on are written.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !writing_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return writing_ || stopping_; });
      if (!writing_) return;
      lock.unlock();
      file_.write(piece_);
      lock.lock();
      writing_ = false;
      changed_.notify_all();
    }
  }

  File& file_;
  std::string piece_;  // the piece being written
  bool writing_ = false;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;  // last, so that it starts once the rest is made
};

Output::Output(int fd, bool durable) : file_(std::make_unique<File>(fd, durable)) { text_.reserve(kPiece + kPiece / 4); }

Output::~Output() = default;

void Output::flush() {
  if (text_.empty()) return;
  handed_ += text_.size();
  if (!writer_ && text_.size() >= kPiece) writer_ = std::make_unique<Writer>(*file_);
  if (writer_) {
    writer_->write(text_);
  } else {
    file_->write(text_);
    text_.clear();
  }
}

void Output::wait() {
  if (writer_) writer_->wait();
}

bool Output::finish() {
  flush();
  wait();
  File& file = *file_;
  if (file.error == 0 && file.reserved > file.size && !files::truncate_file(file.fd, static_cast<off_t>(file.size)))
    file.error = errno;
  file.reserved = file.size;
  return file.error == 0;
}

int Output::error() const { return file_->error; }

bool Output::read_back(std::size_t offset, void* bytes, std::size_t count) {
  wait();
  const std::size_t written = file_->size;
  char* to = static_cast<char*>(bytes);
  if (offset < written) {
    const std::size_t from_file = std::min(count, written - offset);
    if (::pread(file_->fd, to, from_file, static_cast<off_t>(offset)) != static_cast<ssize_t>(from_file)) return false;
    to += from_file;
    offset += from_file;
    count -= from_file;
  }
  if (count == 0) return true;
  if (offset - written + count > text_.size()) return false;
  std::memcpy(to, text_.data() + (offset - written), count);
  return true;
}

bool Output::leave_out(std::span<const std::size_t> indices, std::size_t size) {
  flush();
  wait();
  File& file = *file_;
  if (indices.empty() || file.error != 0) return file.error == 0;
  std::vector<char> piece(std::max<std::size_t>(1, kPiece / size) * size);
  std::size_t to = indices.front() * size;  // where the next piece kept goes
  std::size_t next = 0;                     // the next of `indices`
  bool done = ::lseek(file.fd, static_cast<off_t>(to), SEEK_SET) == static_cast<off_t>(to);
  for (std::size_t from = to; done && from < file.size;) {
    const std::size_t count = std::min(piece.size(), file.size - from);
    done = ::pread(file.fd, piece.data(), count, static_cast<off_t>(from)) == static_cast<ssize_t>(count);
    std::size_t kept = 0;
    for (std::size_t at = 0; done && at < count; at += size) {
      if (next < indices.size() && indices[next] == (from + at) / size) {
        ++next;
        continue;
      }
      std::memmove(piece.data() + kept, piece.data() + at, size);
      kept += size;
    }
    done = done && files::write_all(file.fd, std::string_view(piece.data(), kept));
    to += kept;
    from += count;
  }
  done = done && files::truncate_file(file.fd, static_cast<off_t>(to));
  if (!done) file.error = errno != 0 ? errno : EIO;
  file.size = to;
  file.reserved = to;
  file.sent = std::min(file.sent, to);
  handed_ = to;
  return done;
}

}  // namespace pieces
