// SPDX-License-Identifier: MIT
#include "cmdline/cmdline.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "files/files.h"

namespace cmdline {

namespace {

// Turns argv into a Given, or ends the process with an answer or a message. Reader::read loops
// over getopt_long and hands each result to take, which stores an option or operand in given_ or
// returns the text of a mistake. parse ends the process on such a text, then looks at help,
// version and directory in that order, so a mistake anywhere on the line comes before the help.
// One vector from all_options serves as getopt_long's table and as the lookup of its results, so
// its order must not change during a reading.
constexpr int kExitWriteError = 1;
constexpr int kExitUsage = 2;

constexpr Option kDirectory{"directory", 'C', "DIR", "work in DIR as if started there"};
constexpr Option kHelp{"help", 'h', "", "show this help and exit"};
constexpr Option kVersion{"version", 0, "", "show the version and exit"};

// The program's own options, then the common ones.
std::vector<Option> all_options(const Program& program) {
  std::vector<Option> options(program.options.begin(), program.options.end());
  if (program.takes_directory) options.push_back(kDirectory);
  options.push_back(kHelp);
  options.push_back(kVersion);
  return options;
}

const Option* find_long(const std::vector<Option>& options, std::string_view name) {
  for (const Option& o : options)
    if (o.long_name == name) return &o;
  return nullptr;
}

const Option* find_short(const std::vector<Option>& options, char name) {
  // Options without a short form hold 0 here, so a search for 0 must not end at one of them.
  for (const Option& o : options)
    if (o.short_name != 0 && o.short_name == name) return &o;
  return nullptr;
}

bool takes_value(const Option& option) { return !option.value_name.empty(); }

[[noreturn]] void fail(const Program& program, std::string_view message, int status) {
  std::string text(program.name);
  text.append(": ").append(message).append("\n");
  files::write_all(STDERR_FILENO, text);
  std::exit(status);
}

// Writes `text` to standard output and ends the process: status 0, or 1 with a message on
// standard error when it could not be written.
[[noreturn]] void answer(const Program& program, std::string_view text) {
  if (!files::write_all(STDOUT_FILENO, text))
    fail(program, std::string("write error: ") + std::strerror(errno), kExitWriteError);
  std::exit(0);
}

// "  -n, --questions=N" or "      --all": the option's part of its help line.
std::string option_column(const Option& option) {
  std::string column = "  ";
  if (option.short_name != 0) {
    column.append("-").append(1, option.short_name).append(", ");
  } else {
    column.append("    ");
  }
  column.append("--").append(option.long_name);
  if (takes_value(option)) column.append("=").append(option.value_name);
  return column;
}

std::string help_text(const Program& program) {
  std::string text;
  std::string_view forms = program.operands;
  bool first = true;
  do {
    const std::size_t end = forms.find('\n');
    const std::string_view form = forms.substr(0, end);
    text.append(first ? "Usage: " : "   or: ").append(program.name).append(" [OPTION]...");
    if (!form.empty()) text.append(" ").append(form);
    text.append("\n");
    // The last form needs its own case: npos + 1 wraps to 0, and substr(0) would give the same
    // form again without end.
    forms = end == std::string_view::npos ? std::string_view() : forms.substr(end + 1);
    first = false;
  } while (!forms.empty());
  text.append(program.summary).append("\n\n");

  const std::vector<Option> options = all_options(program);
  std::size_t width = 0;
  for (const Option& o : options)
    if (!o.help.empty()) width = std::max(width, option_column(o).size());
  for (const Option& o : options) {
    if (o.help.empty()) continue;
    std::string column = option_column(o);
    // Two blanks follow the longest column: "  -C, --directory=DIR" has 21 characters, so where it
    // is the longest, the help texts start after 23.
    column.resize(width + 2, ' ');
    text.append(column).append(o.help).append("\n");
  }
  if (!program.more_help.empty()) text.append("\n").append(program.more_help);
  if (!text.ends_with('\n')) text.append("\n");
  return text;
}

std::string quoted(std::string_view s) {
  std::string text = "'";
  text.append(s).append("'");
  return text;
}

// getopt_long returns a long option as kLongOption + its index in the table, a short one as
// its character, an operand as 1 (the table's "-": operands in their place, whatever
// POSIXLY_CORRECT says, so that options may follow them), and ':' for a missing value.
constexpr int kLongOption = 256;

// The option table as getopt_long takes it, with the long names as C strings.
struct GetoptTable {
  std::vector<std::string> names;
  std::string shorts;
  std::vector<::option> longs;
};

GetoptTable getopt_table(const std::vector<Option>& options) {
  GetoptTable table{{}, "-:", {}};
  // All names are stored before the first c_str is taken: growing the vector moves the strings,
  // and pointers into short ones would dangle. Moving the finished table keeps the pointers good,
  // but the pointers in a copy would still lead to the names of the original.
  for (const Option& o : options) table.names.emplace_back(o.long_name);
  for (std::size_t k = 0; k < options.size(); ++k) {
    const Option& o = options[k];
    // A ':' after the letter means a value: -n N, the flags -r and -p, -C DIR and -h give
    // "-:n:rpC:h".
    if (o.short_name != 0) table.shorts.append(1, o.short_name).append(takes_value(o) ? ":" : "");
    // With a null flag pointer getopt_long returns the last field, which starts at 256 and so
    // cannot be taken for a character.
    table.longs.push_back({table.names[k].c_str(), takes_value(o) ? required_argument : no_argument, nullptr,
                           kLongOption + static_cast<int>(k)});
  }
  table.longs.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// "--name" of "--name=VALUE".
std::string_view long_as_typed(std::string_view arg) { return arg.substr(0, arg.find('=')); }

// The state of one reading of the command line.
class Reader {
 public:
  explicit Reader(const Program& program) : options_(all_options(program)), max_operands_(program.max_operands) {}

  // Reads every argument in order; the first mistake, or nothing when there is none.
  std::optional<std::string> read(int argc, char** argv) {
    const GetoptTable table = getopt_table(options_);
    ::opterr = 0;
    ::optind = 0;  // a fresh scan
    // The argument is noted before the call because getopt_long moves optind on, and messages
    // quote what was typed. optind is below 1 only before the first call, where the scan starts at
    // argv[1].
    for (;;) {
      // The argument getopt_long reads now (the same one until a bundle of flags is used up).
      const std::string_view current = ::optind < 1 ? std::string_view(argv[1] != nullptr ? argv[1] : "")
                                                    : std::string_view(::optind < argc ? argv[::optind] : "");
      int index = -1;
      const int result = ::getopt_long(argc, argv, table.shorts.c_str(), table.longs.data(), &index);
      if (result == -1) break;
      if (auto error = take(result, current)) return error;
    }
    for (int i = ::optind; i < argc; ++i)  // after "--"
      if (auto error = add_operand(argv[i])) return error;
    return std::nullopt;
  }

  Given& given() { return given_; }

 private:
  // One result of getopt_long for the argument `current`.
  std::optional<std::string> take(int result, std::string_view current) {
    // A flag has no optarg and is stored with an empty value, so only Given::has tells it from an
    // absent one.
    const std::string_view value = ::optarg != nullptr ? ::optarg : "";
    if (result == 1) return add_operand(value);
    // optopt names the refused letter inside a bundle: -rx gives '-x'. For a long option the typed
    // argument is needed, as optopt does not identify an unknown name.
    if (result == '?') return current.starts_with("--") ? long_mistake(current) : unknown(short_as_typed(::optopt));
    if (result == ':') {
      // optopt holds the table's value here: with questions first in the table, --quest without a
      // value gives 256, so index 0, while the message keeps '--quest' as typed.
      const Option& option = found(::optopt);
      const std::string as_typed(::optopt >= kLongOption ? long_as_typed(current) : short_as_typed(::optopt));
      return "option " + quoted(as_typed) + " needs a value (" + std::string(option.value_name) + ")";
    }
    const Option& option = found(result);
    return add_option(option, result >= kLongOption ? std::string(long_as_typed(current)) : short_as_typed(result),
                      value);
  }

  // The option getopt_long returned as `result`.
  const Option& found(int result) const {
    if (result >= kLongOption) return options_[static_cast<std::size_t>(result - kLongOption)];
    // Never null: getopt_long accepts only letters from the string built out of these same
    // options.
    return *find_short(options_, static_cast<char>(result));
  }

  static std::string short_as_typed(int name) { return std::string("-") + static_cast<char>(name); }

  static std::string unknown(std::string_view as_typed) { return "unknown option " + quoted(as_typed); }

  // A long option getopt_long refused: unknown, an abbreviation of several, or given a value
  // it does not take.
  std::optional<std::string> long_mistake(std::string_view arg) const {
    const std::string_view as_typed = long_as_typed(arg);
    const std::string_view name = as_typed.substr(2);
    // An empty name begins every option and would otherwise be called ambiguous.
    if (name.empty()) return unknown(as_typed);
    // An exact name is known to getopt_long, so a value must be the reason it was refused. The
    // same holds below for a beginning that fits one option, as in --vers=1.
    if (find_long(options_, name) != nullptr) return "option " + quoted(as_typed) + " takes no value";
    std::vector<std::string_view> matches;
    for (const Option& o : options_)
      if (o.long_name.starts_with(name)) matches.push_back(o.long_name);
    if (matches.empty()) return unknown(as_typed);
    if (matches.size() == 1) return "option " + quoted(as_typed) + " takes no value";
    std::string text = "option " + quoted(as_typed) + " is ambiguous:";
    for (std::size_t k = 0; k < matches.size(); ++k) text.append(k == 0 ? " --" : ", --").append(matches[k]);
    return text;
  }

  std::optional<std::string> add_operand(std::string_view arg) {
    if (static_cast<int>(given_.operands.size()) >= max_operands_) return "unexpected argument " + quoted(arg);
    given_.operands.emplace_back(arg);
    return std::nullopt;
  }

  std::optional<std::string> add_option(const Option& option, std::string_view as_typed, std::string_view value) {
    // Looked up by long name, so -n1 and --questions=2 count as the same option twice; the message
    // quotes the second spelling.
    if (given_.has(option.long_name)) return "option " + quoted(as_typed) + " given twice";
    given_.options.emplace_back(option.long_name, value);
    return std::nullopt;
  }

  // The copies hold views, so the strings behind the Program must outlive this reader; given_ owns
  // its text and can leave it.
  std::vector<Option> options_;
  int max_operands_;
  Given given_;
};

}  // namespace

bool Given::has(std::string_view long_name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == long_name; });
}

// The view points into options and holds only while they stay unchanged.
std::string_view Given::value(std::string_view long_name) const {
  for (const auto& [name, value] : options)
    if (name == long_name) return value;
  return {};
}

std::string_view version() { return TALV_VERSION; }

void usage_error(const Program& program, std::string_view message) {
  std::string text(message);
  text.append("\nTry '").append(program.name).append(" --help' for more information.");
  fail(program, text, kExitUsage);
}

Given parse(int argc, char** argv, const Program& program) {
  Reader reader(program);
  if (const std::optional<std::string> error = reader.read(argc, argv)) usage_error(program, *error);
  Given& given = reader.given();
  const bool help = given.has(kHelp.long_name);
  const bool show_version = given.has(kVersion.long_name);
  if (help && show_version) usage_error(program, "give either --help or --version");
  if (help) answer(program, help_text(program));
  if (show_version) answer(program, std::string(program.name) + " " + std::string(version()) + "\n");
  // Entering the directory comes last, so --help is answered even when DIR does not exist.
  if (given.has(kDirectory.long_name)) {
    const std::string directory(given.value(kDirectory.long_name));
    if (::chdir(directory.c_str()) != 0)
      fail(program, "cannot work in " + quoted(directory) + ": " + std::strerror(errno), kExitUsage);
  }
  // given is a reference into reader, so without the move the strings would be copied.
  return std::move(given);
}

}  // namespace cmdline
