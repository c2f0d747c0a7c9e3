// SPDX-License-Identifier: MIT
// talvconv: turns the readable text form of verses into a verse file and a verse file back
// into text. The output appears whole or not at all: it is written to a temporary file in
// the same directory as the file the output names (through its symbolic links) and renamed
// over it. "-" stands for standard input or standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "cmdline/cmdline.h"
#include "files/files.h"
#include "tools/verse_text.h"

namespace {

constexpr int kExitConversionError = 1;

constexpr cmdline::Option kOptions[] = {
    {"to-verses", 0, "", "make the verse file OUT (320-byte records) from the text IN"},
    {"to-text", 0, "", "write the verse file IN as text to OUT"},
};

// What --help shows after the options: the errors, the outputs and the text form.
std::string more_help() {
  std::string text =
      "On an error nothing is written; errors go to standard error as FILE:LINE: text.\n"
      "IN or OUT given as - is standard input or standard output. An OUT that is a\n"
      "symbolic link is written to the file it points to; one that is a directory, a\n"
      "device or a pipe is refused.\n\n"
      "The text form:\n\n";
  for (const std::string_view line : verse_text::kFormatDescription)
    text.append(line.empty() ? "" : "  ").append(line).append("\n");
  return text.append("\nThe manual: man 1 talvconv\n");
}

// "-" names standard input as the input and standard output as the output.
constexpr std::string_view kStandardStream = "-";

// The input's and the output's names as messages give them.
std::string input_name(const std::string& in) { return in == kStandardStream ? "standard input" : in; }
std::string output_name(const std::string& out) { return out == kStandardStream ? "standard output" : out; }

bool read_all(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// Reads the whole input, a file or standard input; false with errno set when it cannot.
bool read_input(const std::string& path, std::string& bytes) {
  if (path == kStandardStream) return read_all(STDIN_FILENO, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = read_all(fd, bytes);
  const int error = errno;
  ::close(fd);
  errno = error;
  return done;
}

// The mode a new file of this user gets, or the mode of the file being replaced.
mode_t output_mode(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes `bytes` as the file `path`, through a temporary file beside it. An empty result
// means success; otherwise it says what failed, and no file is left behind.
std::string write_file_atomically(const std::string& path, std::string_view bytes) {
  const std::filesystem::path target(path);
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string temporary = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return std::string("cannot create a temporary file in ") + dir.string() + ": " + std::strerror(errno);
  bool done = ::fchmod(fd, output_mode(path)) == 0 && files::write_all(fd, bytes) && ::fsync(fd) == 0;
  int error = done ? 0 : errno;
  if (::close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && ::rename(temporary.c_str(), path.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (done) return {};
  ::unlink(temporary.c_str());
  return std::string("cannot write: ") + std::strerror(error);
}

// What kind of file a mode is, for a message about an output that is no regular file.
const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The file a path reaches through symbolic links: the path itself when it is no link, and
// for a link to a missing file that file's path, so the output is made where the link
// points. Empty (errno set) for a chain of links too long to follow.
std::string link_target(std::string path) {
  constexpr int kMaxLinks = 40;
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code error;
    const std::filesystem::path points_to = std::filesystem::read_symlink(path, error);
    if (error) return path;
    path =
        points_to.is_absolute() ? points_to.string() : (std::filesystem::path(path).parent_path() / points_to).string();
  }
  errno = ELOOP;
  return {};
}

// Writes the output: to standard output for "-", else as a whole file put in place of the
// output's target. An existing output that is no regular file (a directory, a device, a
// pipe) is refused rather than replaced. An empty result means success.
std::string write_output(const std::string& out, std::string_view bytes, bool binary) {
  if (out == kStandardStream) {
    if (binary && ::isatty(STDOUT_FILENO) == 1)
      return "a terminal, and a verse file is no text to show there; redirect it to a file or name one";
    if (!files::write_all(STDOUT_FILENO, bytes)) return std::string("cannot write: ") + std::strerror(errno);
    return {};
  }
  struct stat st {};
  if (::stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return std::string(file_kind(st.st_mode)) + ", not a regular file; not written";
  const std::string target = link_target(out);
  if (target.empty()) return std::string("cannot follow its links: ") + std::strerror(errno);
  return write_file_atomically(target, bytes);
}

int fail(const std::string& file, const std::string& message) {
  std::cerr << "talvconv: " << file << ": " << message << '\n';
  return kExitConversionError;
}

int to_verses(const std::string& in, const std::string& out) {
  std::string text;
  if (!read_input(in, text)) return fail(input_name(in), std::strerror(errno));
  const verse_text::Parsed parsed = verse_text::parse(text);
  if (!parsed.errors.empty()) {
    for (const verse_text::Error& e : parsed.errors)
      std::cerr << input_name(in) << ':' << e.line << ": " << e.message << '\n';
    std::cerr << "talvconv: " << parsed.errors.size() << " error(s); " << output_name(out) << " not written\n";
    return kExitConversionError;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(parsed.records.data()),
                               parsed.records.size() * sizeof(verses::TALVO));
  const std::string error = write_output(out, bytes, true);
  return error.empty() ? EXIT_SUCCESS : fail(output_name(out), error);
}

int to_text(const std::string& in, const std::string& out) {
  std::string bytes;
  if (!read_input(in, bytes)) return fail(input_name(in), std::strerror(errno));
  const verse_text::Split split = verse_text::split_records(bytes);
  if (split.trailing_bytes != 0) {
    return fail(input_name(in), "record " + std::to_string(split.records.size()) +
                                    " is cut short: the file ends with " + std::to_string(split.trailing_bytes) +
                                    " bytes, not a whole record of 320; " + output_name(out) + " not written");
  }
  const std::string error = write_output(out, verse_text::to_text(split.records), false);
  return error.empty() ? EXIT_SUCCESS : fail(output_name(out), error);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string help = more_help();
  const cmdline::Program program{
      .name = "talvconv",
      .summary = "Turns the text form of verses into a verse file, or a verse file into text.",
      .options = kOptions,
      .more_help = help,
      .max_operands = 2,
      .operands = "--to-verses IN.txt OUT\n--to-text IN OUT.txt",
  };
  const cmdline::Given given = cmdline::parse(argc, argv, program);
  const bool verses = given.has("to-verses");
  if (verses == given.has("to-text")) cmdline::usage_error(program, "give either --to-verses or --to-text");
  if (given.operands.size() != 2)
    cmdline::usage_error(program, std::string(verses ? "--to-verses" : "--to-text") + " takes two files, IN and OUT");
  const std::string& in = given.operands[0];
  const std::string& out = given.operands[1];
  return verses ? to_verses(in, out) : to_text(in, out);
}
