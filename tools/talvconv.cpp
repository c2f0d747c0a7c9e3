// talvconv: turns the readable text form of verses into a verse file and a verse file back
// into text. The output appears whole or not at all: it is written to a temporary file in
// the same directory and renamed over the output's name.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "cmdline/cmdline.h"
#include "tools/verse_text.h"

namespace {

constexpr int kExitConversionError = 1;

constexpr cmdline::Option kOptions[] = {
    {"to-verses", 0, "", "make the verse file OUT (320-byte records) from the text IN"},
    {"to-text", 0, "", "write the verse file IN as text to OUT"},
};

// What --help shows after the options: the errors and the text form.
std::string more_help() {
  std::string text = "On an error nothing is written; errors go to standard error as FILE:LINE: text.\n\n"
                     "The text form:\n\n";
  for (const std::string_view line : verse_text::kFormatDescription)
    text.append(line.empty() ? "" : "  ").append(line).append("\n");
  return text.append("\nThe manual: man 1 talvconv\n");
}

bool read_whole_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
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
  bool done = ::fchmod(fd, output_mode(path)) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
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

int fail(const std::string& file, const std::string& message) {
  std::cerr << "talvconv: " << file << ": " << message << '\n';
  return kExitConversionError;
}

int to_verses(const std::string& in, const std::string& out) {
  std::string text;
  if (!read_whole_file(in, text)) return fail(in, std::strerror(errno));
  const verse_text::Parsed parsed = verse_text::parse(text);
  if (!parsed.errors.empty()) {
    for (const verse_text::Error& e : parsed.errors) std::cerr << in << ':' << e.line << ": " << e.message << '\n';
    std::cerr << "talvconv: " << parsed.errors.size() << " error(s); " << out << " not written\n";
    return kExitConversionError;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(parsed.records.data()),
                               parsed.records.size() * sizeof(verses::TALVO));
  const std::string error = write_file_atomically(out, bytes);
  return error.empty() ? EXIT_SUCCESS : fail(out, error);
}

int to_text(const std::string& in, const std::string& out) {
  std::string bytes;
  if (!read_whole_file(in, bytes)) return fail(in, std::strerror(errno));
  const verse_text::Split split = verse_text::split_records(bytes);
  if (split.trailing_bytes != 0) {
    return fail(in, "record " + std::to_string(split.records.size()) + " is cut short: the file ends with " +
                        std::to_string(split.trailing_bytes) + " bytes, not a whole record of 320; " + out +
                        " not written");
  }
  const std::string error = write_file_atomically(out, verse_text::to_text(split.records));
  return error.empty() ? EXIT_SUCCESS : fail(out, error);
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
