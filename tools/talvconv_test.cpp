// SPDX-License-Identifier: MIT
// The talvconv program itself: its command line, its errors and exit status, that it
// leaves no output behind on an error, and the sample verses it ships with.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/files.h"
#include "tests/harness/verse_fixture.h"
#include "tools/deck.h"
#include "tools/verse_text.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be read comes back as the empty string, so a comparison with ""
// does not tell an absent file from an empty one. Tests that care about the difference also ask
// fs::exists.
std::string read_file(const fs::path& path) { return files::read_file(path.string()).value_or(""); }

// The stream is a temporary, so it is flushed and closed when the statement ends, and a program
// started next sees the whole content. An existing file is truncated in place: it keeps its inode
// and its mode, and a symbolic link is written through to its target.
void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What one shell run left behind. The status is the exit status of the last command in the script,
// or -1 when the shell itself did not exit normally. A program killed by a signal inside bash
// shows as 128 plus the signal number, so a crash is told apart from the statuses 1 and 2 the
// tests expect.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Gives each test an empty directory of its own and ways to run talvconv in it. Tests put their
// inputs into dir_, call run() or shell(), then look at the Outcome, the files and names().
// Because the helpers clear away their own files, names() can be compared with an exact set, which
// is how a leftover temporary file is noticed.
class TalvconvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // six X characters.
    char pattern[] = "/tmp/talvconv_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Runs after a failed or skipped test too. Symbolic links are removed as links, so what they
  // point to outside the directory is not touched.
  void TearDown() override { fs::remove_all(dir_); }

  // Runs talvconv in the test's directory with the arguments as the shell reads them.
  Outcome run(const std::string& arguments) const { return shell("'" TALVCONV_PATH "' " + arguments); }

  // Runs a bash command line in the test's directory; "$TALVCONV" names the program.
  Outcome shell(const std::string& command_line) const {
    // The command goes into a script file instead of into the string given to std::system, so a
    // test's quotes, redirections and dollar signs are read once, by bash. Some tests need bash
    // itself: process substitution and PIPESTATUS are not in a plain sh. An exit status other than
    // the last command's has to be passed on by the command line itself.
    write_file(dir_ / "talvconv.sh", "TALVCONV='" TALVCONV_PATH "'\n" + command_line + "\n");
    // Standard output and standard error are regular files here, not pipes or a terminal. Tests of
    // those cases set them up in their own command line. While the command runs, its script and
    // these two files are in the directory as well, which matters to a test that calls names()
    // from another thread.
    const std::string command = "cd '" + dir_.string() + "' && bash talvconv.sh >talvconv.out 2>talvconv.err";
    const int raw = std::system(command.c_str());
    fs::remove(dir_ / "talvconv.sh");
    // Both files have to be read before they are removed below. WEXITSTATUS means something just
    // when WIFEXITED holds, hence the -1 otherwise.
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir_ / "talvconv.out"),
              read_file(dir_ / "talvconv.err")};
    // Removed so that names() afterwards shows what the program left and nothing of the harness.
    fs::remove(dir_ / "talvconv.out");
    fs::remove(dir_ / "talvconv.err");
    return r;
  }

  // An open of `path` holding the verse file's lock, as a talvedit save holds it; -1 when it
  // cannot be had.
  static int hold_lock(const fs::path& path) {
    // A write lock needs a descriptor open for writing, hence O_RDWR. O_CLOEXEC matters as much:
    // the lock belongs to the open file description, so a copy inherited by the shell or by
    // talvconv would keep the file locked after the test has closed its own descriptor.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Zeroed on purpose: a start and length of 0 cover the file from its first byte to its end,
    // however far it grows, and the F_OFD commands require l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait, so a lock held elsewhere gives -1 at once. On success the caller
    // owns the descriptor, and closing it is what releases the lock.
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }

  // The names in the test's directory, hidden temporary files included.
  std::set<std::string> names() const {
    // A set, because a directory is listed in no fixed order. Subdirectories are not entered: each
    // counts as one name, and a test that cares about its content lists it separately.
    std::set<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) found.insert(e.path().filename().string());
    return found;
  }

  // An absolute path, empty until SetUp has made the directory. Paths built from it work from the
  // test process, whose working directory is never changed, while command lines use names relative
  // to it.
  fs::path dir_;
};

TEST_F(TalvconvTest, HelpAndUsage) {
  // Expected both when no conversion is named and when two are, so it is shared by several rows of
  // the table.
  static constexpr const char* kOneOf =
      "give one of --to-verses, --to-text, --from-tsv, --from-csv, --to-tsv or --to-csv";
  const Outcome help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--to-verses IN.txt OUT"), std::string::npos);
  // Taken from the text format's own description, so a change of that wording which does not reach
  // the help text fails here.
  EXPECT_NE(help.out.find(std::string(verse_text::kFormatDescription[2])), std::string::npos);
  EXPECT_NE(help.out.find("IN or OUT given as - is standard input or standard output."), std::string::npos);
  for (const char* form :
       {"--from-tsv IN.tsv OUT", "--from-csv IN.csv OUT", "--to-tsv IN OUT.tsv", "--to-csv IN OUT.csv", "--separator=C",
        "--verse-column=N", "--answer-column=M", "--html", "--skip-bad", "--append", "--replace", "--dry-run",
        "--header", "--no-header", "--ignore-extra", "--split", "--cut-answers", "--skip-duplicates", "--bom"})
    EXPECT_NE(help.out.find(form), std::string::npos) << form;
  EXPECT_EQ(help.err, "");

  // Command lines that are wrong in themselves. The files a, b and c are never created, and the
  // messages say nothing of that, so usage is judged before a file is opened. The column numbers
  // try the edges of the range: 0 lies below the first column, 2x has a letter after the digit,
  // and 99999999999 does not fit in 32 bits.
  const struct {
    const char* arguments;
    const char* what;
  } wrong[] = {
      {"", kOneOf},
      {"--to-verses --to-text a b", kOneOf},
      {"--from-csv --to-csv a b", kOneOf},
      {"--to-verses a", "--to-verses takes two files, IN and OUT"},
      {"--from-tsv a", "--from-tsv takes two files, IN and OUT"},
      {"--to-text a b c", "unexpected argument 'c'"},
      {"--frobnicate a b", "unknown option '--frobnicate'"},
      {"a b", kOneOf},
      {"--to-verses --html a b", "--html goes with --from-tsv or --from-csv"},
      {"--to-csv --skip-bad a b", "--skip-bad goes with --from-tsv or --from-csv"},
      {"--to-tsv --separator=';' a b", "--separator goes with --from-tsv or --from-csv"},
      {"--from-csv --separator=ab a b",
       "--separator takes characters that are no letters, digits or quotes, or tab, comma, semicolon, space, pipe or "
       "colon"},
      {"--from-csv '--separator=\"' a b",
       "--separator takes characters that are no letters, digits or quotes, or tab, comma, semicolon, space, pipe or "
       "colon"},
      {"--from-csv --verse-column=0 a b", "--verse-column takes the number of a column, from 1"},
      {"--from-tsv --answer-column=2x a b", "--answer-column takes the number of a column, from 1"},
      {"--from-tsv --answer-column=99999999999 a b", "--answer-column takes the number of a column, from 1"},
      {"--from-tsv --verse-column=2 --answer-column=2 a b", "--verse-column and --answer-column name the same column"},
      {"--to-verses --append --replace a b", "give --append or --replace, not both"},
      {"--to-text --append a b", "--append goes with --to-verses, --from-tsv or --from-csv"},
      {"--to-csv --append a b", "--append goes with --to-verses, --from-tsv or --from-csv"},
      {"--from-csv --append a -", "--append adds to a verse file named as OUT, not to standard output"},
      {"--from-csv --header --no-header a b", "give --header or --no-header, not both"},
      {"--to-verses --split a b", "--split goes with --from-tsv or --from-csv"},
      {"--to-text --cut-answers a b", "--cut-answers goes with --from-tsv or --from-csv"},
      {"--to-tsv --bom a b", "--bom goes with --to-csv"},
      {"--from-csv --bom a b", "--bom goes with --to-csv"},
  };
  // A usage error has status 2, where a conversion that fails has status 1. The message is
  // compared whole, with its pointer to --help, and standard output has to stay empty so that a
  // pipeline gets no stray text.
  for (const auto& w : wrong) {
    const Outcome r = run(w.arguments);
    EXPECT_EQ(r.status, 2) << w.arguments;
    EXPECT_EQ(r.err, std::string("talvconv: ") + w.what + "\nTry 'talvconv --help' for more information.\n");
    EXPECT_EQ(r.out, "") << w.arguments;
  }
}

TEST_F(TalvconvTest, ErrorsGoToStandardErrorWithFileAndLineAndNothingIsWritten) {
  write_file(dir_ / "bad.txt", "# verses\n@ Fine\nok\n@ " + std::string(20, 'a') + "\n" + std::string(61, 'b') + "\n");
  write_file(dir_ / "old", "the earlier file");
  const Outcome r = run("--to-verses bad.txt old");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.txt:4: the answer is 20 characters long"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.txt:5: the verse line is 61 characters long"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir_ / "old"), "the earlier file");

  // Now the output does not exist beforehand. The failed run may create neither it nor leave a
  // temporary beside it.
  EXPECT_EQ(run("--to-verses bad.txt new").status, 1);
  EXPECT_EQ(names(), (std::set<std::string>{"bad.txt", "old"})) << "no output, no temporary file";

  const Outcome missing = run("--to-verses absent.txt new");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("absent.txt"), std::string::npos);

  // The input is bad and the output directory is absent, so the run has to fail whichever of the
  // two is noticed first. That is why no exact status or message is asked for.
  const Outcome no_dir = run("--to-verses bad.txt no/such/dir/out");
  EXPECT_NE(no_dir.status, 0);
}

TEST_F(TalvconvTest, AVerseFileWithTrailingBytesIsNotTurnedIntoText) {
  // 4 * 320 + 100 is 1380 bytes: records 0 to 3 are whole and 100 bytes remain. The message counts
  // records from 0, so the piece is called record 4.
  write_file(dir_ / "TALVO.TXT", std::string(4 * 320 + 100, 'x'));
  const Outcome r = run("--to-text TALVO.TXT out.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("TALVO.TXT: record 4 is cut short"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("100 bytes"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(TalvconvTest, TextToVersesToTextIsExact) {
  // to_text of no records gives the heading that --to-text writes before its records. Starting
  // from it lets the file read back be compared byte for byte. The double backslash puts the four
  // characters \x01 into the text, the written form of a single control byte in the record.
  const std::string text = verse_text::to_text({}) + "\n@ The Tyger\nTyger Tyger, burning bright,\n\n@ Ode\n\\x01\n";
  write_file(dir_ / "in.txt", text);
  ASSERT_EQ(run("--to-verses in.txt TALVO.TXT").status, 0);
  EXPECT_EQ(fs::file_size(dir_ / "TALVO.TXT"), 2u * 320);
  ASSERT_EQ(run("--to-text TALVO.TXT back.txt").status, 0);
  EXPECT_EQ(read_file(dir_ / "back.txt"), text);
  EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "TALVO.TXT", "back.txt"}));
}

// The option may stand between the files, and be abbreviated.
TEST_F(TalvconvTest, TheOptionBetweenTheFilesAndAbbreviated) {
  const std::string text = verse_text::to_text({}) + "\n@ The Tyger\nTyger Tyger, burning bright,\n";
  write_file(dir_ / "in.txt", text);
  // --to-v is enough because just one option begins that way. Below, --to fits four options, which
  // has to be a usage error naming the candidates and not a pick of the first.
  ASSERT_EQ(run("in.txt --to-v TALVO.TXT").status, 0);
  EXPECT_EQ(fs::file_size(dir_ / "TALVO.TXT"), 320u);
  ASSERT_EQ(run("TALVO.TXT --to-text back.txt").status, 0);
  EXPECT_EQ(read_file(dir_ / "back.txt"), text);
  const Outcome ambiguous = run("--to TALVO.TXT x.txt");
  EXPECT_EQ(ambiguous.status, 2);
  // Cut at the first newline, since the line pointing to --help follows it.
  EXPECT_EQ(ambiguous.err.substr(0, ambiguous.err.find('\n')),
            "talvconv: option '--to' is ambiguous: --to-verses, --to-text, --to-tsv, --to-csv");
  EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
}

TEST_F(TalvconvTest, Utf8TextBecomesCodePage437AndComesBackAsUtf8) {
  const std::string text = verse_text::to_text({}) +
                           "\n@ Caf\u00E9\n"
                           "Caf\u00E9 cr\u00E8me \u00E0 la fran\u00E7aise\n"
                           "\u250C\u2500\u2500\u2510 \u2551\u2592\u2551 \u03C0\u00B2\n";
  write_file(dir_ / "in.txt", text);
  ASSERT_EQ(run("--to-verses in.txt TALVO.TXT").status, 0);
  const verse_text::Split split = verse_text::split_records(read_file(dir_ / "TALVO.TXT"));
  ASSERT_EQ(split.records.size(), 1u);
  // One byte in the record where the UTF-8 text had two, so the limits of 19 and 60 count
  // characters and not UTF-8 bytes.
  EXPECT_EQ(verses::answer_of(split.records[0]), "Caf\x82");
  // The first verse line is 25 bytes in the record though it is 29 in UTF-8, as four of its
  // letters take two bytes there. The literal is split after \x87 because a hex escape takes every
  // hex digit that follows, and the a of aise is one.
  EXPECT_EQ(std::string(split.records[0].text[0], 25),
            "Caf\x82 cr\x8Ame \x85 la fran\x87"
            "aise");
  // Box lines, a shade, a Greek letter and a superscript: 11 characters of two or three UTF-8
  // bytes each, apart from the blanks, become 11 bytes.
  EXPECT_EQ(std::string(split.records[0].text[1], 11), "\xDA\xC4\xC4\xBF \xBA\xB1\xBA \xE3\xFD");
  ASSERT_EQ(run("--to-text TALVO.TXT back.txt").status, 0);
  EXPECT_EQ(read_file(dir_ / "back.txt"), text);
}

TEST_F(TalvconvTest, ACharacterTheCodePageLacksIsNamedWithFileAndLine) {
  write_file(dir_ / "in.txt", "@ Price\nfive \u20AC\n\n@ Fine\nna\u00EFve\n@ Tea\n\u6F22\n");
  const Outcome r = run("--to-verses in.txt TALVO.TXT");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "in.txt:2: U+20AC \"\u20AC\" is not in code page 437, the verse file's character set\n"
            "in.txt:7: U+6F22 \"\u6F22\" is not in code page 437, the verse file's character set\n"
            "talvconv: 2 error(s); TALVO.TXT not written\n");
  EXPECT_FALSE(fs::exists(dir_ / "TALVO.TXT"));
}

TEST_F(TalvconvTest, AnOutputThatIsASymbolicLinkIsWrittenThroughToItsTarget) {
  write_file(dir_ / "in.txt", "@ A\nx\n");
  fs::create_directory(dir_ / "data");
  write_file(dir_ / "data" / "verses", "old");
  // Mode 0640, which differs from what a new file gets under the usual umask, so the check after
  // the loop can tell a kept mode from a default one.
  fs::permissions(dir_ / "data" / "verses", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("data/verses", dir_ / "TALVO.TXT");
  fs::create_symlink("TALVO.TXT", dir_ / "link to link");
  fs::create_symlink("data/new", dir_ / "dangling");
  const struct {
    const char* output;
    fs::path lands_in;
  } cases[] = {{"TALVO.TXT", dir_ / "data" / "verses"},
               {"'link to link'", dir_ / "data" / "verses"},
               {"dangling", dir_ / "data" / "new"}};
  // Each output name ends in a file under data: directly, through two links, or through a link
  // whose target does not exist yet. --replace is needed because the word old in the target is
  // text and not a verse file.
  for (const auto& c : cases) {
    // Keeps the link called dangling without a target when its turn comes.
    fs::remove(dir_ / "data" / "new");
    const Outcome r = run(std::string("--to-verses --replace in.txt ") + c.output);
    ASSERT_EQ(r.status, 0) << c.output << ": " << r.err;
    // One record of 320 bytes in the file the chain of links ends in. The checks after it make
    // sure that the links are still links and were not renamed over.
    EXPECT_EQ(fs::file_size(c.lands_in), 320u) << c.output;
    EXPECT_TRUE(fs::is_symlink(dir_ / "TALVO.TXT")) << c.output;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link to link")) << c.output;
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling")) << c.output;
    EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "data", "TALVO.TXT", "link to link", "dangling"})) << c.output;
    // Puts the short content back, so that a size of 320 in the next round comes from that round.
    // Rewriting in place keeps the mode that talvconv left, which is what gets checked after the
    // loop.
    write_file(dir_ / "data" / "verses", "old");
  }
  EXPECT_EQ(fs::status(dir_ / "data" / "verses").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the target keeps its mode";
  std::set<std::string> in_data;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_ / "data"))
    in_data.insert(e.path().filename().string());
  // A temporary file would be made beside the target, in data, where names() does not look.
  EXPECT_EQ(in_data, (std::set<std::string>{"verses", "new"})) << "no temporary file left beside the target";
}

TEST_F(TalvconvTest, AnOutputThatIsNoRegularFileIsRefused) {
  write_file(dir_ / "in.txt", "@ A\nx\n");
  write_file(dir_ / "in.csv", "x,A\n");
  // The --to-text, --to-tsv and --to-csv rows need a sound verse file as input, so that the output
  // is the one thing wrong with them.
  ASSERT_EQ(run("--to-verses in.txt TALVO.TXT").status, 0);
  fs::create_directory(dir_ / "folder");
  // Nothing reads from this pipe, so a plain open of it for writing would wait for a reader
  // without end. The refusal therefore has to come from looking at the file's type, before such an
  // open.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink("folder", dir_ / "link to folder");
  const struct {
    const char* arguments;
    const char* refusal;
  } cases[] = {
      {"--to-verses in.txt folder", "talvconv: folder: a directory, not a regular file; not written\n"},
      {"--to-text TALVO.TXT folder", "talvconv: folder: a directory, not a regular file; not written\n"},
      {"--to-verses in.txt 'link to folder'",
       "talvconv: link to folder: a directory, not a regular file; not written\n"},
      {"--to-verses in.txt pipe", "talvconv: pipe: a named pipe, not a regular file; not written\n"},
      {"--to-text TALVO.TXT /dev/null", "talvconv: /dev/null: a character device, not a regular file; not written\n"},
      {"--from-csv in.csv folder", "talvconv: folder: a directory, not a regular file; not written\n"},
      {"--to-tsv TALVO.TXT pipe", "talvconv: pipe: a named pipe, not a regular file; not written\n"},
      {"--to-csv TALVO.TXT 'link to folder'",
       "talvconv: link to folder: a directory, not a regular file; not written\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err, c.refusal) << c.arguments;
  }
  // The refusals leave no trace: nothing was put inside the directory, the pipe was not replaced
  // by a regular file, and no temporary stays beside them.
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "in.csv", "TALVO.TXT", "folder", "pipe", "link to folder"}));

  // /dev/stdout reaches the pipe that standard output is here: refused, and nothing reaches it.
  const Outcome piped = shell("\"$TALVCONV\" --to-text TALVO.TXT /dev/stdout | cat >piped; exit ${PIPESTATUS[0]}");
  // The status is talvconv's own, handed on by PIPESTATUS[0]. Without it the shell would give that
  // of cat, which succeeds on empty input.
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "talvconv: /dev/stdout: a named pipe, not a regular file; not written\n");
  EXPECT_EQ(read_file(dir_ / "piped"), "");
}

TEST_F(TalvconvTest, ADashIsStandardInputAndStandardOutput) {
  const std::string text =
      verse_text::to_text({}) + "\n@ The Tyger\nTyger Tyger, burning bright,\n\n@ Caf\u00E9\n\u2554\u2557\n";
  write_file(dir_ / "in.txt", text);
  ASSERT_EQ(run("--to-verses in.txt TALVO.TXT").status, 0);
  // The bytes made with two named files are the measure for the runs with a dash below.
  const std::string verses = read_file(dir_ / "TALVO.TXT");

  const Outcome to_verses = run("--to-verses - - <in.txt");
  EXPECT_EQ(to_verses.status, 0) << to_verses.err;
  EXPECT_EQ(to_verses.out, verses);
  const Outcome to_text = run("--to-text - - <TALVO.TXT");
  EXPECT_EQ(to_text.status, 0) << to_text.err;
  EXPECT_EQ(to_text.out, text);
  // Standard output is a pipe here, while in the runs above it is a regular file. Both have to
  // give the same bytes.
  EXPECT_EQ(run("--to-text TALVO.TXT - | cat").out, text);
  ASSERT_EQ(run("--to-verses - from_input <in.txt").status, 0);
  EXPECT_EQ(read_file(dir_ / "from_input"), verses);
  // A named input that is a pipe is read too: the shell's process substitution.
  ASSERT_EQ(shell("\"$TALVCONV\" --to-verses <(cat in.txt) from_pipe").status, 0);
  EXPECT_EQ(read_file(dir_ / "from_pipe"), verses);

  write_file(dir_ / "bad.txt", "@ A\n\u20AC\n");
  const Outcome bad = run("--to-verses - - <bad.txt");
  EXPECT_EQ(bad.status, 1);
  // The error comes on the second line of the input, yet nothing may have gone out before it: what
  // was written to standard output cannot be taken back as a temporary file can.
  EXPECT_EQ(bad.out, "");
  // rfind with position 0 tests that the text begins this way. In place of a file name the message
  // says standard input.
  EXPECT_EQ(bad.err.rfind("standard input:2: U+20AC", 0), 0u) << bad.err;
  EXPECT_NE(bad.err.find("standard output not written"), std::string::npos) << bad.err;
  // A dash must not be taken for a file of that name.
  EXPECT_FALSE(fs::exists(dir_ / "-"));
}

TEST_F(TalvconvTest, AVerseFileIsNotWrittenToATerminal) {
  // The text names an escape byte followed by [2J, the sequence that clears a terminal. In the
  // record it becomes the real control byte, which the last check looks for.
  write_file(dir_ / "in.txt", "@ A\n\\x1B[2J\n");
  // script(1) gives the program a terminal as its standard output.
  const Outcome r = shell("script -qec \"'$TALVCONV' --to-verses in.txt -\" /dev/null");
  // With -e script returns the status of the command it ran, so this is talvconv's.
  EXPECT_EQ(r.status, 1);
  // On the pseudo-terminal both streams arrive together, so the message is looked for in r.out. It
  // is searched for and not compared whole, as a terminal turns line ends into CR LF and script
  // may add output of its own.
  EXPECT_NE(r.out.find("talvconv: standard output: a terminal, and a verse file is no text to show there"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << "no record byte reached the terminal";
}

TEST_F(TalvconvTest, TheSampleMakesAVerseFileOfDistinctAnswersAndReadsBackExactly) {
  const fs::path sample = fs::path(TALV_SOURCE_DIR) / "data" / "verses.txt";
  ASSERT_EQ(run("--to-verses '" + sample.string() + "' TALVO.TXT").status, 0);
  const std::string bytes = read_file(dir_ / "TALVO.TXT");
  const verse_text::Split split = verse_text::split_records(bytes);
  EXPECT_EQ(split.trailing_bytes, 0u);
  EXPECT_GE(split.records.size(), 30u);
  std::set<std::string> answers;
  for (const verses::TALVO& r : split.records) {
    const std::string answer = verses::answer_of(r);
    EXPECT_FALSE(answer.empty());
    // insert reports false in second when the answer was there already, so two sample verses with
    // one answer fail and are named.
    EXPECT_TRUE(answers.insert(answer).second) << "twice: " << answer;
    // Joins the five lines of the verse, with the blanks that fill them, and the answer. A byte of
    // 0x80 or more fails whether char is signed or not: as a signed value it is negative, and as
    // an unsigned one it lies above 0x7E.
    for (const char c : std::string(&r.text[0][0], sizeof r.text) + answer)
      EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << answer << ": not printable ASCII";
  }
  ASSERT_EQ(run("--to-text TALVO.TXT back.txt").status, 0);
  EXPECT_EQ(read_file(dir_ / "back.txt"), read_file(sample)) << "the sample is in the form the tool writes";
}

// The sample verses through each card form and back give the verse file byte for byte.
TEST_F(TalvconvTest, TheSampleGoesThroughTsvAndCsvAndComesBackExactly) {
  const fs::path sample = fs::path(TALV_SOURCE_DIR) / "data" / "verses.txt";
  ASSERT_EQ(run("--to-verses '" + sample.string() + "' TALVO.TXT").status, 0);
  const std::string verses = read_file(dir_ / "TALVO.TXT");
  // Each form goes through files and through standard input and output, and the two ways have to
  // agree byte for byte. An empty standard error on the way out says that no record was counted as
  // one the cards cannot give back.
  for (const std::string form : {"tsv", "csv"}) {
    const Outcome out = run("--to-" + form + " TALVO.TXT cards." + form);
    ASSERT_EQ(out.status, 0) << form << ": " << out.err;
    EXPECT_EQ(out.err, "") << form;
    // --replace is there for the second round, in which BACK.TXT is left over from the first and
    // would be refused as an existing verse file.
    const Outcome back = run("--from-" + form + " --replace cards." + form + " BACK.TXT");
    ASSERT_EQ(back.status, 0) << form << ": " << back.err;
    EXPECT_EQ(back.err, "") << form;
    EXPECT_EQ(read_file(dir_ / "BACK.TXT"), verses) << form;
    EXPECT_EQ(run("--from-" + form + " - - <cards." + form).out, verses) << form;
    EXPECT_EQ(run("--to-" + form + " - - <TALVO.TXT").out, read_file(dir_ / ("cards." + form))) << form;
  }
  const std::string tsv = read_file(dir_ / "cards.tsv");
  EXPECT_EQ(tsv.rfind("#separator:tab\n#html:true\n#columns:Verse\tAnswer\n", 0), 0u);
  EXPECT_EQ(read_file(dir_ / "cards.csv").rfind("verse,answer\r\n", 0), 0u);
}

TEST_F(TalvconvTest, EveryBadCardIsReportedAndNothingIsWrittenUnlessSkipBadIsGiven) {
  write_file(dir_ / "cards.csv",
             "verse,answer\n"
             "Tyger Tyger,The Tyger\n"
             "Five \u20AC,Price\n"
             "\"Two\nlines\",12345678901234567890\n"
             "Shall I compare thee,Sonnet 18\n"
             ",Empty\n");
  const std::string reports =
      "cards.csv:3: in the verse, U+20AC \"\u20AC\" is not in code page 437, the verse file's character set\n"
      "cards.csv:4: the answer is 20 characters long; at most 19\n"
      "cards.csv:7: the verse is empty\n"
      "talvconv: --cut-answers shortens an answer longer than 19 characters at a word end\n";
  write_file(dir_ / "TALVO.TXT", "the earlier file");
  // TALVO.TXT also holds text and --replace is not given, yet the expected message is about the
  // cards. Errors in the input are what the user hears of first.
  const Outcome refused = run("--from-csv cards.csv TALVO.TXT");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            reports + "talvconv: 3 records do not fit (--skip-bad writes the others); TALVO.TXT not written\n");
  EXPECT_EQ(read_file(dir_ / "TALVO.TXT"), "the earlier file");
  EXPECT_EQ(names(), (std::set<std::string>{"cards.csv", "TALVO.TXT"})) << "no temporary file";

  const Outcome skipped = run("--from-csv --skip-bad --replace cards.csv TALVO.TXT");
  // Skipping cards still counts as success when at least one was written. The reports are the same
  // as in the refused run, and just the closing line differs.
  EXPECT_EQ(skipped.status, 0);
  EXPECT_EQ(skipped.err, reports + "talvconv: 2 records written to TALVO.TXT, 3 skipped\n");
  const verse_text::Split split = verse_text::split_records(read_file(dir_ / "TALVO.TXT"));
  ASSERT_EQ(split.records.size(), 2u);
  EXPECT_EQ(verses::answer_of(split.records[0]), "The Tyger");
  EXPECT_EQ(verses::answer_of(split.records[1]), "Sonnet 18");

  // Both cards are bad, one for its verse and one for its answer. With nothing left to write,
  // --skip-bad fails like a plain run and creates no empty file.
  write_file(dir_ / "none.tsv", "\u20AC\tA\nok\t12345678901234567890\n");
  const Outcome none = run("--from-tsv --skip-bad none.tsv NONE.TXT");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("talvconv: no record fits; NONE.TXT not written\n"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(dir_ / "NONE.TXT"));

  // A header line says how the whole file is to be read, so one that cannot be obeyed stops the
  // run. --skip-bad passes over cards, not over this.
  write_file(dir_ / "header.tsv", "#separator:Nothing\na\tA\n");
  const Outcome header = run("--from-tsv --skip-bad header.tsv HEADER.TXT");
  EXPECT_EQ(header.status, 1);
  EXPECT_NE(header.err.find("header.tsv:1: \"#separator:\""), std::string::npos) << header.err;
  EXPECT_NE(header.err.find("talvconv: a header line cannot be obeyed; HEADER.TXT not written\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "HEADER.TXT"));
}

TEST_F(TalvconvTest, ManyBadCardsAreCountedPastTheFirstHundred) {
  std::string cards;
  for (int i = 0; i < 150; ++i) cards += "\u20AC\tA\n";
  write_file(dir_ / "cards.tsv", cards + "fine\tF\n");
  const Outcome r = run("--from-tsv --skip-bad cards.tsv TALVO.TXT");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("cards.tsv:100: in the verse, U+20AC"), std::string::npos);
  EXPECT_EQ(r.err.find("cards.tsv:101:"), std::string::npos);
  EXPECT_NE(r.err.find("talvconv: 50 more errors not shown\ntalvconv: 1 record written to TALVO.TXT, 150 skipped\n"),
            std::string::npos)
      << r.err;
}

// The options that say how cards are laid out, and the count of typographic characters.
TEST_F(TalvconvTest, CardOptionsChooseTheFieldsAndTypographicCharactersAreCounted) {
  // Four fields of which two are wanted: columns count from 1, so 3 is the verse and 2 the answer.
  // The row has a field past both columns, hence --ignore-extra. The two curly quotation marks are
  // the 2 in the message.
  write_file(dir_ / "cards.txt", "id;Psalm 23;\u201CThe Lord is my shepherd\u201D;<b>x</b>\n");
  const Outcome r =
      run("--from-csv --separator=';' --verse-column=3 --answer-column=2 --ignore-extra cards.txt TALVO.TXT");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "talvconv: 2 typographic characters replaced by their plain forms\n");
  verse_text::Split split = verse_text::split_records(read_file(dir_ / "TALVO.TXT"));
  ASSERT_EQ(split.records.size(), 1u);
  EXPECT_EQ(verses::answer_of(split.records[0]), "Psalm 23");
  EXPECT_EQ(std::string(split.records[0].text[0], 25), "\"The Lord is my shepherd\"");

  // With --html the br tag starts a new verse line, the ellipsis entity ends as three full stops,
  // and the ampersand entity as the plain character. That puts the word two on the second line of
  // the record.
  write_file(dir_ / "cards.tsv", "one<br>two&hellip;\tA&amp;B\n");
  ASSERT_EQ(run("--from-tsv --html --replace cards.tsv TALVO.TXT").status, 0);
  split = verse_text::split_records(read_file(dir_ / "TALVO.TXT"));
  ASSERT_EQ(split.records.size(), 1u);
  EXPECT_EQ(verses::answer_of(split.records[0]), "A&B");
  EXPECT_EQ(std::string(split.records[0].text[1], 6), "two...");

  // The same replacement applies to the text form. A single character also checks the singular
  // wording of the message.
  write_file(dir_ / "in.txt", "@ \u2018Tis\nx\n");
  const Outcome text = run("--to-verses --replace in.txt TALVO.TXT");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "talvconv: 1 typographic character replaced by its plain form\n");
}

TEST_F(TalvconvTest, RecordsThatTheCardFormsCannotGiveBackAreCounted) {
  // In the first case three of the four records cannot come back: one has an empty verse, one an
  // answer ending in a blank (written as \x20), and one a control code. The second case has one
  // such record, for the singular wording. The file is written either way and the status is 0, as
  // this is a notice and not an error.
  const struct {
    std::string text;
    std::string count;
  } cases[] = {
      {"@ Fine\nx\n@ Empty\n\n@ Ode\\x20\nx\n@ Bell\n\\x07\n", "3 records will not read back as they are"},
      {"@ Fine\nx\n@ Bell\n\\x07\n", "1 record will not read back as it is"},
  };
  for (const auto& c : cases) {
    write_file(dir_ / "in.txt", c.text);
    ASSERT_EQ(run("--to-verses --replace in.txt TALVO.TXT").status, 0);
    for (const std::string form : {"tsv", "csv"}) {
      // Removed so that finding it after the run shows this run wrote it.
      fs::remove(dir_ / "cards");
      const Outcome r = run("--to-" + form + " TALVO.TXT cards");
      EXPECT_EQ(r.status, 0) << form;
      EXPECT_EQ(r.err, "talvconv: " + c.count +
                           " (an empty verse, a blank at the end of the answer, a control code or 255); --to-text "
                           "keeps them\n")
          << form;
      EXPECT_TRUE(fs::exists(dir_ / "cards")) << form;
    }
  }
}

// The records of a verse file, each as its 320 bytes.
std::vector<std::string> records_of(const std::string& bytes) {
  std::vector<std::string> records;
  // Bytes after the last whole record are left out: 740 bytes give two records, and the remaining
  // 100 are dropped. Callers that care about leftovers check the file's size or its whole content.
  for (std::size_t at = 0; at + 320 <= bytes.size(); at += 320) records.push_back(bytes.substr(at, 320));
  return records;
}

// The text form of `n` records whose answers are PREFIX and a number, one verse line each,
// as --to-text writes it.
std::string numbered_text(const std::string& prefix, int n) {
  // Starts with the heading, so the result equals what --to-text writes and not merely something
  // --to-verses accepts. For the prefix New and n = 1, a blank line, the line @ New 0 and the line
  // verse 0 follow it.
  std::string text = verse_text::to_text({});
  for (int i = 0; i < n; ++i) text += "\n@ " + prefix + std::to_string(i) + "\nverse " + std::to_string(i) + "\n";
  return text;
}

// The records of a verse file as "line|line|...=answer", each line without its trailing
// blanks, the empty lines at the end left out.
std::vector<std::string> cards_of(const std::string& bytes) {
  std::vector<std::string> cards;
  for (const verses::TALVO& r : verse_text::split_records(bytes).records) {
    std::vector<std::string> lines;
    for (const auto& line : r.text) {
      std::string text(line, sizeof line);
      // A line of nothing but blanks gives npos, and npos + 1 wraps to 0, so the whole line is
      // erased. That is the wanted result and needs no case of its own.
      text.erase(text.find_last_not_of(' ') + 1);
      lines.push_back(text);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string card;
    for (const std::string& line : lines) card += (card.empty() ? "" : "|") + line;
    cards.push_back(card + "=" + verses::answer_of(r));
  }
  return cards;
}

// Decks as people make them: what each gives, or what is said about it.
TEST_F(TalvconvTest, DecksAsPeopleKeepThem) {
  // The comma is there on purpose: unquoted in a CSV row it makes three fields out of a verse and
  // an answer. The other verse has none, so a deck can hold a good and a bad row side by side.
  const std::string tyger = "Tyger Tyger, burning bright";
  const std::string sonnet = "Shall I compare thee to a summer's day?";
  const std::string kAskedForCuts =
      "talvconv: --cut-answers shortens an answer longer than 19 characters at a word end\n";
  // Each row is a whole deck with all that talvconv may say about it, in order. The expected text
  // is compared exactly, so a new hint or a reworded one shows up in each row it touches. Rows
  // come in pairs where an option changes the result, first without it and then with it.
  const struct {
    const char* name;
    std::string deck;
    // Pasted into the command line as it stands, so bash splits it into words. That is how a row
    // can give several options, or an option whose value is a separate quoted word.
    const char* options;
    int status;
    std::vector<std::string> cards;  // the records written, or none
    std::string err;
  } cases[] = {
      {"a spreadsheet's CSV with semicolons",
       "Vers;Titel\r\n" + tyger + ";The Tyger\r\n" + sonnet + ";Sonnet 18\r\n",
       "",
       0,
       {tyger + "=The Tyger", sonnet + "=Sonnet 18"},
       "talvconv: fields separated by ';', as the first lines have them (--separator says otherwise)\n"
       "talvconv: line 1, \"Vers;Titel\", taken for the columns' names (--no-header reads it as a card)\n"},
      {"a header of other names",
       "Verse,Title\n\"" + tyger + ",\",The Tyger\n\"" + sonnet + "\",Sonnet 18\n",
       "",
       0,
       {tyger + ",=The Tyger", sonnet + "=Sonnet 18"},
       "talvconv: line 1, \"Verse,Title\", taken for the columns' names (--no-header reads it as a card)\n"},
      {"--no-header", "verse,answer\nTyger,The Tyger\n", "--no-header", 0, {"verse=answer", "Tyger=The Tyger"}, ""},
      {"--header", "Poem,Name\nTyger,The Tyger\n", "--header", 0, {"Tyger=The Tyger"}, ""},
      {"a first line of capitalised words like the cards",
       "Tyger,Blake\nLamb,Blake\n",
       "",
       0,
       {"Tyger=Blake", "Lamb=Blake"},
       "in.csv:1: warning: \"Tyger,Blake\" read as a card; if it names the columns, --header leaves it out\n"},
      {"a row with an unquoted comma",
       "verse,answer\n" + tyger + ",The Tyger\n\"" + sonnet + "\",Sonnet 18\n",
       "",
       1,
       {},
       "in.csv:2: 3 fields: an unquoted ',' inside the verse? the verse is column 1 and the answer column 2\n"
       "talvconv: --ignore-extra reads the verse and the answer of a row with more fields\n"
       "talvconv: 1 record does not fit (--skip-bad writes the others); OUT not written\n"},
      {"an unquoted comma in the first row, over cards of longer verses",
       tyger + ",The Tyger\n" + sonnet + ",Sonnet 18\nWhose woods these are, I think I know,Stopping\n",
       "",
       1,
       {},
       "in.csv:1: 3 fields: an unquoted ',' inside the verse? the verse is column 1 and the answer column 2\n"
       "in.csv:3: 3 fields: an unquoted ',' inside the verse? the verse is column 1 and the answer column 2\n"
       "talvconv: --ignore-extra reads the verse and the answer of a row with more fields\n"
       "talvconv: 2 records do not fit (--skip-bad writes the others); OUT not written\n"},
      {"a row of 4 fields",
       "verse,answer\nTyger,The Tyger,blake,songs\nLamb,The Lamb\n",
       "",
       1,
       {},
       "in.csv:2: 4 fields; the verse is column 1 and the answer column 2\n"
       "talvconv: --ignore-extra reads the verse and the answer of a row with more fields\n"
       "talvconv: 1 record does not fit (--skip-bad writes the others); OUT not written\n"},
      {"a row of 4 fields, --ignore-extra",
       "verse,answer\nTyger,The Tyger,blake,songs\nLamb,The Lamb,,\n",
       "--ignore-extra",
       0,
       {"Tyger=The Tyger", "Lamb=The Lamb"},
       ""},
      {"empty fields after the columns",
       "Tyger,The Tyger,,\nLamb,The Lamb,\n",
       "",
       0,
       {"Tyger=The Tyger", "Lamb=The Lamb"},
       ""},
      {"a flashcard site's copy",
       tyger + " - The Tyger\n" + sonnet + " - Sonnet 18\n",
       "--separator ' - '",
       0,
       {tyger + "=The Tyger", sonnet + "=Sonnet 18"},
       ""},
      {"a flashcard site's copy, its separator not given",
       "Tyger Tyger burning bright - The Tyger\n" + sonnet + " - Sonnet 18\n",
       "",
       1,
       {},
       "in.csv:1: the record has 1 field; the answer is in column 2\n"
       "in.csv:2: the record has 1 field; the answer is in column 2\n"
       "talvconv: every card is a single field: --separator gives the one between its fields (' - ', say)\n"
       "talvconv: 2 records do not fit (--skip-bad writes the others); OUT not written\n"},
      {"term, then definition",
       "The Tyger,Tyger Tyger burning bright in the forests of the night\n"
       "Sonnet 18,Shall I compare thee to a summer day\n",
       "",
       1,
       {},
       "in.csv:1: the answer is 54 characters long; at most 19\n"
       "in.csv:2: the answer is 36 characters long; at most 19\n"
       "talvconv: every answer is longer than 19 characters, but every verse would fit as one: try "
       "--verse-column=2 --answer-column=1\n"
       "talvconv: 2 records do not fit (--skip-bad writes the others); OUT not written\n"},
      {"term, then definition, the columns swapped",
       "The Tyger,Tyger Tyger burning bright in the forests of the night\n",
       "--verse-column=2 --answer-column=1",
       0,
       {"Tyger Tyger burning bright in the forests of the night=The Tyger"},
       ""},
      {"an empty file", "", "", 1, {}, "talvconv: no card in in.csv; OUT not written\n"},
      {"blank lines only", "\r\n \n\n", "", 1, {}, "talvconv: no card in in.csv; OUT not written\n"},
      {"a header line only",
       "verse,answer\r\n",
       "",
       1,
       {},
       "talvconv: only a line of the columns' names, no card, in in.csv; OUT not written\n"},
      {"duplicates",
       "verse,answer\nTyger,The Tyger\nLamb,The Lamb\nTyger,The Tyger\nTyger,Blake\nLamb,The Lamb\n",
       "",
       0,
       {"Tyger=The Tyger", "Lamb=The Lamb", "Tyger=The Tyger", "Tyger=Blake", "Lamb=The Lamb"},
       "in.csv:4: warning: the same verse and answer as line 2\n"
       "in.csv:6: warning: the same verse and answer as line 3\n"
       "talvconv: --skip-duplicates leaves out a card with the verse and answer of a card before it\n"},
      {"duplicates, --skip-duplicates",
       "verse,answer\nTyger,The Tyger\nLamb,The Lamb\nTyger,The Tyger\n",
       "--skip-duplicates",
       0,
       {"Tyger=The Tyger", "Lamb=The Lamb"},
       "in.csv:4: warning: the same verse and answer as line 2; left out\n"},
      {"a dry run",
       "verse,answer\nTyger,The Tyger\n",
       "--dry-run",
       0,
       {},
       "talvconv: 1 record read; OUT not written (--dry-run)\n"},
      {"an answer too long",
       "verse,answer\nTyger Tyger burning bright,The Tyger of the Songs\n",
       "",
       1,
       {},
       "in.csv:2: the answer is 22 characters long; at most 19\n" + kAskedForCuts +
           "talvconv: 1 record does not fit (--skip-bad writes the others); OUT not written\n"},
  };
  for (const auto& c : cases) {
    // Without this the OUT of the row before would be met as an existing verse file, and the run
    // refused for that.
    fs::remove(dir_ / "OUT");
    write_file(dir_ / "in.csv", c.deck);
    const Outcome r = run(std::string("--from-csv ") + c.options + " in.csv OUT");
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    // A missing OUT reads as no bytes and so as no cards. The next check tells it from an empty
    // file: where no cards are expected, the file itself must not exist, which also holds for the
    // dry run with its status 0.
    EXPECT_EQ(cards_of(read_file(dir_ / "OUT")), c.cards) << c.name;
    EXPECT_EQ(fs::exists(dir_ / "OUT"), !c.cards.empty()) << c.name;
  }
  write_file(dir_ / "in.csv", "verse,answer\nTyger,The Tyger\n");
  // With --no-header the line of column names becomes a record of its own. The CSV made from it
  // thus has verse,answer twice, first as the heading and then as a card, and the byte order mark
  // stands once, before both.
  ASSERT_EQ(run("--from-csv --no-header in.csv OUT").status, 0);
  const Outcome bom = run("--to-csv --bom OUT out.csv");
  EXPECT_EQ(bom.status, 0) << bom.err;
  EXPECT_EQ(read_file(dir_ / "out.csv"), "\xEF\xBB\xBFverse,answer\r\nverse,answer\r\nTyger,The Tyger\r\n");
  fs::remove(dir_ / "OUT");
  // A text of comments and blank lines has no error in it but no record either. It fails, and no
  // verse file of zero records is made.
  write_file(dir_ / "empty.txt", "# only a comment\n\n");
  const Outcome empty_text = run("--to-verses empty.txt OUT");
  EXPECT_EQ(empty_text.status, 1);
  EXPECT_EQ(empty_text.err, "talvconv: no record in empty.txt; OUT not written\n");
  EXPECT_FALSE(fs::exists(dir_ / "OUT"));
}

// A collection of poems as people keep them in text files, made a CSV file: a tab inside a
// verse, backspace overstrike (underlined and bold letters), verses of 6 and 12 lines with
// stanza breaks, attributions longer than an answer. With --split and --cut-answers every
// poem comes in, each change said.
TEST_F(TalvconvTest, ACollectionOfPoemsComesInWithSplitAndCutAnswers) {
  const std::string stanza = "one line of the stanza\nanother line of it\na third\nand the last";
  write_file(dir_ / "poems.csv",
             "verse,answer\n"
             "\"Verse\twith a tab\nand a\tsecond\",Tabs\n"
             "\"_\b_\b_\bu_\bn_\bd_\be_\br_\bl_\bi_\bn_\be_\bd and B\bBo\bol\bld\bd\",Overstrike\n"
             "\"" +
                 stanza + "\n\n" + stanza + "\n\n\n" + stanza +
                 "\",\"A. Nonymous, The Long Road Home\"\n"
                 "\"1\n2\n3\n4\n5\n6\",Six Lines\n"
                 "Short,A Name Of Thirty Characters\n");
  // First without the options: each card that does not fit is named with its reasons, and the poem
  // with both a long verse and a long answer gets two messages while counting as one record of the
  // three.
  const Outcome refused = run("--from-csv poems.csv OUT");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "poems.csv:5: the verse takes 15 lines of at most 60 characters; 5 fit\n"
            "poems.csv:5: the answer is 31 characters long; at most 19\n"
            "poems.csv:20: the verse takes 6 lines of at most 60 characters; 5 fit\n"
            "poems.csv:26: the answer is 27 characters long; at most 19\n"
            "talvconv: --cut-answers shortens an answer longer than 19 characters at a word end\n"
            "talvconv: --split makes records of at most 5 lines of a longer verse\n"
            "talvconv: 3 records do not fit (--skip-bad writes the others); OUT not written\n");
  const Outcome r = run("--from-csv --split --cut-answers poems.csv OUT");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "poems.csv:5: warning: the answer \"A. Nonymous, The Long Road Home\" is cut to \"A. Nonymous\"\n"
            "poems.csv:26: warning: the answer \"A Name Of Thirty Characters\" is cut to \"A Name Of Thirty\"\n"
            "talvconv: 2 verses of more than 5 lines split into 5 records\n");
  const std::string part = "one line of the stanza|another line of it|a third|and the last";
  // Tabs go to stops of 8 columns, so after the five characters of Verse come three blanks. An
  // overstruck pair leaves one letter. The long poem divides at its stanza breaks, while the one
  // of six lines has none and gives five lines and one. A part number must fit within the 19
  // characters too: A. Nonymous, The is 16 characters, and 1/3 with its blank would make 20.
  EXPECT_EQ(cards_of(read_file(dir_ / "OUT")),
            (std::vector<std::string>{"Verse   with a tab|and a   second=Tabs", "underlined and Bold=Overstrike",
                                      part + "=A. Nonymous 1/3", part + "=A. Nonymous 2/3", part + "=A. Nonymous 3/3",
                                      "1|2|3|4|5=Six Lines 1/2", "6=Six Lines 2/2", "Short=A Name Of Thirty"}));
}

// No conversion writes over its input, whatever name, link or descriptor reaches it: it is
// refused before anything is written, --replace or not.
TEST_F(TalvconvTest, TheInputIsNeverTheOutput) {
  const std::string cards = "verse,answer\nTyger Tyger,The Tyger\nShall I compare thee,Sonnet 18\n";
  write_file(dir_ / "c.csv", cards);
  write_file(dir_ / "in.txt", "@ A\nx\n");
  ASSERT_EQ(run("--to-verses in.txt TALVO.TXT").status, 0);
  const std::string verses = read_file(dir_ / "TALVO.TXT");
  fs::create_directory(dir_ / "sub");
  // A link's target is read from the directory the link is in, hence the two dots.
  fs::create_symlink("../c.csv", dir_ / "sub" / "link.csv");
  // A hard link has no path that leads back to the first name. Just the file's identity, its
  // device and inode, shows that the two names are one file.
  fs::create_hard_link(dir_ / "c.csv", dir_ / "second name.csv");
  fs::create_symlink("TALVO.TXT", dir_ / "verses link");
  const struct {
    const char* arguments;
    // Empty in the row that uses $PWD, since the directory's name is known only at run time. The
    // loop fills in the full path there. In the row that sends standard output to the verse file,
    // the redirection is >> because a single > would have the shell empty the file before talvconv
    // starts.
    const char* output;  // as the message names it
    const char* input;
  } cases[] = {
      {"--from-csv c.csv c.csv", "c.csv", "c.csv"},
      {"--from-csv --replace c.csv ./sub/../c.csv", "./sub/../c.csv", "c.csv"},
      {"--from-csv --skip-bad c.csv sub/link.csv", "sub/link.csv", "c.csv"},
      {"--from-tsv --replace c.csv 'second name.csv'", "second name.csv", "c.csv"},
      {"--from-csv --dry-run c.csv c.csv", "c.csv", "c.csv"},
      {"--to-text TALVO.TXT 'verses link'", "verses link", "TALVO.TXT"},
      {"--to-csv TALVO.TXT \"$PWD/TALVO.TXT\"", "", "TALVO.TXT"},
      {"--to-verses --append in.txt in.txt", "in.txt", "in.txt"},
      {"--to-tsv - TALVO.TXT <TALVO.TXT", "TALVO.TXT", "standard input"},
      {"--to-text TALVO.TXT - >>TALVO.TXT", "standard output", "TALVO.TXT"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    const std::string output = *c.output != 0 ? c.output : (dir_ / "TALVO.TXT").string();
    EXPECT_EQ(r.err, "talvconv: " + output + ": the same file as the input " + c.input +
                         "; a conversion never writes over its input; not written\n")
        << c.arguments;
    // The refusal has to come before a byte is written, so all three files are compared after each
    // row, whichever of them the row was aimed at. The dry run is refused too, though it would
    // write nothing.
    EXPECT_EQ(read_file(dir_ / "c.csv"), cards) << c.arguments;
    EXPECT_EQ(read_file(dir_ / "TALVO.TXT"), verses) << c.arguments;
    EXPECT_EQ(read_file(dir_ / "in.txt"), "@ A\nx\n") << c.arguments;
  }
  EXPECT_EQ(names(), (std::set<std::string>{"c.csv", "in.txt", "TALVO.TXT", "sub", "second name.csv", "verses link"}));
}

// What an existing output gets: a verse file is added to with --append and replaced with
// --replace, and without either is left untouched; any other file is replaced only with
// --replace; text, TSV and CSV outputs are replaced as before.
TEST_F(TalvconvTest, AnExistingOutputIsWrittenOnlyAsTheUserSays) {
  const std::string forty_six = tmuxtest::numbered_file(46);
  // Fewer than 320 bytes, so after whole records it looks like a last record that was cut short.
  const std::string piece(100, 'p');
  // The text and the CSV hold the same three records. The bytes made from the text are therefore
  // the expected result for the rows that convert the cards as well.
  write_file(dir_ / "in.txt", numbered_text("New ", 3));
  write_file(dir_ / "in.csv", "verse 0,New 0\nverse 1,New 1\nverse 2,New 2\n");
  ASSERT_EQ(run("--to-verses in.txt NEW.TXT").status, 0);
  const std::string three = read_file(dir_ / "NEW.TXT");
  const std::string text = "my notes, not verses\n";
  const std::string kRefusedVerses =
      "talvconv: OUT: already a verse file of 46 records: --append adds to it, --replace replaces it; not written\n";
  const std::string kRefusedText =
      "talvconv: OUT: exists and reads as text, not a verse file: --replace replaces it; not written\n";
  // Each row gives OUT before the run, the command, and then the status, OUT, the messages and
  // OUT.partial after it. A refused run and a dry run have before and after equal. Where a piece
  // was cut off, the sum shows its place: the new records follow the 46 whole ones directly, and
  // the 100 bytes are found in OUT.partial.
  const struct {
    const char* name;
    std::string before;
    const char* arguments;
    int status;
    std::string after;  // OUT afterwards
    std::string err;
    std::string partial;  // OUT.partial afterwards
  } cases[] = {
      {"a verse file, no option", forty_six, "--to-verses in.txt OUT", 1, forty_six, kRefusedVerses, ""},
      {"a verse file, from cards", forty_six, "--from-csv in.csv OUT", 1, forty_six, kRefusedVerses, ""},
      {"a verse file, a dry run", forty_six, "--from-csv --dry-run in.csv OUT", 1, forty_six, kRefusedVerses, ""},
      {"a verse file, --append", forty_six, "--to-verses --append in.txt OUT", 0, forty_six + three,
       "talvconv: 3 records added to OUT\n", ""},
      {"a verse file, --append from cards", forty_six, "--from-csv --append in.csv OUT", 0, forty_six + three,
       "talvconv: 3 records added to OUT\n", ""},
      {"a verse file, --append, a dry run", forty_six, "--from-csv --append --dry-run in.csv OUT", 0, forty_six,
       "talvconv: 3 records read; OUT not written (--dry-run)\n", ""},
      {"a verse file, --replace", forty_six, "--to-verses --replace in.txt OUT", 0, three, "", ""},
      {"a verse file cut short, no option", forty_six + piece, "--to-verses in.txt OUT", 1, forty_six + piece,
       "talvconv: OUT: a verse file of 46 records cut short (100 bytes after them): --append adds after its "
       "records, keeping those bytes in OUT.partial, --replace replaces it; not written\n",
       ""},
      {"a verse file cut short, --append", forty_six + piece, "--to-verses --append in.txt OUT", 0, forty_six + three,
       "talvconv: OUT ended in a piece shorter than a record; its bytes are kept in OUT.partial\n"
       "talvconv: 3 records added to OUT\n",
       piece},
      {"text, no option", text, "--to-verses in.txt OUT", 1, text, kRefusedText, ""},
      {"text, --append", text, "--from-csv --append in.csv OUT", 1, text,
       "talvconv: OUT: exists and reads as text, not a verse file, so --append cannot add to it: --replace replaces "
       "it; not written\n",
       ""},
      {"text, --replace", text, "--from-csv --replace in.csv OUT", 0, three, "", ""},
      {"an empty file", "", "--to-verses in.txt OUT", 0, three, "", ""},
      {"no file, --append", "", "--to-verses --append in.txt OUT", 0, three, "talvconv: 3 records added to OUT\n", ""},
      {"text replaced by text", text, "--to-text NEW.TXT OUT", 0, numbered_text("New ", 3), "", ""},
      {"a verse file replaced by CSV", forty_six, "--to-csv NEW.TXT OUT", 0,
       "verse,answer\r\nverse 0,New 0\r\nverse 1,New 1\r\nverse 2,New 2\r\n", "", ""},
      {"a dry run of text", text, "--to-csv --dry-run NEW.TXT OUT", 0, text,
       "talvconv: 3 records read; OUT not written (--dry-run)\n", ""},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "OUT");
    fs::remove(dir_ / "OUT.partial");
    // An empty before means that OUT does not exist, except in the row of this very name, where a
    // file of no bytes is made. Renaming that row would silently turn it into another case of no
    // file.
    if (!c.before.empty() || std::string(c.name) == "an empty file") write_file(dir_ / "OUT", c.before);
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    // Compared inside EXPECT_TRUE so that a failure does not print some 15 KB of records. The
    // row's name says which case it was.
    EXPECT_TRUE(read_file(dir_ / "OUT") == c.after) << c.name;
    EXPECT_EQ(read_file(dir_ / "OUT.partial"), c.partial) << c.name;
    // Needed beside the comparison above, which an OUT.partial of no bytes would also pass.
    EXPECT_EQ(fs::exists(dir_ / "OUT.partial"), !c.partial.empty()) << c.name;
  }
  EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "in.csv", "NEW.TXT", "OUT"})) << "no temporary file left";
}

// --append adds its records in one write under the verse file's lock, as talvedit adds one:
// another writer adding records meanwhile (a script adding through the verse module, record
// by record) neither loses a record nor comes between the records of one talvconv run.
TEST_F(TalvconvTest, AppendsLandWholeWhileAnotherWriterAppends) {
  constexpr int kSet = 400, kOthers = 150;
  const std::string forty_six = tmuxtest::numbered_file(46);
  write_file(dir_ / "TALVO.TXT", forty_six);
  write_file(dir_ / "a.txt", numbered_text("A ", kSet));
  write_file(dir_ / "b.txt", numbered_text("B ", kSet));
  // Both sets are first converted on their own, into A.TXT and B.TXT, to have the exact bytes that
  // each appended run has to leave in the shared file.
  ASSERT_EQ(run("--to-verses a.txt A.TXT && '" TALVCONV_PATH "' --to-verses b.txt B.TXT").status, 0);
  // The appender runs in the background while the loop appends the two sets in turn, twice each. A
  // failed append ends the script with 1, and otherwise its status is that of wait and so the
  // appender's own. One check of the status thus covers both writers.
  const Outcome r =
      shell("'" VERSE_APPENDER_PATH "' 1000 " + std::to_string(kOthers) +
            " 1 & other=$!\n"
            "for set in a b a b; do \"$TALVCONV\" --to-verses --append $set.txt TALVO.TXT || exit 1; done\n"
            "wait $other");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> after = records_of(read_file(dir_ / "TALVO.TXT"));
  // 46 + 4 * 400 + 150 = 1796 records. A record lost or written over by either writer makes the
  // number smaller.
  ASSERT_EQ(after.size(), 46u + 4 * kSet + kOthers);
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 46, records_of(forty_six).begin())) << "the old records stay";
  const std::vector<std::string> a = records_of(read_file(dir_ / "A.TXT"));
  const std::vector<std::string> b = records_of(read_file(dir_ / "B.TXT"));
  std::vector<std::string> others;
  std::vector<const std::vector<std::string>*> sets;
  // Walks the records after the first 46. One equal to the first record of a set must begin that
  // whole set, and the walk then jumps past its 400 records. Any other record is taken for the
  // appender's. A foreign record in the middle of a set fails the comparison of that set.
  for (std::size_t at = 46; at < after.size();) {
    const std::vector<std::string>* set = after[at] == a[0] ? &a : after[at] == b[0] ? &b : nullptr;
    if (set == nullptr) {
      others.push_back(after[at++]);
      continue;
    }
    ASSERT_LE(at + set->size(), after.size());
    EXPECT_TRUE(std::equal(set->begin(), set->end(), after.begin() + static_cast<long>(at)))
        << "a set of records whole, in order, at record " << at;
    sets.push_back(set);
    at += set->size();
  }
  // Pointers are compared, which is enough as they point to one of two vectors. The order is that
  // of the shell loop, in which one run ends before the next starts.
  EXPECT_EQ(sets, (std::vector<const std::vector<std::string>*>{&a, &b, &a, &b}));
  ASSERT_EQ(others.size(), static_cast<std::size_t>(kOthers));
  // The other writer's records may lie anywhere between the sets, but among themselves they have
  // to be complete and in the order written, numbered from 1000.
  for (int i = 0; i < kOthers; ++i) EXPECT_EQ(others[i], tmuxtest::numbered_record(1000 + i)) << i;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Shared folders, with separate user ids (setpriv; numeric ids need no passwd entry). Root
// is needed to be the other users, and these tests are skipped without it.

constexpr uid_t kVictim = 4101;
// The refusal expected in the shared folder test has this number written out as 4102, so the two
// have to be changed together.
constexpr uid_t kAttacker = 4102;
constexpr uid_t kFolderOwner = 4103;

// `command` run as `uid` (as root itself for 0).
std::string as_user(uid_t uid, const std::string& command) {
  // The prefix applies to one simple command. In a chain joined by && each part has to be wrapped
  // by itself, or the later parts run as root. The group gets the same number as the user, and
  // root's supplementary groups are dropped so that they lend no access.
  if (uid == 0) return command;
  const std::string id = std::to_string(uid);
  return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups " + command;
}

// lchown, so that a symbolic link is itself given away and not its target. A failed ASSERT here
// returns from this function and marks the test as failed, but the caller goes on.
void own(const fs::path& path, uid_t uid) { ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path; }

struct SharedCase {
  const char* name;
  bool sticky;
  uid_t victim;  // who runs talvconv: a user in a class's folder, or root in a user's folder
};

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// SharedCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

// Builds a folder that everyone may write to, with links in it made by different users, once for
// each SharedCase. The base class makes the directory, shell() runs as root, and as_user picks who
// makes each link and who runs talvconv. The owner of a link is thus the one thing that differs
// between the link that must be refused and the one that must be followed.
class SharedFolder : public TalvconvTest, public ::testing::WithParamInterface<SharedCase> {
 protected:
  void SetUp() override {
    TalvconvTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as other users";
    const SharedCase& c = GetParam();
    // mkdtemp makes the directory with mode 0700, which would keep the other users from entering
    // at all. Taking the two write bits from 0777 leaves 0755: they can pass through and read but
    // not create anything here.
    fs::permissions(dir_, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    write_file(dir_ / "in.txt", "@ Attacker's\necho PWNED\n");
    ASSERT_EQ(run("--to-verses in.txt TALVO.TXT").status, 0);
    fs::create_directory(dir_ / "home");
    write_file(dir_ / "home" / "file", "victim's own\n");
    own(dir_ / "home", c.victim);
    own(dir_ / "home" / "file", c.victim);
    fs::permissions(dir_ / "home" / "file", c.victim == 0 ? fs::perms::owner_read | fs::perms::owner_write
                                                          : fs::perms::owner_read | fs::perms::owner_write |
                                                                fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir_ / "shared");
    // The folder belongs to someone other than the user running talvconv: to root when that is an
    // ordinary user, and to an ordinary user when it is root.
    own(dir_ / "shared", c.victim == 0 ? kFolderOwner : 0);
    // Set by chmod, since the mode given when a directory is created is cut down by the umask,
    // which would take away the write bits this test depends on.
    ASSERT_EQ(::chmod((dir_ / "shared").c_str(), c.sticky ? 01777 : 0777), 0);
    // One foreign link leads to a file that exists and one to a name not yet there, because
    // writing to an existing file and creating a new one can take different paths in the program.
    // The third link has the same target as the first but belongs to the user who runs talvconv.
    const std::string plant = "cd shared && " + as_user(kAttacker, "ln -s ../home/file planted") + " && " +
                              as_user(kAttacker, "ln -s ../home/made dangling") + " && " +
                              as_user(c.victim, "ln -s ../home/file mine");
    ASSERT_EQ(shell(plant).status, 0);
  }

  // talvconv run by the victim in the shared folder, writing OUT.
  Outcome victim_writes(const std::string& out) const {
    // bash puts in the program's path before setpriv starts, so the other user's environment plays
    // no part. The output is named relative to the shared folder, as the message repeats it.
    return shell("cd shared && " + as_user(GetParam().victim, "\"$TALVCONV\" --to-text ../TALVO.TXT " + out));
  }
};

TEST_P(SharedFolder, AnotherUsersLinkIsRefusedAndTheVictimsOwnIsFollowed) {
  for (const char* planted : {"planted", "dangling"}) {
    const Outcome r = victim_writes(planted);
    EXPECT_EQ(r.status, 1) << planted;
    EXPECT_EQ(r.err, std::string("talvconv: ") + planted + ": the symbolic link " + planted +
                         " belongs to user 4102, neither you nor root; it is not followed for writing; not "
                         "written\n");
    EXPECT_EQ(read_file(dir_ / "home" / "file"), "victim's own\n") << planted;
    // Had the dangling link been followed, the file would have been created under this name.
    EXPECT_FALSE(fs::exists(dir_ / "home" / "made")) << planted;
    EXPECT_TRUE(fs::is_symlink(dir_ / "shared" / planted));
  }
  const Outcome r = victim_writes("mine");
  EXPECT_EQ(r.status, 0) << r.err;
  // The same target as the refused link, now written, which shows that the refusal came from the
  // link's owner and not from the file. A text output needs no --replace to take the place of an
  // existing file.
  EXPECT_NE(read_file(dir_ / "home" / "file").find("echo PWNED"), std::string::npos) << "the victim's own link";
  EXPECT_TRUE(fs::is_symlink(dir_ / "shared" / "mine"));
  std::set<std::string> in_home;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_ / "home")) in_home.insert(e.path().filename());
  // The temporary file for an output reached through a link would be made beside the link's
  // target, so this is where one left behind would be found.
  EXPECT_EQ(in_home, std::set<std::string>{"file"});
}

// The four combinations of who runs talvconv and whether the folder is sticky. The names become
// part of the test names, so they are kept to letters, as GoogleTest accepts no blanks or dashes
// there.
INSTANTIATE_TEST_SUITE_P(Folders, SharedFolder,
                         ::testing::Values(SharedCase{"UserInAClassFolder", false, kVictim},
                                           SharedCase{"UserInAStickyFolder", true, kVictim},
                                           SharedCase{"RootInAUsersFolder", false, 0},
                                           SharedCase{"RootInAUsersStickyFolder", true, 0}),
                         [](const ::testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.name); });

// The folder's owner's link is another user's link like any other (the kernel's own guard
// would follow it): root writing there refuses it, and the file it points to stays as it was.
TEST_F(TalvconvTest, ALinkOfTheFoldersOwnerIsRefusedToRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as other users";
  fs::permissions(dir_, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  write_file(dir_ / "in.txt", "@ A\nx\n");
  fs::create_directories(dir_ / "theirs");
  // The folder is made as root and then given away, so that its new owner is able to create the
  // link in it.
  own(dir_ / "theirs", kFolderOwner);
  write_file(dir_ / "target", "root's own\n");
  ASSERT_EQ(shell("cd theirs && " + as_user(kFolderOwner, "ln -s ../target out")).status, 0);
  // Run as root. The target also exists as text and --replace is missing, but the message expected
  // is the one about the link: whose link it is gets decided before what it leads to.
  const Outcome r = run("--to-verses in.txt theirs/out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "talvconv: theirs/out: the symbolic link theirs/out belongs to user " +
                       std::to_string(kFolderOwner) + ", neither you nor root; it is not followed for writing; " +
                       "not written\n");
  EXPECT_EQ(read_file(dir_ / "target"), "root's own\n");
}

TEST_F(TalvconvTest, AReplacedFileKeepsItsBitsWithoutSetuidSetgidStickyAndAsRootItsOwner) {
  write_file(dir_ / "in.txt", "@ A\nx\n");
  write_file(dir_ / "tool", "#!/bin/sh\n");
  const bool root = ::geteuid() == 0;
  // Comes before the chmod because changing a file's owner can clear its setuid and setgid bits,
  // and the test would then start without the bits it is about.
  if (root) own(dir_ / "tool", kVictim);
  ASSERT_EQ(::chmod((dir_ / "tool").c_str(), 07755), 0);
  const Outcome r = run("--to-verses --replace in.txt tool");
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "tool").c_str(), &st), 0);
  // From 07755 the permission bits 0755 stay and the three special bits go, so the new content
  // does not take over a privilege given to the old.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(fs::file_size(dir_ / "tool"), 320u);
  // Just root can give a file to another user, so the owner and group are checked in that case
  // alone.
  if (root) {
    EXPECT_EQ(st.st_uid, kVictim);
    EXPECT_EQ(st.st_gid, kVictim);
  }
}

// A killed run leaves its temporary file beside the output; the next run there removes it
// once it is a day old, and leaves another run's fresh one alone.
TEST_F(TalvconvTest, AStaleTemporaryBesideTheOutputGoesAtTheNextRun) {
  write_file(dir_ / "in.txt", "@ A\nx\n");
  write_file(dir_ / ".out.talvtmp.Killed", "a killed run's");
  write_file(dir_ / ".out.talvtmp.Runnin", "another run's, now");
  // An hour past the limit of one day. The other temporary has just been written, so its age is
  // about zero and it must survive.
  const Outcome aged = shell("touch -d '-25 hours' .out.talvtmp.Killed");
  ASSERT_EQ(aged.status, 0) << aged.err;
  ASSERT_EQ(run("--to-verses in.txt out").status, 0);
  EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "out", ".out.talvtmp.Runnin"}));
}

// A talvedit save holds the verse file's lock from its check that the file is still in place
// to its write. talvconv replacing the file waits for the lock, so the save lands before the
// replacement (which then replaces it, as asked), and a lock held past a save's wait makes
// talvconv give up, writing nothing.
TEST_F(TalvconvTest, AnExistingOutputIsReplacedUnderTheVerseFilesLock) {
  write_file(dir_ / "in.txt", "@ New\nx\n");
  // Two records' length, so the record that the save adds belongs at offset 640.
  const std::string old(640, 'o');
  // Both rounds begin alike, with talvconv waiting for the lock. In the first the lock is given up
  // in time, in the second it is held until talvconv gives up.
  for (const bool held_too_long : {false, true}) {
    write_file(dir_ / "TALVO.TXT", old);
    const int save = hold_lock(dir_ / "TALVO.TXT");
    ASSERT_GE(save, 0);
    // launch::async starts a thread at once. A deferred call would not run before get(), and the
    // loop below would then wait for a temporary file that nobody makes.
    std::future<Outcome> converted =
        std::async(std::launch::async, [this] { return run("--to-verses --replace in.txt TALVO.TXT"); });
    const auto temporary_made = [this] {
      for (const std::string& name : names())
        if (name.rfind(".TALVO.TXT.talvtmp.", 0) == 0) return true;
      return false;
    };
    // Waits up to ten seconds for the temporary file, which shows that talvconv has started its
    // output. Polling for this sign holds on a slow machine, where a fixed delay might end too
    // early.
    for (int waited = 0; waited < 10000 && !temporary_made(); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(temporary_made());
    // Gives talvconv time to replace the file wrongly if it ignored the lock. It must stay well
    // below the 2 s after which talvconv gives up, or the first round would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(read_file(dir_ / "TALVO.TXT"), old) << "talvconv waits for the save's lock";
    if (held_too_long) {
      // The lock is still held while this waits for the run to end, so the run can end only by
      // giving up.
      const Outcome r = converted.get();
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "talvconv: TALVO.TXT: another program has held the file locked for 2 s; not written\n");
      EXPECT_EQ(read_file(dir_ / "TALVO.TXT"), old);
      ::close(save);
    } else {
      const std::string record(320, 's');
      // Written through the descriptor that holds the lock, as a save does: 320 bytes at 640 make
      // a third record.
      ASSERT_EQ(::pwrite(save, record.data(), record.size(), 640), 320);
      std::string before_rename(960, '\0');
      // Read through the same descriptor, so these are the bytes of the file that was locked,
      // whatever the name has come to stand for. Closing the descriptor next lets talvconv go on,
      // and has to come before get(), or the wait would run out.
      ASSERT_EQ(::pread(save, before_rename.data(), before_rename.size(), 0), 960);
      EXPECT_EQ(before_rename, old + record) << "the save landed in the file that had the name";
      ::close(save);
      const Outcome r = converted.get();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(fs::file_size(dir_ / "TALVO.TXT"), 320u) << "then replaced";
    }
    EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "TALVO.TXT"}));
  }
}

// An output that another program puts in place while talvconv waits for the old file's lock
// is not written over, and the message says it was replaced, not that it was locked; a write
// past the file-size limit says so; an add to a verse file held locked says so, and adds none.
TEST_F(TalvconvTest, AnOutputThatCannotBeWrittenSaysWhy) {
  write_file(dir_ / "in.txt", "@ New\nx\n");
  const std::string old(640, 'o');
  write_file(dir_ / "TALVO.TXT", old);
  const int save = hold_lock(dir_ / "TALVO.TXT");
  ASSERT_GE(save, 0);
  std::future<Outcome> converted =
      std::async(std::launch::async, [this] { return run("--to-verses --replace in.txt TALVO.TXT"); });
  // Time for talvconv to start and reach its wait for the lock. It has to be less than the 2 s
  // limit, since the message expected below is the one for a replaced file.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  write_file(dir_ / "theirs", "another program's");
  // The name now stands for a new file, while talvconv waits for the lock on the old one. Getting
  // that lock is therefore not enough, and the name has to be checked again afterwards.
  fs::rename(dir_ / "theirs", dir_ / "TALVO.TXT");
  ::close(save);
  Outcome r = converted.get();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "talvconv: TALVO.TXT: the file was replaced by another program; not written\n");
  EXPECT_EQ(read_file(dir_ / "TALVO.TXT"), "another program's");

  // The limit of 100 bytes is below the 320 of one record. It also covers the program's standard
  // error, which is a regular file here: the message is 60 bytes and fits, but a much longer
  // output name would see it cut off. Going over the limit raises SIGXFSZ, which kills by default,
  // so status 1 with a message shows that the program got past that.
  r = shell("prlimit --fsize=100 \"$TALVCONV\" --to-verses in.txt big");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "talvconv: big: the file size limit was reached; not written\n");
  EXPECT_FALSE(fs::exists(dir_ / "big"));

  // The file still holds the other program's text, so --replace is needed to make it a verse file
  // that --append accepts.
  ASSERT_EQ(run("--to-verses --replace in.txt TALVO.TXT").status, 0);
  const std::string verses = read_file(dir_ / "TALVO.TXT");
  const int other = hold_lock(dir_ / "TALVO.TXT");
  ASSERT_GE(other, 0);
  // Runs to its end while the test holds the lock, so it returns after about two seconds.
  r = run("--to-verses --append in.txt TALVO.TXT");
  ::close(other);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "talvconv: TALVO.TXT: cannot add the records: another program has held the file locked for 2 s; nothing "
            "added\n");
  EXPECT_EQ(read_file(dir_ / "TALVO.TXT"), verses);
  EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "TALVO.TXT"}));
}

// A file its owner may neither read nor write can still be renamed over, as mv would; it
// keeps its (empty) permissions. The lock cannot be had on it, and no save could write it.
TEST_F(TalvconvTest, AnOutputTheUserMayNeitherReadNorWriteIsReplacedAndKeepsItsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user (root may read anything)";
  // Renaming over a file needs write permission on the directory and none on the file. The
  // directory has mode 0700, so handing it to the user is what makes the replacement possible.
  own(dir_, kVictim);
  write_file(dir_ / "in.txt", "@ A\nx\n");
  write_file(dir_ / "out", "old");
  own(dir_ / "out", kVictim);
  // Done after the content is written and the owner changed, and with chmod, since the umask
  // cannot be relied on to give mode 0.
  ASSERT_EQ(::chmod((dir_ / "out").c_str(), 0), 0);
  const Outcome r = shell(as_user(kVictim, "\"$TALVCONV\" --to-verses --replace in.txt out"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir_ / "out"), 320u);
  EXPECT_EQ(fs::status(dir_ / "out").permissions() & fs::perms::all, fs::perms::none);
}

// An output that cannot be read cannot be told to be a verse file: only --replace writes it.
// (Run as another user when run as root, whom no mode keeps from reading.)
TEST_F(TalvconvTest, AnOutputThatCannotBeReadIsReplacedOnlyWithReplace) {
  const bool root = ::geteuid() == 0;
  // Picks the user so that the test is worth something either way: an ordinary user runs the
  // program directly, and root steps down to a user whom the file's mode does bind.
  const auto converted = [&](const std::string& arguments) {
    const std::string command = "\"$TALVCONV\" " + arguments;
    return shell(root ? as_user(kVictim, command) : command);
  };
  if (root) own(dir_, kVictim);
  write_file(dir_ / "in.txt", "@ A\nx\n");
  write_file(dir_ / "out", "old");
  if (root) own(dir_ / "out", kVictim);
  // The owner may write but not read, so a simple overwrite would work. The refusal is about not
  // knowing what would be lost.
  ASSERT_EQ(::chmod((dir_ / "out").c_str(), 0200), 0);
  const Outcome refused = converted("--to-verses in.txt out");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "talvconv: out: exists and cannot be read to tell whether it is a verse file (Permission denied): "
            "--replace replaces it; not written\n");
  // The three bytes of the word old are still there. The size is used because it can be had
  // without reading the file.
  EXPECT_EQ(fs::file_size(dir_ / "out"), 3u);
  EXPECT_EQ(converted("--to-verses --replace in.txt out").status, 0);
  EXPECT_EQ(fs::file_size(dir_ / "out"), 320u);
}

// ---------------------------------------------------------------------------------------
// Large inputs, read and written a piece at a time.

// Record k of a large deck: verses of one to five lines, letters outside ASCII, the bytes
// that the text form writes as escapes, verse lines starting with '#' or '@', an answer
// ending in a blank, an empty verse now and then.
verses::TALVO deck_record(long k) {
  verses::TALVO r;
  // Unused places in a record are blanks in the verse and zero bytes after the answer. Setting
  // both first means the copies below have nothing to fill up.
  std::memset(r.text, ' ', sizeof r.text);
  std::memset(r.verse, 0, sizeof r.verse);
  const std::string lines[] = {
      "Verse " + std::to_string(k) + (k % 7 == 0 ? ", with a caf\x82, \"quotes\" & <marks>" : " of the deck"),
      k % 11 == 0 ? "# not a comment\x01\xFF" : "a second line, of some length, to fill the record out",
      k % 13 == 0 ? "@ not a record line \\ back" : "",
      "four",
      std::string(60, static_cast<char>('a' + k % 26)),
  };
  // Record 0 and each 17th after it have no verse line, the others one to five. Odd lines show
  // just when the count reaches them: record 11 has two lines and its second begins with #, and
  // record 13 has four and its third begins with @.
  const std::size_t count = k % 17 == 0 ? 0 : 1 + static_cast<std::size_t>(k % 5);
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(r.text[i], lines[i].data(), std::min<std::size_t>(lines[i].size(), 60));
  // At most 19 characters fit. The word Answer, a blank, six digits and the closing blank come to
  // 14, so numbers of the size used here are well within it. Each 19th record gets the closing
  // blank.
  const std::string answer = "Answer " + std::to_string(k) + (k % 19 == 0 ? " " : "");
  std::memcpy(r.verse, answer.data(), answer.size());
  return r;
}

std::vector<verses::TALVO> deck_records(long n) {
  // Record k does not depend on n, so a short deck is the beginning of a longer one.
  std::vector<verses::TALVO> records;
  for (long k = 0; k < n; ++k) records.push_back(deck_record(k));
  return records;
}

std::string bytes_of(const std::vector<verses::TALVO>& records) {
  // A verse file is the records as they lie in memory, one after another with nothing between
  // them, so the vector's bytes are the file's content.
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(verses::TALVO));
}

// Inputs and outputs of several pieces each give what the whole conversion of the records in
// memory gives: the text form and the cards from a verse file, to a file and to standard
// output, and the text form back to the same verse file, with LF and CR LF line ends.
TEST_F(TalvconvTest, ConversionsOfManyPiecesGiveWhatTheWholeRecordsGive) {
  const std::vector<verses::TALVO> records = deck_records(12000);  // 3.8 MB
  write_file(dir_ / "in.bin", bytes_of(records));
  // The expected forms come from the library functions applied to all records at once. The program
  // reads the same records in pieces, so a record or line that falls across the border of two
  // pieces and is mishandled gives a difference.
  const struct {
    const char* option;
    std::string expected;
  } forms[] = {
      {"--to-text", verse_text::to_text(records)},
      {"--to-tsv", deck::to_tsv(records)},
      {"--to-csv", deck::to_csv(records)},
  };
  for (const auto& form : forms) {
    const Outcome to_file = run(std::string(form.option) + " in.bin out");
    EXPECT_EQ(to_file.status, 0) << form.option << to_file.err;
    // Compared as a truth value, as a failed EXPECT_EQ would print megabytes.
    EXPECT_TRUE(read_file(dir_ / "out") == form.expected) << form.option;
    const Outcome to_stdout = run(std::string(form.option) + " in.bin -");
    EXPECT_EQ(to_stdout.status, 0) << form.option << to_stdout.err;
    EXPECT_TRUE(to_stdout.out == form.expected) << form.option << " to standard output";
    fs::remove(dir_ / "out");
  }
  const std::string text = forms[0].expected;
  std::string crlf;
  // Makes each LF a CR LF. A border between two pieces can then also fall between the two
  // characters, and the records must come out the same.
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& form : {text, crlf}) {
    write_file(dir_ / "in.txt", form);
    const Outcome back = run("--to-verses in.txt back.bin");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(read_file(dir_ / "back.bin") == bytes_of(records));
    // The next round would otherwise be refused, as back.bin would be an existing verse file and
    // --replace is not given.
    fs::remove(dir_ / "back.bin");
  }
  EXPECT_EQ(names(), (std::set<std::string>{"in.bin", "in.txt"})) << "no temporary file is left";
}

// A bad record on the last line of a hundred thousand: nothing is written, an existing
// output stays as it was, and --append adds nothing; with --skip-bad, the good ones.
TEST_F(TalvconvTest, ABadRecordAtTheEndOfALargeInputLeavesNoOutput) {
  constexpr long kRecords = 100000;
  const std::vector<verses::TALVO> records = deck_records(kRecords);
  // The last record's verse line has 61 characters, one too many. By the time it is read, a
  // hundred thousand good records have been converted, so what was written for them has to be
  // somewhere other than in the output.
  write_file(dir_ / "in.txt", verse_text::to_text(records) + "@ Last\n" + std::string(61, 'x') + "\n");
  std::vector<verses::TALVO> cards;
  for (const verses::TALVO& r : records)
    if (deck::survives_cards(r)) cards.push_back(r);
  write_file(dir_ / "in.csv", deck::to_csv(cards) + "a last verse,an answer longer than nineteen characters\r\n");
  // A valid verse file of three records, so that --append and --replace would both be accepted and
  // the bad record alone is the reason for the failure.
  const std::string old = bytes_of(deck_records(3));
  for (const char* arguments :
       {"--to-verses in.txt out", "--to-verses --replace in.txt old", "--to-verses --append in.txt old",
        "--from-csv in.csv out", "--from-csv --replace in.csv old", "--from-csv --append in.csv old"}) {
    // Written again before each command, so that a command which damaged the file does not spoil
    // the checks of the next.
    write_file(dir_ / "old", old);
    const Outcome r = run(arguments);
    EXPECT_EQ(r.status, 1) << arguments;
    EXPECT_NE(r.err.find("not written"), std::string::npos) << arguments << ": " << r.err.substr(0, 300);
    EXPECT_FALSE(fs::exists(dir_ / "out")) << arguments;
    EXPECT_TRUE(read_file(dir_ / "old") == old) << arguments;
    EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "in.csv", "old"})) << arguments;
  }
  const Outcome skipped = run("--from-csv --skip-bad in.csv out");
  // The messages are cut to 300 characters in case a failure brings very many of them.
  EXPECT_EQ(skipped.status, 0) << skipped.err.substr(0, 300);
  EXPECT_TRUE(read_file(dir_ / "out") == bytes_of(cards)) << "every card but the last";
}

// The peak resident memory of talvconv run with `arguments` in `dir`, in kilobytes; -1 when
// it did not end well.
long peak_kb_of(const fs::path& dir, const std::vector<std::string>& arguments) {
  // Started directly and not through shell(), so that wait4 reports on talvconv and not on a shell
  // around it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>(TALVCONV_PATH)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    // Status 127 marks a child that never became talvconv. The parent turns it, like any other
    // failure, into -1. Standard error goes to /dev/null, while standard output stays that of the
    // test.
    if (::chdir(dir.c_str()) != 0 || null < 0 || ::dup2(null, 2) < 0) ::_exit(127);
    // Under AddressSanitizer freed memory is held back (up to 256 MB) to catch a use after
    // it is freed: the sanitizer's memory, not the program's, and none is held back here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::execv(TALVCONV_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // On Linux this field is in kilobytes, the unit of the bound it is compared with.
  return usage.ru_maxrss;
}

// A million records (320 MB) to the text form and back, and to CSV cards and back, each
// within 64 MB of memory: the input and the output go a piece at a time, neither is ever held
// whole (the cards' check for duplicates keeps a filter of their hashes, at most 16 MB).
TEST_F(TalvconvTest, AMillionRecordsConvertWithinABoundedMemory) {
  constexpr long kRecords = 1000000;
  // 65536 KB, about a fifth of the 320 MB input, so a conversion that held its input or its output
  // whole could not pass.
  constexpr long kBoundKb = 64 * 1024;
  {
    // Ten thousand records that cards keep, again and again, each time with answers of their
    // own, written from where they are: this test's own memory stays small, as it is counted
    // in the peak of a program it starts (wait4 reports it from before the exec).
    std::vector<verses::TALVO> chunk;
    // Runs until 10000 records have been kept, so k itself goes further, as some records are left
    // out.
    for (long k = 0; chunk.size() < 10000; ++k)
      if (const verses::TALVO r = deck_record(k); deck::survives_cards(r)) chunk.push_back(r);
    // Closed at the end of this block, so the file is complete before its size is checked, and the
    // chunk's memory is freed there as well.
    std::ofstream out(dir_ / "in.bin", std::ios::binary);
    for (long done = 0; done < kRecords; done += static_cast<long>(chunk.size())) {
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        // The field is cleared first because the new answer can be shorter than the old one, whose
        // last characters would stay behind it.
        std::memset(chunk[i].verse, 0, sizeof chunk[i].verse);
        // Numbers run on from one round to the next, from A0 to A999999, so no two cards are the
        // same though the verses repeat a hundred times.
        const std::string answer = "A" + std::to_string(done + static_cast<long>(i));
        std::memcpy(chunk[i].verse, answer.data(), answer.size());
      }
      out.write(reinterpret_cast<const char*>(chunk.data()),
                static_cast<std::streamsize>(chunk.size() * sizeof(verses::TALVO)));
    }
  }
  // A disk that filled up would leave a short file. Stopping here keeps that from looking like a
  // fault of the conversions.
  ASSERT_EQ(fs::file_size(dir_ / "in.bin"), static_cast<std::uintmax_t>(kRecords) * sizeof(verses::TALVO));
  // The order matters: the second run reads what the first wrote, and the fourth what the third
  // wrote.
  const std::vector<std::vector<std::string>> runs = {
      {"--to-text", "in.bin", "out.txt"},
      {"--to-verses", "out.txt", "back.bin"},
      {"--to-csv", "in.bin", "out.csv"},
      {"--from-csv", "out.csv", "cards.bin"},
  };
  for (const std::vector<std::string>& run : runs) {
    const long peak = peak_kb_of(dir_, run);
    // A run that failed gives -1, which would pass the upper bound, hence the check from below.
    EXPECT_GT(peak, 0) << run[0];
    EXPECT_LE(peak, kBoundKb) << run[0];
  }
  // cmp reads the files in its own process, so 960 MB of records need not be loaded into this one.
  EXPECT_EQ(shell("cmp in.bin back.bin && cmp in.bin cards.bin").status, 0) << "the records came back as they were";
}
