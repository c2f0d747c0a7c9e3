// SPDX-License-Identifier: MIT
#include "cmdline/cmdline.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "files/files.h"

namespace cmdline {

namespace {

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
    forms = end == std::string_view::npos ? std::string_view() : forms.substr(end + 1);
    first = false;
  } while (!forms.empty());
  text.append(program.summary).append("\n\n");

  const std::vector<Option> options = all_options(program);
  std::size_t width = 0;
  for (const Option& o : options) width = std::max(width, option_column(o).size());
  for (const Option& o : options) {
    std::string column = option_column(o);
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

// The state of one reading of the command line.
class Reader {
 public:
  explicit Reader(const Program& program) : options_(all_options(program)), max_operands_(program.max_operands) {}

  // Reads every argument; the first mistake, or nothing when there is none.
  std::optional<std::string> read(int argc, char** argv) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      std::optional<std::string> error;
      if (options_ended || arg == "-" || !arg.starts_with('-')) {
        error = add_operand(arg);
      } else if (arg == "--") {
        options_ended = true;
      } else if (arg.starts_with("--")) {
        error = read_long(arg, argc, argv, i);
      } else {
        error = read_short(arg, argc, argv, i);
      }
      if (error) return error;
    }
    return std::nullopt;
  }

  Given& given() { return given_; }

 private:
  std::optional<std::string> add_operand(std::string_view arg) {
    if (static_cast<int>(given_.operands.size()) >= max_operands_) return "unexpected argument " + quoted(arg);
    given_.operands.emplace_back(arg);
    return std::nullopt;
  }

  std::optional<std::string> add_option(const Option& option, std::string_view as_typed, std::string_view value) {
    if (given_.has(option.long_name)) return "option " + quoted(as_typed) + " given twice";
    given_.options.emplace_back(option.long_name, value);
    return std::nullopt;
  }

  // --name, --name=VALUE or --name VALUE.
  std::optional<std::string> read_long(std::string_view arg, int argc, char** argv, int& i) {
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    const std::string_view as_typed = arg.substr(0, equals);
    const Option* option = find_long(options_, name);
    if (option == nullptr) return "unknown option " + quoted(as_typed);
    if (!takes_value(*option)) {
      if (equals != std::string_view::npos) return "option " + quoted(as_typed) + " takes no value";
      return add_option(*option, as_typed, "");
    }
    if (equals != std::string_view::npos) return add_option(*option, as_typed, arg.substr(equals + 1));
    if (i + 1 >= argc) return "option " + quoted(as_typed) + " needs a value (" + std::string(option->value_name) + ")";
    return add_option(*option, as_typed, argv[++i]);
  }

  // -a, -abc (bundled flags), -nVALUE, -n VALUE.
  std::optional<std::string> read_short(std::string_view arg, int argc, char** argv, int& i) {
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const std::string as_typed = std::string("-") + arg[k];
      const Option* option = find_short(options_, arg[k]);
      if (option == nullptr) return "unknown option " + quoted(as_typed);
      if (!takes_value(*option)) {
        if (auto error = add_option(*option, as_typed, "")) return error;
        continue;
      }
      if (k + 1 < arg.size()) return add_option(*option, as_typed, arg.substr(k + 1));
      if (i + 1 >= argc)
        return "option " + quoted(as_typed) + " needs a value (" + std::string(option->value_name) + ")";
      return add_option(*option, as_typed, argv[++i]);
    }
    return std::nullopt;
  }

  std::vector<Option> options_;
  int max_operands_;
  Given given_;
};

}  // namespace

bool Given::has(std::string_view long_name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == long_name; });
}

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
  if (given.has(kDirectory.long_name)) {
    const std::string directory(given.value(kDirectory.long_name));
    if (::chdir(directory.c_str()) != 0)
      fail(program, "cannot work in " + quoted(directory) + ": " + std::strerror(errno), kExitUsage);
  }
  return std::move(given);
}

}  // namespace cmdline
