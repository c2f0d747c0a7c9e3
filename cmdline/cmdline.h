// SPDX-License-Identifier: MIT
#pragma once
// The command line of the project's programs, in the GNU form, read by getopt_long: long
// options (--name, --name=VALUE, --name VALUE, abbreviated to any beginning that is theirs
// alone), short options (-n VALUE, -nVALUE, bundled flags -ab), options before, between and
// after the operands, "--" before operands that begin with '-', and the common options every
// program has: -h/--help, --version and, for the programs that work in a directory,
// -C DIR/--directory=DIR.
// No terminal is touched here: the programs parse their command line before they take it.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cmdline {

struct Option {                 // one option of a program, besides the common ones
  std::string_view long_name;   // "questions": --questions=N and --questions N
  char short_name;              // 'n': -n N and -nN; 0 for none
  std::string_view value_name;  // "N" when it takes a value; empty for a flag
  std::string_view help;        // its line in --help; empty for an option that another's
                                // line tells of (it is read all the same, but not listed)
};

struct Program {
  std::string_view name;     // "talvquiz"
  std::string_view summary;  // the line of --help under the usage
  std::span<const Option> options = {};
  std::string_view more_help = {};  // what --help shows after the options (files, keys, manual)
  bool takes_directory = false;     // -C DIR / --directory=DIR
  int max_operands = 0;             // 0 for the programs that take none
  std::string_view operands = {};   // the operands in the usage line ("IN OUT"); several
                                    // forms of the command separated by '\n'
};

struct Given {  // what was given
  bool has(std::string_view long_name) const;
  std::string_view value(std::string_view long_name) const;  // "" when absent or a flag
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> options;  // long name and value, in order
};

// Reads the command line. -h/--help and --version are answered on standard output with
// exit status 0 (status 1 with a message on standard error when standard output cannot be
// written); with -C DIR the process enters DIR (a message and status 2 when it cannot).
// An unknown or ambiguous option, a missing or unwanted value, an option given twice or an
// unexpected operand: "PROG: <what>" and "Try 'PROG --help' for more information." on standard
// error, exit status 2. Returns only when the program is to run.
Given parse(int argc, char** argv, const Program& program);

// For a bad value that the program itself finds (a number out of range, a missing operand):
// the same two lines on standard error and exit status 2.
[[noreturn]] void usage_error(const Program& program, std::string_view message);

// The project's version, as its build gives it.
std::string_view version();

}  // namespace cmdline
