// SPDX-License-Identifier: MIT
// The command lines of talvquiz, talvedit and talvconv as one table: the arguments, what
// each program writes to standard output and standard error, and its exit status. None of
// these cases reaches the terminal, so the programs run with no terminal at all.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/tmux_session.h"

namespace {

// Runs each program through the shell, one run per table row, and holds its two output streams and
// exit status against what the row demands. cases() builds the table, run() turns a row into a
// shell command in a scratch directory and gives back a Result, and the one test compares the two.
// The rows share that directory, so run() removes the captured files before the next row starts.
// The checks are EXPECTs, so a row that fails does not keep the later ones from running.
const std::string kVersion = TALV_VERSION;

// Every name but the first two gets the path of talvconv, so a further program in the table needs
// a line of its own here, or its rows would run talvconv.
std::string path_of(const std::string& program) {
  if (program == "talvquiz") return TALVQUIZ_PATH;
  if (program == "talvedit") return TALVEDIT_PATH;
  return TALVCONV_PATH;
}

// For "talvquiz" and "unknown option '-x'" this gives "talvquiz: unknown option '-x'" and, on a
// second line, "Try 'talvquiz --help' for more information." Standard error is compared whole, so
// the last newline counts too.
std::string try_help(const std::string& program, const std::string& what) {
  return program + ": " + what + "\nTry '" + program + " --help' for more information.\n";
}

struct Case {
  std::string program;
  // These go into the command unquoted, so "TALVO.TXT poems.dat" reaches the program as two
  // arguments.
  std::string arguments;             // as the shell reads them
  std::string out;                   // the whole standard output, unless `out_has` is given
  // When this holds anything, `out` is not looked at, and its first text must also be the very
  // beginning of the output.
  std::vector<std::string> out_has;  // the help: texts its standard output must hold
  std::string err;
  int status;
  // Last and with a default, so that ordinary rows can stop at the status. A row that sets it
  // leaves `out` and `out_has` empty, as run() reports no output for it.
  bool to_full_device = false;  // standard output is /dev/full
};

struct Result {
  std::string out;
  std::string err;
  int status;
};

Result run(const Case& c, const std::string& dir) {
  const std::string out = c.to_full_device ? "/dev/full" : dir + "/out";
  // The && keeps the program from running in the wrong directory when cd fails. The redirections
  // belong to the program alone, not to cd.
  const std::string command = "cd " + tmuxtest::shell_quote(dir) + " && " + tmuxtest::shell_quote(path_of(c.program)) +
                              " " + c.arguments + " </dev/null >" + out + " 2>" + dir + "/err";
  const int raw = std::system(command.c_str());
  // /dev/full is not read back, since reading it yields zero bytes without end; its output counts
  // as empty. A status of -1 matches no row, so a run that did not exit normally fails the test.
  Result r{c.to_full_device ? "" : tmuxtest::read_file(out), tmuxtest::read_file(dir + "/err"),
           WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
  // A file left behind could pass for the output of a later run that never wrote one. After a
  // /dev/full row there is no such file, and the failed removal does not matter.
  std::remove((dir + "/out").c_str());
  std::remove((dir + "/err").c_str());
  return r;
}

// Every line of `text` fits a terminal of 80 columns, and there are at most 24 of them, so
// that on an 80 x 25 screen the shell's prompt after them leaves the first on show.
void expect_one_screen(const std::string& text, const std::string& what) {
  std::istringstream lines(text);
  int count = 0;
  // getline drops the newline, so 79 bytes pass and 80 do not. The count rises after each line
  // read, including a last one without a newline.
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LT(line.size(), 80u) << what << ": " << line;
  EXPECT_LE(count, 24) << what;
}

// The status follows the kind of row: 0 for an answer on standard output, 1 when that answer
// cannot be written, 2 for a mistake in the arguments. Where both `out` and `out_has` are empty,
// standard output must be empty as well.
std::vector<Case> cases() {
  // Apart from the first, these texts may stand anywhere and in any order, so the wording around
  // them can change without touching the table.
  const std::vector<std::string> quiz_help = {
      "Usage: talvquiz [OPTION]... [FILE]\n", "-n, --questions=N", "--all",     "--review",  "--practice", "--plain",
      "-C, --directory=DIR",           "-h, --help",        "--version", "TALVO.TXT", "Q quits",    "man 6 talvquiz"};
  const std::vector<std::string> edit_help = {"Usage: talvedit [OPTION]... [FILE]\n",
                                              "-C, --directory=DIR",
                                              "-h, --help",
                                              "--version",
                                              "TALVO.TXT",
                                              "talvhelp.hlp",
                                              "F4 reforms",
                                              "man 6 talvedit"};
  const std::vector<std::string> conv_help = {"Usage: talvconv [OPTION]... --to-verses IN.txt OUT\n",
                                              "   or: talvconv [OPTION]... --to-text IN OUT.txt\n", "-h, --help",
                                              "--version", "man 1 talvconv"};
  // Every write to /dev/full fails with ENOSPC, and this is the system's text for it; the rows put
  // the program's name in front.
  const std::string full = "write error: No space left on device\n";
  std::vector<Case> table = {
      {"talvquiz", "--help", "", quiz_help, "", 0},
      {"talvquiz", "-h", "", quiz_help, "", 0},
      {"talvquiz", "--version", "talvquiz " + kVersion + "\n", {}, "", 0},
      {"talvquiz", "--help", "", {}, "talvquiz: " + full, 1, true},
      {"talvquiz", "--version", "", {}, "talvquiz: " + full, 1, true},
      {"talvquiz", "--bogus", "", {}, try_help("talvquiz", "unknown option '--bogus'"), 2},
      {"talvquiz", "-x", "", {}, try_help("talvquiz", "unknown option '-x'"), 2},
      {"talvquiz", "TALVO.TXT poems.dat", "", {}, try_help("talvquiz", "unexpected argument 'poems.dat'"), 2},
      {"talvquiz", "-C", "", {}, try_help("talvquiz", "option '-C' needs a value (DIR)"), 2},
      {"talvquiz", "--version=2", "", {}, try_help("talvquiz", "option '--version' takes no value"), 2},
      // The settings' own mistakes, where the quiz would run on the sample verses: no word of them.
      {"talvquiz", "-n 0", "", {}, try_help("talvquiz", "the number of questions must be from 1 to 100, not '0'"), 2},
      {"talvquiz",
       "--type --lines",
       "",
       {},
       try_help("talvquiz", "only one of --type, --lines, --reverse and --recite can be given"),
       2},
      {"talvquiz", "--hints=1", "", {}, try_help("talvquiz", "--hints goes with --recite"), 2},
      {"talvquiz", "--new=5", "", {}, try_help("talvquiz", "option '--new' goes with --practice or --stats"), 2},
      {"talvquiz", "--ahead --stats", "", {}, try_help("talvquiz", "option '--ahead' goes with --practice"), 2},
      {"talvquiz",
       "--practice --retention=2",
       "",
       {},
       try_help("talvquiz", "the retention must be from 0.70 to 0.97, not '2'"),
       2},
      {"talvquiz", "--reset", "", {}, try_help("talvquiz", "option '--reset' goes with --fit or --fit-all"), 2},
      {"talvquiz",
       "-C /nonexistent",
       "",
       {},
       "talvquiz: cannot work in '/nonexistent': No such file or directory\n",
       2},
      {"talvedit", "--help", "", edit_help, "", 0},
      {"talvedit", "-h", "", edit_help, "", 0},
      {"talvedit", "--version", "talvedit " + kVersion + "\n", {}, "", 0},
      {"talvedit", "-h", "", {}, "talvedit: " + full, 1, true},
      {"talvedit", "--version", "", {}, "talvedit: " + full, 1, true},
      {"talvedit", "--help --help", "", {}, try_help("talvedit", "option '--help' given twice"), 2},
      {"talvedit", "file other", "", {}, try_help("talvedit", "unexpected argument 'other'"), 2},
      {"talvedit", "--directory", "", {}, try_help("talvedit", "option '--directory' needs a value (DIR)"), 2},
      {"talvedit",
       "--directory=/nonexistent",
       "",
       {},
       "talvedit: cannot work in '/nonexistent': No such file or directory\n",
       2},
      {"talvconv", "--help", "", conv_help, "", 0},
      {"talvconv", "-h", "", conv_help, "", 0},
      {"talvconv", "--version", "talvconv " + kVersion + "\n", {}, "", 0},
      {"talvconv", "--help", "", {}, "talvconv: " + full, 1, true},
      {"talvconv", "--version", "", {}, "talvconv: " + full, 1, true},
      {"talvconv", "-C . --to-text a b", "", {}, try_help("talvconv", "unknown option '-C'"), 2},
      {"talvconv", "--to-text a", "", {}, try_help("talvconv", "--to-text takes two files, IN and OUT"), 2},
      {"talvconv", "a b", "", {},
       try_help("talvconv", "give one of --to-verses, --to-text, --from-tsv, --from-csv, --to-tsv or --to-csv"), 2},
  };
  return table;
}

TEST(CommandLine, EveryProgramAnswersHelpVersionAndMistakes) {
  const std::string dir = scratchtest::make_dir("commandline");
  for (const Case& c : cases()) {
    // The suffix tells apart rows with the same arguments, such as "talvquiz --help" and "talvquiz
    // --help >/dev/full".
    const std::string what = c.program + " " + c.arguments + (c.to_full_device ? " >/dev/full" : "");
    const Result r = run(c, dir);
    // The --help rows on /dev/full come this way too, as they list no texts.
    if (c.out_has.empty()) {
      EXPECT_EQ(r.out, c.out) << what;
    } else {
      for (const std::string& text : c.out_has)
        EXPECT_NE(r.out.find(text), std::string::npos) << what << " lacks " << text;
      // rfind from position 0 can match only at the start, so 0 means the output begins with the
      // usage line and npos that it does not.
      EXPECT_EQ(r.out.rfind(c.out_has.front(), 0), 0u) << what << " begins with the usage";
      if (c.program != "talvconv") expect_one_screen(r.out, what);
    }
    // Compared in full for successful rows too: help and version must leave standard error empty.
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.status, c.status) << what;
  }
}

}  // namespace
