// SPDX-License-Identifier: MIT
// The checks talvconv makes before it writes: the output is not the input, and an existing
// output is what the user said may be written over.

#include "tools/output_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "files/files.h"
#include "verses/verses.h"

namespace output_guard {
namespace {

// stat of a named file through its links, or of standard input or output for "-".
bool stat_of(const std::string& path, int standard_fd, struct stat& st) {
  // A file really named "-" has to be given as "./-", since the bare name is taken for the stream.
  if (path == kStandardStream) return ::fstat(standard_fd, &st) == 0;
  return ::stat(path.c_str(), &st) == 0;
}

// Whether the bytes of a file's first record read as text: no NUL among them.
bool reads_as_text(std::string_view first_record) { return first_record.find('\0') == std::string_view::npos; }

// "46 records", "1 record".
std::string records_of(long long n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

}  // namespace

// The kind stays at nothing until a check below settles on another, so each early return that
// leaves it alone lets refusal() pass the output. That includes a failed stat for any reason but a
// refused link.
Found existing_output(const std::string& out) {
  Found found;
  struct stat st {};
  if (out == kStandardStream) return found;
  if (!files::stat_for_writing(out, st, &found.failure)) {
    if (found.failure.link_refused()) found.kind = Existing::link_refused;
    return found;
  }
  // Settled before the open, so that the size and the read below concern a regular file.
  if (!S_ISREG(st.st_mode)) {
    found.kind = Existing::not_regular;
    return found;
  }
  if (st.st_size == 0) return found;
  const int fd = files::open_regular(out, O_RDONLY);
  if (fd < 0) {
    found.kind = Existing::unreadable;
    found.error = errno;
    return found;
  }
  // The size is not zero here, so at least one byte is asked for: 100 bytes of a 100-byte file,
  // 320 of a 1000-byte one.
  std::string first(static_cast<std::size_t>(std::min<off_t>(st.st_size, verses::kRecordSize)), '\0');
  const ssize_t got = ::pread(fd, first.data(), first.size(), 0);
  // Kept before the close, which may change errno; it means something only if the read failed, and
  // is cleared further down.
  found.error = errno;
  ::close(fd);
  // A read that comes back short, as when the file shrank after the stat, sets no errno, so EIO
  // stands in for it.
  if (got != static_cast<ssize_t>(first.size())) {
    found.kind = Existing::unreadable;
    if (got >= 0) found.error = EIO;
    return found;
  }
  // 1000 bytes make 3 records and 40 trailing bytes.
  found.records = st.st_size / verses::kRecordSize;
  found.trailing_bytes = st.st_size % verses::kRecordSize;
  found.error = 0;
  if (reads_as_text(first)) {
    found.kind = Existing::text;
  } else {
    // A file shorter than one record that holds a NUL counts as cut short, with 0 records.
    found.kind = found.trailing_bytes == 0 ? Existing::verse_file : Existing::cut_short;
  }
  return found;
}

bool output_is_input(const std::string& in, const std::string& out) {
  struct stat input {};
  struct stat output {};
  // The files are compared only once both stats are filled in. With "-" on both sides, a shell's
  // redirection from and to one file is caught too.
  return stat_of(in, STDIN_FILENO, input) && stat_of(out, STDOUT_FILENO, output) && files::same_file(input, output);
}

std::string refusal(const Found& found, const std::string& out, bool append, bool replace) {
  // Comes before the kinds, so --replace passes even a text or unreadable file, and outweighs
  // --append when both are given.
  if (replace) return {};
  switch (found.kind) {
    case Existing::nothing:
    case Existing::not_regular:
    case Existing::link_refused: return {};
    case Existing::verse_file:
      if (append) return {};
      return "already a verse file of " + records_of(found.records) +
             ": --append adds to it, --replace replaces it; not written";
    case Existing::cut_short:
      if (append) return {};
      return "a verse file of " + records_of(found.records) + " cut short (" + std::to_string(found.trailing_bytes) +
             " bytes after them): --append adds after its records, keeping those bytes in " + out +
             ".partial, --replace replaces it; not written";
    // Here --append only changes the wording: records added after text would not make a verse
    // file.
    case Existing::text:
      return std::string("exists and reads as text, not a verse file") + (append ? ", so --append cannot add to it" : "") +
             ": --replace replaces it; not written";
    case Existing::unreadable:
      return std::string("exists and cannot be read to tell whether it is a verse file (") + std::strerror(found.error) +
             "): --replace replaces it; not written";
  }
  // Reached only by a kind outside the enumerators, as every case above returns.
  return {};
}

}  // namespace output_guard
