// SPDX-License-Identifier: MIT
// The command-line reader, run in a child process for every case (it ends the process for
// --help, --version and every mistake): the arguments, then what reached standard output
// and standard error, and the exit status.

#include "cmdline/cmdline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "tests/harness/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs command lines through cmdline::parse and compares the output, messages and status of each
// with the text expected. The fixture's parse builds an argv and gives run_child a body that reads
// it and reports; run_child forks, sends the child's output to files in dir_, waits and returns an
// Outcome. Tables of Case hold the wider sets of command lines, with placeholders that expand
// fills in. The parent's directory and environment stay as they are, since -C and POSIXLY_CORRECT
// take effect in the children.
constexpr cmdline::Option kOptions[] = {
    {"questions", 'n', "N", "ask N questions"},
    {"all", 0, "", "ask every verse"},
    {"review", 'r', "", "review the mistakes"},
    {"practice", 'p', "", "practise"},
};

const cmdline::Program kProbe{"probe", "Reads its command line.", kOptions, "Files: none.\n", true, 1, "[FILE]"};
const cmdline::Program kBare{"bare", "Takes nothing.", {}, "", false, 0, ""};

// What a program does with a command line it accepted: one line naming what it was given.
void report(const cmdline::Given& given) {
  // Options come before operands whatever order they were typed in, and a flag shows as a name
  // with nothing after "=": "file -r" gives "ran: review= [file] cwd=...". The directory shows
  // whether -C took effect.
  std::string line = "ran:";
  for (const auto& [name, value] : given.options) line += " " + name + "=" + value;
  for (const std::string& operand : given.operands) line += " [" + operand + "]";
  line += " cwd=" + fs::current_path().string() + "\n";
  std::fputs(line.c_str(), stdout);
}

// Must differ from the 0, 1 and 2 that cmdline exits with and from the 120 of a failed setup in
// run_child.
constexpr int kReturned = 99;  // the status of a child whose parse returned

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

std::string read_file(const fs::path& path) { return files::read_file(path.string()).value_or(""); }

class CmdlineTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = scratchtest::make_dir("cmdline"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `body` in a child process with standard output to a file (or to `stdout_path`)
  // and standard error to a file.
  template <typename Body>
  Outcome run_child(Body body, const std::string& stdout_path = "") const {
    const std::string out = stdout_path.empty() ? (dir_ / "out").string() : stdout_path;
    const std::string err = (dir_ / "err").string();
    // Text still buffered in the parent would be copied by fork and written a second time by the
    // child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(120);
      body();
      // Reached only when body returns. _exit flushes no stdio buffers, so report's line is
      // written here; it also keeps the child from going on with the parent's tests and exit
      // handlers.
      std::fflush(stdout);
      ::_exit(kReturned);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // Another stdout_path is not read back, since a device such as /dev/full would give bytes
    // without end. A child ended by a signal gets -1, which no case expects.
    Outcome r{stdout_path.empty() ? read_file(out) : "", read_file(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    fs::remove(dir_ / "out");
    fs::remove(dir_ / "err");
    return r;
  }

  // args is taken by value because getopt_long wants writable char pointers; the strings live
  // until run_child has waited for the child.
  Outcome parse(const cmdline::Program& program, std::vector<std::string> args,
                const std::string& stdout_path = "") const {
    return run_child(
        [&] {
          std::vector<char*> argv{const_cast<char*>(program.name.data())};
          for (std::string& a : args) argv.push_back(a.data());
          argv.push_back(nullptr);
          // argc leaves out the closing null: {"-n", "5"} makes four entries and argc 3.
          report(cmdline::parse(static_cast<int>(argv.size()) - 1, argv.data(), program));
        },
        stdout_path);
  }

  fs::path dir_;
};

const std::string kProbeHelp =
    "Usage: probe [OPTION]... [FILE]\n"
    "Reads its command line.\n"
    "\n"
    "  -n, --questions=N    ask N questions\n"
    "      --all            ask every verse\n"
    "  -r, --review         review the mistakes\n"
    "  -p, --practice       practise\n"
    "  -C, --directory=DIR  work in DIR as if started there\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Files: none.\n";

std::string try_help(const std::string& program, const std::string& what) {
  return program + ": " + what + "\nTry '" + program + " --help' for more information.\n";
}

struct Case {
  std::vector<std::string> args;
  std::string out;  // "{dir}" stands for the test's directory, "{cwd}" for the test's own
  // Compared whole, so an empty text also asserts that nothing was written to standard error.
  std::string err;
  int status;
};

std::string expand(std::string text, const std::string& dir) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{dir}", dir}, {"{cwd}", fs::current_path().string()}}) {
    // The search goes on after the inserted value, so a value that held its own key would not be
    // replaced for ever.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  }
  return text;
}

TEST_F(CmdlineTest, EveryFormOfTheCommandLine) {
  const std::string version = std::string("probe ") + TALV_VERSION + "\n";
  // In "-rpn 7" the last letter of the bundle takes the next argument. "--verbose" is unknown
  // although it shares "ver" with --version, because it begins no option's name. "--help a b"
  // fails because the whole line is read before help is answered. A directory that cannot be
  // entered gives one line without the hint, as that message goes to fail directly and not through
  // usage_error.
  const std::vector<Case> cases = {
      {{}, "ran: cwd={cwd}\n", "", kReturned},
      {{"--help"}, kProbeHelp, "", 0},
      {{"-h"}, kProbeHelp, "", 0},
      {{"--version"}, version, "", 0},
      {{"-C", "{dir}", "--help"}, kProbeHelp, "", 0},
      {{"--questions=5"}, "ran: questions=5 cwd={cwd}\n", "", kReturned},
      {{"--questions", "5"}, "ran: questions=5 cwd={cwd}\n", "", kReturned},
      {{"-n5"}, "ran: questions=5 cwd={cwd}\n", "", kReturned},
      {{"-n", "5"}, "ran: questions=5 cwd={cwd}\n", "", kReturned},
      {{"--questions="}, "ran: questions= cwd={cwd}\n", "", kReturned},
      {{"-rpn", "7", "file"}, "ran: review= practice= questions=7 [file] cwd={cwd}\n", "", kReturned},
      {{"--all", "--", "-n"}, "ran: all= [-n] cwd={cwd}\n", "", kReturned},
      {{"-"}, "ran: [-] cwd={cwd}\n", "", kReturned},
      {{"-C", "{dir}"}, "ran: directory={dir} cwd={dir}\n", "", kReturned},
      {{"--directory={dir}", "x"}, "ran: directory={dir} [x] cwd={dir}\n", "", kReturned},
      {{"-C{dir}/none"}, "", "probe: cannot work in '{dir}/none': No such file or directory\n", 2},
      {{"--versio"}, version, "", 0},
      {{"--quest=3", "--al"}, "ran: questions=3 all= cwd={cwd}\n", "", kReturned},
      {{"--vers=1"}, "", try_help("probe", "option '--vers' takes no value"), 2},
      {{"--verbose"}, "", try_help("probe", "unknown option '--verbose'"), 2},
      {{"--=1"}, "", try_help("probe", "unknown option '--'"), 2},
      {{"--quest"}, "", try_help("probe", "option '--quest' needs a value (N)"), 2},
      {{"file", "-r", "--prac"}, "ran: review= practice= [file] cwd={cwd}\n", "", kReturned},
      {{"-x"}, "", try_help("probe", "unknown option '-x'"), 2},
      {{"-rx"}, "", try_help("probe", "unknown option '-x'"), 2},
      {{"--questions"}, "", try_help("probe", "option '--questions' needs a value (N)"), 2},
      {{"-n"}, "", try_help("probe", "option '-n' needs a value (N)"), 2},
      {{"-C"}, "", try_help("probe", "option '-C' needs a value (DIR)"), 2},
      {{"--all=yes"}, "", try_help("probe", "option '--all' takes no value"), 2},
      {{"--help=me"}, "", try_help("probe", "option '--help' takes no value"), 2},
      {{"-n1", "--questions=2"}, "", try_help("probe", "option '--questions' given twice"), 2},
      {{"-rr"}, "", try_help("probe", "option '-r' given twice"), 2},
      {{"a", "b"}, "", try_help("probe", "unexpected argument 'b'"), 2},
      {{"--help", "a", "b"}, "", try_help("probe", "unexpected argument 'b'"), 2},
      {{"--help", "--version"}, "", try_help("probe", "give either --help or --version"), 2},
      {{"--", "-x", "-y"}, "", try_help("probe", "unexpected argument '-y'"), 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    std::string shown;
    for (const std::string& a : c.args) {
      args.push_back(expand(a, dir_.string()));
      shown += " " + a;
    }
    const Outcome r = parse(kProbe, args);
    EXPECT_EQ(r.out, expand(c.out, dir_.string())) << shown;
    EXPECT_EQ(r.err, expand(c.err, dir_.string())) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
  }
}

// A long option may be abbreviated to any beginning that is its alone; an exact name wins
// over the longer names it begins. Options and operands come in any order, whatever
// POSIXLY_CORRECT says.
TEST_F(CmdlineTest, AbbreviationsAndOptionsAfterOperands) {
  // Each pair shares a beginning, and list is itself the beginning of list-all.
  constexpr cmdline::Option kConvOptions[] = {
      {"to-verses", 0, "", "make verses"},
      {"to-text", 0, "", "make text"},
      {"list", 'l', "N", "list N"},
      {"list-all", 0, "", "list all"},
  };
  const cmdline::Program conv{"conv", "Converts.", kConvOptions, "", false, 2, "IN OUT"};
  // "--to-t" fits to-text alone, while "--to" fits two names, listed in table order. "--li=4" is
  // called ambiguous before its value matters, but "--to-te=x" fits one flag and so is refused for
  // the value. "--to-tex" after "--to-text" is a repeat because options are stored under the full
  // name.
  const std::vector<Case> cases = {
      {{"in", "--to-t", "out"}, "ran: to-text= [in] [out] cwd={cwd}\n", "", kReturned},
      {{"--to-v", "in", "out"}, "ran: to-verses= [in] [out] cwd={cwd}\n", "", kReturned},
      {{"--list", "3"}, "ran: list=3 cwd={cwd}\n", "", kReturned},
      {{"--list", "3", "-l4"}, "", try_help("conv", "option '-l' given twice"), 2},
      {{"--list-a"}, "ran: list-all= cwd={cwd}\n", "", kReturned},
      {{"--to"}, "", try_help("conv", "option '--to' is ambiguous: --to-verses, --to-text"), 2},
      {{"--li=4"}, "", try_help("conv", "option '--li' is ambiguous: --list, --list-all"), 2},
      {{"--to-te=x"}, "", try_help("conv", "option '--to-te' takes no value"), 2},
      {{"--to-text", "--to-tex"}, "", try_help("conv", "option '--to-tex' given twice"), 2},
      {{"in", "out", "--to-x"}, "", try_help("conv", "unknown option '--to-x'"), 2},
      {{"in", "--", "--to-text"}, "ran: [in] [--to-text] cwd={cwd}\n", "", kReturned},
  };
  for (const bool posixly_correct : {false, true}) {
    for (const Case& c : cases) {
      std::string shown = posixly_correct ? " (POSIXLY_CORRECT)" : "";
      for (const std::string& a : c.args) shown += " " + a;
      const Outcome r = run_child([&] {
        // Set in the child, before the parse that reads it, so later cases do not inherit it.
        if (posixly_correct) ::setenv("POSIXLY_CORRECT", "1", 1);
        std::vector<std::string> args = c.args;
        std::vector<char*> argv{const_cast<char*>("conv")};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        report(cmdline::parse(static_cast<int>(argv.size()) - 1, argv.data(), conv));
      });
      EXPECT_EQ(r.out, expand(c.out, dir_.string())) << shown;
      EXPECT_EQ(r.err, c.err) << shown;
      EXPECT_EQ(r.status, c.status) << shown;
    }
  }
}

TEST_F(CmdlineTest, AProgramWithoutOptionsOrOperands) {
  const Outcome help = parse(kBare, {"--help"});
  // The longest column is "      --version" with 15 characters, so the help texts start after 17.
  EXPECT_EQ(help.out,
            "Usage: bare [OPTION]...\nTakes nothing.\n\n"
            "  -h, --help     show this help and exit\n"
            "      --version  show the version and exit\n");
  EXPECT_EQ(help.status, 0);
  // Without takes_directory -C is not in the table, so it is unknown and its value is never looked
  // at.
  EXPECT_EQ(parse(kBare, {"-C", "."}).err, try_help("bare", "unknown option '-C'"));
  EXPECT_EQ(parse(kBare, {"file"}).err, try_help("bare", "unexpected argument 'file'"));
  EXPECT_EQ(parse(kBare, {}).status, kReturned);
}

// An option without a help line of its own is read as any other, and left out of --help
// (its column too), where another option's line tells of it.
TEST_F(CmdlineTest, AnOptionWithoutAHelpLineIsReadButNotListed) {
  constexpr cmdline::Option kFitOptions[] = {
      {"fit", 0, "", "fit (--fit-all-of-them: to all)"},
      {"fit-all-of-them", 0, "", ""},
  };
  const cmdline::Program fitter{"fitter", "Fits.", kFitOptions, "", false, 0, ""};
  // The unlisted option's column would have 23 characters; the width stays at the 15 of --version.
  EXPECT_EQ(parse(fitter, {"--help"}).out,
            "Usage: fitter [OPTION]...\nFits.\n\n"
            "      --fit      fit (--fit-all-of-them: to all)\n"
            "  -h, --help     show this help and exit\n"
            "      --version  show the version and exit\n");
  EXPECT_EQ(parse(fitter, {"--fit-all-of-them"}).out,
            "ran: fit-all-of-them= cwd=" + fs::current_path().string() + "\n");
  EXPECT_EQ(parse(fitter, {"--fit-a"}).out, "ran: fit-all-of-them= cwd=" + fs::current_path().string() + "\n");
}

TEST_F(CmdlineTest, SeveralFormsOfTheCommandInTheUsage) {
  // The operands are only text for the usage line: this program has no option --to-a, and nothing
  // reads it as one.
  const cmdline::Program forms{"conv", "Converts.", {}, "", false, 2, "--to-a IN OUT\n--to-b IN OUT"};
  const Outcome help = parse(forms, {"-h"});
  // The first blank line follows the summary, so the option list is left out of the comparison.
  EXPECT_EQ(help.out.substr(0, help.out.find("\n\n")),
            "Usage: conv [OPTION]... --to-a IN OUT\n   or: conv [OPTION]... --to-b IN OUT\nConverts.");
}

TEST_F(CmdlineTest, HelpOrVersionThatCannotBeWrittenFailsWithStatus1) {
  for (const char* option : {"--help", "-h", "--version"}) {
    // Every write to /dev/full fails with ENOSPC, after an open that succeeds.
    const Outcome r = parse(kProbe, {option}, "/dev/full");
    EXPECT_EQ(r.err, "probe: write error: No space left on device\n") << option;
    EXPECT_EQ(r.status, 1) << option;
  }
}

TEST_F(CmdlineTest, AClosedStandardOutputIsAWriteErrorToo) {
  // The body closes descriptor 1 after run_child has set it up, so the write fails with EBADF. The
  // arguments are arrays because argv takes writable characters.
  const Outcome r = run_child([] {
    ::close(1);
    char name[] = "probe";
    char help[] = "--version";
    std::array<char*, 3> argv{name, help, nullptr};
    cmdline::parse(2, argv.data(), kProbe);
  });
  EXPECT_EQ(r.err, "probe: write error: Bad file descriptor\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(CmdlineTest, AValueTheProgramRefusesIsAUsageError) {
  // Called without a parse, as a program does for a value it refuses itself; the text goes out
  // unchanged between the name and the hint.
  const Outcome r = run_child([] { cmdline::usage_error(kProbe, "'0' is not a number of questions from 1 to 100"); });
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, try_help("probe", "'0' is not a number of questions from 1 to 100"));
  EXPECT_EQ(r.status, 2);
}

}  // namespace
