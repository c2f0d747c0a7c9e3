// SPDX-License-Identifier: MIT
// talvconv: turns the readable text form of verses into a verse file and a verse file back
// into text. The output appears whole or not at all: it is written to a temporary file in
// the same directory as the file the output names (through the symbolic links that the link
// rule lets a write follow) and renamed over it. "-" stands for standard input or standard
// output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "cmdline/cmdline.h"
#include "files/files.h"
#include "tools/verse_text.h"
#include "verses/verses.h"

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
      "symbolic link is written to the file it points to when the link is yours or\n"
      "belongs to the owner of its folder; another user's link is refused, and so is\n"
      "an OUT that is a directory, a device or a pipe. A replaced OUT keeps its\n"
      "permissions (not setuid, setgid or sticky).\n\n"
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

// What kind of file a mode is, for a message about an output that is no regular file.
const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Why the output was not written, as its message says it.
std::string not_written(const files::WriteFailure& why) {
  if (why.link_refused()) return why.message() + "; not written";
  if (why.error == EAGAIN) return "in use: another program holds it locked or replaced it meanwhile; not written";
  return std::string("cannot write: ") + std::strerror(why.error);
}

// Writes the output: to standard output for "-", else as a whole file put in place of the
// output (of the file it points to, when it is a symbolic link the link rule lets a write
// follow). An existing output that is no regular file (a directory, a device, a pipe) is
// refused rather than replaced. An output that is a verse file being saved by talvedit is
// replaced under the verse file's lock, so that the save lands before the replacement or
// fails. An empty result means success.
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
  files::Replacement how;
  how.before_rename = verses::lock_for_replacement;
  files::WriteFailure why;
  return files::replace_file(out, bytes, how, &why) ? std::string() : not_written(why);
}

int fail(const std::string& file, const std::string& message) {
  std::cerr << "talvconv: " << file << ": " << message << '\n';
  return kExitConversionError;
}

// Says on standard error how many typographic characters the input had that were written
// as their plain forms (curved quotes as straight ones, dashes as '-', ...), if any.
void report_replaced(std::size_t replaced) {
  if (replaced == 1) std::cerr << "talvconv: 1 typographic character replaced by its plain form\n";
  if (replaced > 1) std::cerr << "talvconv: " << replaced << " typographic characters replaced by their plain forms\n";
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
  if (!error.empty()) return fail(output_name(out), error);
  report_replaced(parsed.replaced);
  return EXIT_SUCCESS;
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
