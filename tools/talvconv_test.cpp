// The talvconv program itself: its command line, its errors and exit status, that it
// leaves no output behind on an error, and the sample verses it ships with.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tools/verse_text.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class TalvconvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talvconv_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs talvconv in the test's directory with the arguments as the shell reads them.
  Outcome run(const std::string& arguments) const {
    const std::string command = "cd '" + dir_.string() + "' && '" TALVCONV_PATH "' " + arguments +
                                " >talvconv.out 2>talvconv.err";
    const int raw = std::system(command.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir_ / "talvconv.out"), read_file(dir_ / "talvconv.err")};
    fs::remove(dir_ / "talvconv.out");
    fs::remove(dir_ / "talvconv.err");
    return r;
  }

  // The names in the test's directory, hidden temporary files included.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) found.insert(e.path().filename().string());
    return found;
  }

  fs::path dir_;
};

TEST_F(TalvconvTest, HelpAndUsage) {
  const Outcome help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--to-verses IN.txt OUT"), std::string::npos);
  EXPECT_NE(help.out.find(std::string(verse_text::kFormatDescription[2])), std::string::npos);
  EXPECT_EQ(help.err, "");

  const struct {
    const char* arguments;
    const char* what;
  } wrong[] = {
      {"", "give either --to-verses or --to-text"},
      {"--to-verses --to-text a b", "give either --to-verses or --to-text"},
      {"--to-verses a", "--to-verses takes two files, IN and OUT"},
      {"--to-text a b c", "unexpected argument 'c'"},
      {"--frobnicate a b", "unknown option '--frobnicate'"},
      {"a b", "give either --to-verses or --to-text"},
  };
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

  EXPECT_EQ(run("--to-verses bad.txt new").status, 1);
  EXPECT_EQ(names(), (std::set<std::string>{"bad.txt", "old"})) << "no output, no temporary file";

  const Outcome missing = run("--to-verses absent.txt new");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("absent.txt"), std::string::npos);

  const Outcome no_dir = run("--to-verses bad.txt no/such/dir/out");
  EXPECT_NE(no_dir.status, 0);
}

TEST_F(TalvconvTest, AVerseFileWithTrailingBytesIsNotTurnedIntoText) {
  write_file(dir_ / "TALVO.TXT", std::string(4 * 320 + 100, 'x'));
  const Outcome r = run("--to-text TALVO.TXT out.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("TALVO.TXT: record 4 is cut short"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("100 bytes"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(TalvconvTest, TextToVersesToTextIsExact) {
  const std::string text = verse_text::to_text({}) + "\n@ The Tyger\nTyger Tyger, burning bright,\n\n@ Ode\n\\x01\n";
  write_file(dir_ / "in.txt", text);
  ASSERT_EQ(run("--to-verses in.txt TALVO.TXT").status, 0);
  EXPECT_EQ(fs::file_size(dir_ / "TALVO.TXT"), 2u * 320);
  ASSERT_EQ(run("--to-text TALVO.TXT back.txt").status, 0);
  EXPECT_EQ(read_file(dir_ / "back.txt"), text);
  EXPECT_EQ(names(), (std::set<std::string>{"in.txt", "TALVO.TXT", "back.txt"}));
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
    EXPECT_TRUE(answers.insert(answer).second) << "twice: " << answer;
    for (const char c : std::string(&r.text[0][0], sizeof r.text) + answer)
      EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << answer << ": not printable ASCII";
  }
  ASSERT_EQ(run("--to-text TALVO.TXT back.txt").status, 0);
  EXPECT_EQ(read_file(dir_ / "back.txt"), read_file(sample)) << "the sample is in the form the tool writes";
}

}  // namespace
