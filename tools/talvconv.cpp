// SPDX-License-Identifier: MIT
// talvconv: turns the readable text form of verses, or cards in CSV or TSV, into a verse
// file, and a verse file back into any of these forms. The output appears whole or not at
// all: it is written to a temporary file in the same directory as the file the output names
// (through the symbolic links that the link rule lets a write follow) and renamed over it.
// "-" stands for standard input or standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/cmdline.h"
#include "files/files.h"
#include "tools/deck.h"
#include "tools/output_guard.h"
#include "tools/pieces.h"
#include "tools/verse_text.h"
#include "verses/verses.h"

namespace {

constexpr int kExitConversionError = 1;

constexpr cmdline::Option kOptions[] = {
    {"to-verses", 0, "", "make the verse file OUT from the text form IN"},
    {"to-text", 0, "", "write the verse file IN as text to OUT"},
    {"from-tsv", 0, "", "make the verse file OUT from the TSV cards IN"},
    {"from-csv", 0, "", "make the verse file OUT from the CSV cards IN"},
    {"to-tsv", 0, "", "write the verse file IN as TSV cards to OUT"},
    {"to-csv", 0, "", "write the verse file IN as CSV cards to OUT"},
    {"separator", 0, "C", "cards' fields separated by C (tab, comma, ';', ' - '...)"},
    {"verse-column", 0, "N", "the verse in the cards' column N (from 1)"},
    {"answer-column", 0, "M", "the answer in the cards' column M (from 1)"},
    {"html", 0, "", "the cards' fields are HTML (<br>, &amp;)"},
    {"skip-bad", 0, "", "write the cards that fit, report the others"},
    {"header", 0, "", "the cards' first line names the columns"},
    {"no-header", 0, "", "the cards' first line is a card"},
    {"ignore-extra", 0, "", "read cards with more fields than the verse and answer"},
    {"split", 0, "", "make records of at most 5 lines of a longer verse"},
    {"cut-answers", 0, "", "cut an answer longer than 19 characters to fit"},
    {"skip-duplicates", 0, "", "leave out a card with another's verse and answer"},
    {"bom", 0, "", "--to-csv: start with a byte-order mark"},
    {"append", 0, "", "add the records to the verse file OUT, after its own"},
    {"replace", 0, "", "replace OUT, a verse file or any other file, whole"},
    {"dry-run", 0, "", "read and check IN, and OUT, but write nothing"},
};

// The options that only reading cards takes.
constexpr std::string_view kCardOptions[] = {"separator", "verse-column", "answer-column",  "html",
                                             "skip-bad",  "header",       "no-header",      "ignore-extra",
                                             "split",     "cut-answers",  "skip-duplicates"};

// The cards' forms as --help shows them, each with an example.
constexpr std::string_view kCardsHelp =
    "Cards (--from-tsv, --from-csv, --to-tsv, --to-csv):\n\n"
    "  A card a line: its verse, then its answer. TSV separates the fields with\n"
    "  a tab, CSV with commas as RFC 4180 says (a field in quotes may hold\n"
    "  commas, line ends and \"\" for a quote); a file that names no separator and\n"
    "  whose first lines show another (a semicolon, a vertical bar) is read with\n"
    "  that one, as said on standard error, and --separator gives any other, of\n"
    "  one character or more (' - '). A first line naming the columns (verse and\n"
    "  answer, front and back, question and answer, term and definition) is\n"
    "  skipped, as is one of short words over cards of longer verses (--header\n"
    "  and --no-header decide it); the header lines of flashcard exports (#html:,\n"
    "  #separator:, #columns:, #tags column: ...) are obeyed, other lines\n"
    "  starting with \"#\" at the top skipped. A row with fields after the verse's\n"
    "  and the answer's (and the columns the file names) is reported, as a\n"
    "  separator left unquoted in a text most likely is, unless --ignore-extra.\n"
    "  A verse is wrapped at blanks to lines of 60 characters and must fit in 5\n"
    "  (--split makes records of 5 lines of a longer one, at its stanza breaks,\n"
    "  the answers numbered \"Title 1/3\" where that fits); an answer has at most\n"
    "  19 characters (--cut-answers cuts one at a word end). A tab becomes blanks\n"
    "  to the next multiple of 8 columns, a character, a backspace and a character\n"
    "  the second one, here and in the text form. Typographic quotes, dashes and\n"
    "  spaces become plain ones. A card that does not fit is reported as\n"
    "  FILE:LINE: and nothing is written, unless --skip-bad; a card with the verse\n"
    "  and answer of one before it is a warning (--skip-duplicates leaves it out).\n"
    "  No card at all is an error. --to-tsv writes HTML fields, the verse's lines\n"
    "  joined by <br>, as flashcard programs import them; --to-csv a line\n"
    "  \"verse,answer\" first (--bom: after a byte-order mark). For example, TSV\n"
    "  and CSV:\n\n"
    "  #html:true\n"
    "  Tyger Tyger, burning bright,<br>In the forests of the night;\tThe Tyger\n\n"
    "  verse,answer\n"
    "  \"Shall I compare thee to a summer's day?\",Sonnet 18\n\n";

// What --help shows after the options: the errors, the outputs and the text form.
std::string more_help() {
  std::string text =
      "On an error nothing is written; errors go to standard error as FILE:LINE: text.\n"
      "OUT is never IN, by any name or link. A verse file OUT (--to-verses,\n"
      "--from-tsv, --from-csv) that exists is written only with --append, which\n"
      "adds the records after its own under its lock as talvedit adds one, or with\n"
      "--replace; any other file there (one that reads as text) only with\n"
      "--replace. A text, TSV or CSV OUT (--to-*) is replaced.\n"
      "IN or OUT given as - is standard input or standard output. An OUT that is a\n"
      "symbolic link is written to the file it points to when the link is yours or\n"
      "root's; another user's link is refused, whoever owns its folder, and so is\n"
      "an OUT that is a directory, a device or a pipe. A replaced OUT keeps its\n"
      "permissions (not setuid, setgid or sticky).\n\n"
      "The text form:\n\n";
  for (const std::string_view line : verse_text::kFormatDescription)
    text.append(line.empty() ? "" : "  ").append(line).append("\n");
  return text.append("\n").append(kCardsHelp).append("The manual: man 1 talvconv\n");
}

using output_guard::kStandardStream;

// The input's and the output's names as messages give them.
std::string input_name(const std::string& in) { return in == kStandardStream ? "standard input" : in; }
std::string output_name(const std::string& out) { return out == kStandardStream ? "standard output" : out; }

using pieces::Input;
using pieces::kPiece;
using pieces::Output;

// What kind of file a mode is, for a message about an output that is no regular file.
const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Why the output was not written, as its message says it: the verse file's lock held past a
// save's wait (EAGAIN, from lock_for_replacement), the file replaced meanwhile, the disk
// full, ...
std::string not_written(const files::WriteFailure& why) {
  if (why.link_refused()) return why.message() + "; not written";
  if (why.error == EAGAIN) {
    verses::SaveFailure locked;
    locked.kind = verses::SaveFailure::Kind::locked;
    return locked.reason() + "; not written";
  }
  return files::error_text(why.error) + "; not written";
}

// How a conversion written as it is made ended.
struct Streamed {
  bool converted = false;  // the input was read and converted; when not, the conversion said why
  std::string error;       // why the output was not written although it was converted; empty once written
};

// A conversion: writes its whole output to the Output it is given, and says whether the input
// converted without error (having said on standard error what was wrong).
using Conversion = std::function<bool(Output&)>;

// Runs the conversion with its output thrown away, as for a dry run or an output refused:
// the input is read all the same, so that what is wrong with it is said first. The output
// goes to an unnamed temporary file, where it can be read back as it is made.
bool convert_to_nowhere(const Conversion& convert) {
  std::FILE* spool = std::tmpfile();
  const int fd = spool != nullptr ? ::fileno(spool) : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Output output(fd, false);
  const bool converted = convert(output);
  if (spool != nullptr) {
    std::fclose(spool);
  } else if (fd >= 0) {
    ::close(fd);
  }
  return converted;
}

// The conversion's output, once whole, copied from the unnamed temporary file it was written
// to, to standard output.
Streamed copy_to_standard_output(const Conversion& convert) {
  std::FILE* spool = std::tmpfile();
  if (spool == nullptr) {
    const int error = errno;
    return {convert_to_nowhere(convert), std::string("cannot write: ") + std::strerror(error)};
  }
  Streamed streamed;
  Output output(::fileno(spool), false);
  streamed.converted = convert(output);
  if (streamed.converted && !output.finish())
    streamed.error = std::string("cannot write: ") + std::strerror(output.error());
  if (streamed.converted && streamed.error.empty()) {
    const int fd = ::fileno(spool);
    bool copied = ::lseek(fd, 0, SEEK_SET) == 0;
    for (char buffer[1 << 16]; copied;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        copied = got == 0;
        break;
      }
      copied = files::write_all(STDOUT_FILENO, std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    if (!copied) streamed.error = std::string("cannot write: ") + std::strerror(errno);
  }
  std::fclose(spool);
  return streamed;
}

// Writes the output as the conversion makes it, whole or not at all: to standard output for
// "-" (once the conversion has ended well), else as a whole file put in place of the output
// (of the file it points to, when it is a symbolic link the link rule lets a write follow),
// written beside it as it is made and renamed over it at the end. An existing output that is
// no regular file (a directory, a device, a pipe) is refused rather than replaced. An output
// that is a verse file being saved by talvedit is replaced under the verse file's lock, so
// that the save lands before the replacement or fails. Without `write` the output is only
// made and thrown away.
Streamed write_output(const std::string& out, bool binary, bool write, const Conversion& convert) {
  if (!write) return {convert_to_nowhere(convert), ""};
  if (out == kStandardStream) {
    if (binary && ::isatty(STDOUT_FILENO) == 1)
      return {convert_to_nowhere(convert),
              "a terminal, and a verse file is no text to show there; redirect it to a file or name one"};
    return copy_to_standard_output(convert);
  }
  struct stat st {};
  if (::stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return {convert_to_nowhere(convert), std::string(file_kind(st.st_mode)) + ", not a regular file; not written"};
  files::Replacement how;
  how.before_rename = verses::lock_for_replacement;
  files::WriteFailure why;
  Streamed streamed;
  int write_error = 0;
  bool made = false;  // whether replace_file came as far as having the output made
  const bool replaced = files::replace_file(
      out,
      [&](int fd) {
        made = true;
        Output output(fd, true);
        streamed.converted = convert(output);
        if (streamed.converted && !output.finish()) write_error = output.error();
        return streamed.converted && write_error == 0;
      },
      how, &why);
  // An output refused before it was made (another user's link): the input is read all the
  // same, so that what is wrong with it is said first.
  if (!made) streamed.converted = convert_to_nowhere(convert);
  if (!streamed.converted || replaced) return streamed;
  if (write_error != 0) why.error = write_error;
  streamed.error = not_written(why);
  return streamed;
}

int fail(const std::string& file, const std::string& message) {
  std::cerr << "talvconv: " << file << ": " << message << '\n';
  return kExitConversionError;
}

// How the output is written, as the command line says.
struct Writing {
  bool append = false;   // a verse file's records added to an existing one's
  bool replace = false;  // an existing file replaced, whatever it is
  bool dry_run = false;  // nothing written
};

// Says on standard error how many typographic characters the input had that were written
// as their plain forms (curved quotes as straight ones, dashes as '-', ...), if any.
void report_replaced(std::size_t replaced) {
  if (replaced == 1) std::cerr << "talvconv: 1 typographic character replaced by its plain form\n";
  if (replaced > 1) std::cerr << "talvconv: " << replaced << " typographic characters replaced by their plain forms\n";
}

// Adds a record to the output, in two halves: a copy of a size the compiler knows becomes,
// from some size on, the processor's string instruction, which takes longer to start than the
// moves of a smaller one take to end.
void add_record(Output& output, const verses::TALVO& record) {
  constexpr std::size_t kHalf = sizeof record / 2;
  const char* bytes = reinterpret_cast<const char*>(&record);
  output.text().append(bytes, kHalf).append(bytes + kHalf, kHalf);
  output.added();
}

// "1 record", "3 records".
std::string count_of(std::size_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Adds the records of `spool` (a file of whole records) to the verse file `out` as talvedit
// adds one: after its whole records, under its lock, a piece shorter than a record at its end
// first kept in OUT.partial; read from the spool a piece at a time.
int append_to(const std::string& out, std::FILE* spool) {
  verses::use_file(out);
  std::vector<verses::TALVO> piece(kPiece / sizeof(verses::TALVO));
  const int fd = ::fileno(spool);
  bool readable = ::lseek(fd, 0, SEEK_SET) == 0;
  const auto next_piece = [&]() -> std::optional<std::span<const verses::TALVO>> {
    const ssize_t got = readable ? ::read(fd, piece.data(), piece.size() * sizeof(verses::TALVO)) : -1;
    if (got < 0 || got % static_cast<ssize_t>(sizeof(verses::TALVO)) != 0) return std::nullopt;
    return std::span<const verses::TALVO>(piece.data(), static_cast<std::size_t>(got) / sizeof(verses::TALVO));
  };
  verses::SaveFailure why;
  const verses::Appended appended = verses::append_records(next_piece, &why);
  if (appended == verses::Appended::failed) return fail(out, "cannot add the records: " + why.reason() + "; nothing added");
  if (appended == verses::Appended::piece_kept)
    std::cerr << "talvconv: " << out << " ended in a piece shorter than a record; its bytes are kept in "
              << verses::partial_path() << '\n';
  return EXIT_SUCCESS;
}

// Says how many records were added to the verse file, or written when some were skipped.
void report_written(std::size_t records, const std::optional<std::size_t>& skipped, const std::string& out,
                    const Writing& how) {
  if (!how.append && !skipped) return;
  std::cerr << "talvconv: " << count_of(records, "record") << (how.append ? " added to " : " written to ")
            << output_name(out);
  if (skipped) std::cerr << ", " << *skipped << " skipped";
  std::cerr << '\n';
}

// What --dry-run says instead of writing.
int report_dry_run(std::size_t records, const std::string& out) {
  std::cerr << "talvconv: " << count_of(records, "record") << " read; " << output_name(out)
            << " not written (--dry-run)\n";
  return EXIT_SUCCESS;
}

// What stands in the way of writing the verse file `out` as `how` says, as the message after
// its name; empty when it may be written.
std::string verse_output_refusal(const std::string& out, const Writing& how) {
  const output_guard::Found existing = output_guard::existing_output(out);
  if (existing.kind == output_guard::Existing::link_refused) return not_written(existing.failure);
  return output_guard::refusal(existing, out, how.append, how.replace);
}

// Writes the verse file `out` that the conversion makes, or adds its records to it, once what
// is there may be written over as `how` says: the conversion is run first, and what is wrong
// with the input said before what is wrong with the output. With --append the records are
// gathered in an unnamed temporary file and added only once all of them have been read. The
// count of the records made is `records`, once the conversion has run.
int write_verses(const std::string& out, const Writing& how, const std::size_t& records, const Conversion& convert) {
  const std::string refused = verse_output_refusal(out, how);
  const bool write = refused.empty() && !how.dry_run;
  Streamed streamed;
  std::FILE* spool = nullptr;
  if (write && how.append) {
    spool = std::tmpfile();
    Output output(spool != nullptr ? ::fileno(spool) : -1, false);
    streamed.converted = convert(output);
    if (streamed.converted && !output.finish())
      streamed.error = std::string("cannot write: ") + std::strerror(output.error());
  } else {
    streamed = write_output(out, true, write, convert);
  }
  int status = EXIT_SUCCESS;
  if (!streamed.converted) {
    status = kExitConversionError;
  } else if (!refused.empty()) {
    status = fail(out, refused);
  } else if (how.dry_run) {
    status = report_dry_run(records, out);
  } else if (!streamed.error.empty()) {
    status = fail(output_name(out), streamed.error);
  } else if (spool != nullptr) {
    status = append_to(out, spool);
  }
  if (spool != nullptr) std::fclose(spool);
  return status;
}

// Writes a text, TSV or CSV output that the conversion makes, replaced when it exists, or
// says what --dry-run would.
int write_text(const std::string& out, const Writing& how, const std::size_t& records, const Conversion& convert) {
  const Streamed streamed = write_output(out, false, !how.dry_run, convert);
  if (!streamed.converted) return kExitConversionError;
  if (how.dry_run) return report_dry_run(records, out);
  return streamed.error.empty() ? EXIT_SUCCESS : fail(output_name(out), streamed.error);
}

// Says the errors of the text form, and that nothing is written, or that there is no record.
bool text_converted(const std::string& in, const std::string& out, const verse_text::Parser& parser) {
  if (!parser.errors().empty()) {
    for (const verse_text::Error& e : parser.errors())
      std::cerr << input_name(in) << ':' << e.line << ": " << e.message << '\n';
    std::cerr << "talvconv: " << parser.errors().size() << " error(s); " << output_name(out) << " not written\n";
    return false;
  }
  if (parser.records() == 0) {
    std::cerr << "talvconv: no record in " << input_name(in) << "; " << output_name(out) << " not written\n";
    return false;
  }
  return true;
}

int to_verses(const std::string& in, const std::string& out, const Writing& how) {
  Input input(in);
  if (input.error() != 0) return fail(input_name(in), std::strerror(input.error()));
  std::size_t records = 0;
  std::size_t replaced = 0;
  const int status = write_verses(out, how, records, [&](Output& output) {
    verse_text::Parser parser([&](const verses::TALVO& record) { add_record(output, record); });
    for (std::string_view piece = input.next(); !piece.empty(); piece = input.next()) parser.add(piece);
    if (input.error() != 0) {
      fail(input_name(in), std::strerror(input.error()));
      return false;
    }
    parser.finish();
    records = parser.records();
    replaced = parser.replaced();
    return text_converted(in, out, parser);
  });
  if (status != EXIT_SUCCESS || how.dry_run) return status;
  report_written(records, std::nullopt, out, how);
  report_replaced(replaced);
  return status;
}

// Reads the verse file `in` a piece at a time, each whole record handed to `take`; false, said
// on standard error, when it cannot be read or ends in a piece shorter than a record.
bool read_verse_file(const std::string& in, const std::string& out, std::size_t& records,
                     const std::function<void(const verses::TALVO&)>& take) {
  Input input(in);
  verses::TALVO record;
  std::size_t held = 0;  // the bytes of `record` read so far
  for (std::string_view piece = input.error() == 0 ? input.next() : ""; !piece.empty(); piece = input.next()) {
    while (!piece.empty()) {
      const std::size_t taken = std::min(piece.size(), sizeof record - held);
      std::memcpy(reinterpret_cast<char*>(&record) + held, piece.data(), taken);
      piece.remove_prefix(taken);
      held += taken;
      if (held < sizeof record) break;
      take(record);
      ++records;
      held = 0;
    }
  }
  if (input.error() != 0) {
    fail(input_name(in), std::strerror(input.error()));
    return false;
  }
  if (held != 0) {
    fail(input_name(in), "record " + std::to_string(records) + " is cut short: the file ends with " +
                             std::to_string(held) + " bytes, not a whole record of 320; " + output_name(out) +
                             " not written");
    return false;
  }
  return true;
}

int to_text(const std::string& in, const std::string& out, const Writing& how) {
  std::size_t records = 0;
  return write_text(out, how, records, [&](Output& output) {
    output.text() += verse_text::header_text();
    return read_verse_file(in, out, records, [&](const verses::TALVO& record) {
      verse_text::append_text(output.text(), record);
      output.added();
    });
  });
}

// How many of the errors of cards are shown before the rest are only counted.
constexpr std::size_t kErrorsShown = 100;

// Says the lines of `found` (errors or warnings) on standard error as FILE:LINE: text, up to
// kErrorsShown, then how many more there are.
void report_lines(const std::string& in, const std::vector<verse_text::Error>& found, std::size_t all,
                  const char* kind, const char* more) {
  const std::size_t shown = std::min(found.size(), kErrorsShown);
  for (std::size_t i = 0; i < shown; ++i)
    std::cerr << input_name(in) << ':' << found[i].line << ": " << kind << found[i].message << '\n';
  if (all > shown) std::cerr << "talvconv: " << count_of(all - shown, more) << " not shown\n";
}

// The errors, then the warnings, then the notes of reading the cards.
void report_cards(const std::string& in, const deck::Read& read) {
  report_lines(in, read.errors, read.errors_found, "", "more error");
  report_lines(in, read.warnings, read.warnings_found, "warning: ", "more warning");
  for (const std::string& note : read.notes) std::cerr << "talvconv: " << note << '\n';
}

// Why the records read from cards are not written, or empty when they are.
std::string refusal(const std::string& in, const deck::Read& read, std::size_t records, bool skip_bad) {
  if (read.bad_header) return "a header line cannot be obeyed";
  if (read.cards == 0)
    return (read.header_line ? "only a line of the columns' names, no card, in " : "no card in ") + input_name(in);
  if (read.bad_records == 0) return {};
  if (!skip_bad)
    return count_of(read.bad_records, "record") + (read.bad_records == 1 ? " does" : " do") +
           " not fit (--skip-bad writes the others)";
  if (records == 0) return "no record fits";
  return {};
}

// The records read from cards, where the card reader keeps them: in the output as it is
// made, read back from it for the check of duplicates, those that --skip-duplicates leaves
// out taken out of it.
class KeptRecords final : public deck::Records {
 public:
  explicit KeptRecords(Output& output) : output_(output) {}

  void take(const verses::TALVO& record, int) override {
    add_record(output_, record);
    ++count_;
  }

  std::size_t kept(std::size_t k, std::span<verses::TALVO> records) override {
    const std::size_t count = k < count_ ? std::min(records.size(), count_ - k) : 0;
    const std::size_t bytes = count * sizeof(verses::TALVO);
    return count != 0 && output_.read_back(k * sizeof(verses::TALVO), records.data(), bytes) ? count : 0;
  }

  void leave_out(std::span<const std::size_t> indices) override {
    output_.leave_out(indices, sizeof(verses::TALVO));
    count_ -= indices.size();
  }

  std::size_t count() const { return count_; }

 private:
  Output& output_;
  std::size_t count_ = 0;
};

int from_cards(const std::string& in, const std::string& out, const deck::ReadOptions& options, bool skip_bad,
               const Writing& how) {
  Input input(in);
  if (input.error() != 0) return fail(input_name(in), std::strerror(input.error()));
  std::size_t records = 0;
  deck::Read read;
  const int status = write_verses(out, how, records, [&](Output& output) {
    KeptRecords kept(output);
    deck::Reader reader(options, kept);
    for (std::string_view piece = input.next(); !piece.empty(); piece = input.next()) reader.add(piece);
    if (input.error() != 0) {
      fail(input_name(in), std::strerror(input.error()));
      return false;
    }
    read = reader.finish();
    records = kept.count();
    report_cards(in, read);
    if (const std::string why = refusal(in, read, records, skip_bad); !why.empty()) {
      std::cerr << "talvconv: " << why << "; " << output_name(out) << " not written\n";
      return false;
    }
    return true;
  });
  if (status != EXIT_SUCCESS || how.dry_run) return status;
  report_written(records, skip_bad ? std::optional(read.bad_records) : std::nullopt, out, how);
  report_replaced(read.replaced);
  return EXIT_SUCCESS;
}

int to_cards(const std::string& in, const std::string& out, deck::Form form, bool bom, const Writing& how) {
  std::size_t records = 0;
  std::size_t changed = 0;  // records that will not read back as they are
  const int status = write_text(out, how, records, [&](Output& output) {
    output.text() += form == deck::Form::tsv ? deck::tsv_heading() : deck::csv_heading(bom);
    return read_verse_file(in, out, records, [&](const verses::TALVO& record) {
      if (form == deck::Form::tsv) {
        deck::append_tsv(output.text(), record);
      } else {
        deck::append_csv(output.text(), record);
      }
      output.added();
      changed += deck::survives_cards(record) ? 0 : 1;
    });
  });
  if (status != EXIT_SUCCESS || how.dry_run) return status;
  if (changed != 0) {
    std::cerr << "talvconv: " << count_of(changed, "record") << " will not read back as "
              << (changed == 1 ? "it is" : "they are")
              << " (an empty verse, a blank at the end of the answer, a control code or 255); --to-text keeps them\n";
  }
  return EXIT_SUCCESS;
}

enum class Mode { to_verses, to_text, from_tsv, from_csv, to_tsv, to_csv };

struct ModeOption {
  std::string_view option;
  Mode mode;
};

constexpr ModeOption kModes[] = {
    {"to-verses", Mode::to_verses}, {"to-text", Mode::to_text}, {"from-tsv", Mode::from_tsv},
    {"from-csv", Mode::from_csv},   {"to-tsv", Mode::to_tsv},   {"to-csv", Mode::to_csv},
};

Mode chosen_mode(const cmdline::Program& program, const cmdline::Given& given) {
  std::vector<const ModeOption*> chosen;
  for (const ModeOption& m : kModes) {
    if (given.has(m.option)) chosen.push_back(&m);
  }
  if (chosen.size() != 1)
    cmdline::usage_error(program, "give one of --to-verses, --to-text, --from-tsv, --from-csv, --to-tsv or --to-csv");
  if (given.operands.size() != 2)
    cmdline::usage_error(program, "--" + std::string(chosen[0]->option) + " takes two files, IN and OUT");
  return chosen[0]->mode;
}

int column_option(const cmdline::Program& program, const cmdline::Given& given, std::string_view name) {
  if (!given.has(name)) return 0;
  const std::string value(given.value(name));
  constexpr int kMostColumns = 9999;
  int column = 0;
  for (const char c : value) {
    if (c < '0' || c > '9' || column > kMostColumns) {
      column = 0;
      break;
    }
    column = column * 10 + (c - '0');
  }
  if (column < 1 || column > kMostColumns)
    cmdline::usage_error(program, "--" + std::string(name) + " takes the number of a column, from 1");
  return column;
}

// The options of reading cards; refused with any other conversion.
deck::ReadOptions card_options(const cmdline::Program& program, const cmdline::Given& given, Mode mode) {
  const bool reads_cards = mode == Mode::from_tsv || mode == Mode::from_csv;
  for (const std::string_view name : kCardOptions) {
    if (given.has(name) && !reads_cards)
      cmdline::usage_error(program, "--" + std::string(name) + " goes with --from-tsv or --from-csv");
  }
  deck::ReadOptions options;
  options.form = mode == Mode::from_tsv ? deck::Form::tsv : deck::Form::csv;
  options.messages_kept = kErrorsShown;
  if (given.has("separator")) {
    const std::optional<std::string> separator = deck::separator_named(given.value("separator"));
    if (!separator)
      cmdline::usage_error(program,
                           "--separator takes characters that are no letters, digits or quotes, or tab, comma, "
                           "semicolon, space, pipe or colon");
    options.separator = *separator;
  }
  options.verse_column = column_option(program, given, "verse-column");
  options.answer_column = column_option(program, given, "answer-column");
  if (options.verse_column != 0 && options.verse_column == options.answer_column)
    cmdline::usage_error(program, "--verse-column and --answer-column name the same column");
  options.html = given.has("html");
  if (given.has("header") && given.has("no-header"))
    cmdline::usage_error(program, "give --header or --no-header, not both");
  options.header = given.has("header")      ? deck::HeaderLine::yes
                   : given.has("no-header") ? deck::HeaderLine::no
                                            : deck::HeaderLine::guess;
  options.ignore_extra = given.has("ignore-extra");
  options.split = given.has("split");
  options.cut_answers = given.has("cut-answers");
  options.skip_duplicates = given.has("skip-duplicates");
  if (given.has("bom") && mode != Mode::to_csv) cmdline::usage_error(program, "--bom goes with --to-csv");
  return options;
}

bool makes_verse_file(Mode mode) { return mode == Mode::to_verses || mode == Mode::from_tsv || mode == Mode::from_csv; }

// How the output is written; --append only to a verse file named as OUT, and not with
// --replace.
Writing writing_options(const cmdline::Program& program, const cmdline::Given& given, Mode mode) {
  const Writing how{given.has("append"), given.has("replace"), given.has("dry-run")};
  if (how.append && how.replace) cmdline::usage_error(program, "give --append or --replace, not both");
  if (how.append && !makes_verse_file(mode))
    cmdline::usage_error(program, "--append goes with --to-verses, --from-tsv or --from-csv");
  if (how.append && given.operands[1] == kStandardStream)
    cmdline::usage_error(program, "--append adds to a verse file named as OUT, not to standard output");
  return how;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) fails with EFBIG and is told, output
  // untouched, instead of ending the program at once.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string help = more_help();
  const cmdline::Program program{
      .name = "talvconv",
      .summary = "Turns verse text or cards into a verse file, or a verse file into either.",
      .options = kOptions,
      .more_help = help,
      .max_operands = 2,
      .operands =
          "--to-verses IN.txt OUT\n--to-text IN OUT.txt\n--from-tsv IN.tsv OUT\n--from-csv IN.csv OUT\n"
          "--to-tsv IN OUT.tsv\n--to-csv IN OUT.csv",
  };
  const cmdline::Given given = cmdline::parse(argc, argv, program);
  const Mode mode = chosen_mode(program, given);
  const deck::ReadOptions options = card_options(program, given, mode);
  const Writing how = writing_options(program, given, mode);
  const std::string& in = given.operands[0];
  const std::string& out = given.operands[1];
  if (output_guard::output_is_input(in, out))
    return fail(output_name(out), "the same file as the input " + input_name(in) +
                                      "; a conversion never writes over its input; not written");
  switch (mode) {
    case Mode::to_verses: return to_verses(in, out, how);
    case Mode::to_text: return to_text(in, out, how);
    case Mode::from_tsv:
    case Mode::from_csv: return from_cards(in, out, options, given.has("skip-bad"), how);
    case Mode::to_tsv: return to_cards(in, out, deck::Form::tsv, false, how);
    case Mode::to_csv: return to_cards(in, out, deck::Form::csv, given.has("bom"), how);
  }
  return EXIT_FAILURE;
}
