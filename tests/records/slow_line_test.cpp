// SPDX-License-Identifier: MIT
// talvedit's record browser on a 9600-baud line that backs up: a pseudo-terminal whose
// reader stops reading while pages are typed, then drains. What comes after it resumes is the frame that
// was on its way and the newest page, not every page in between.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/scratch_dir.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"

namespace {

// The text of a row after all the output, as a terminal that understands it shows it.
std::string row_shown(const std::string& output, int row) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, output.data(), output.size());
  std::string text(80, ' ');
  for (int x = 0; x < 80; ++x) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row, x}, &c);
    if (c.chars[0] > 0 && c.chars[0] < 128) text[static_cast<std::size_t>(x)] = static_cast<char>(c.chars[0]);
  }
  vterm_free(vt);
  return text;
}

// talvedit in a pseudo-terminal of 80 x 25 whose output the test reads when it chooses to.
class TalveditInPty {
 public:
  explicit TalveditInPty(const std::string& dir) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &size);
    const std::string slave = ptsname(master_);
    child_ = fork();
    if (child_ == 0) {
      setsid();
      const int tty = ::open(slave.c_str(), O_RDWR);  // the controlling terminal
      if (tty < 0 || ::chdir(dir.c_str()) != 0) std::_Exit(127);
      termios line{};  // a 9600-baud line, as a serial console has
      tcgetattr(tty, &line);
      cfsetospeed(&line, B9600);
      cfsetispeed(&line, B9600);
      tcsetattr(tty, TCSANOW, &line);
      for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      execl(TALVEDIT_PATH, "talvedit", static_cast<char*>(nullptr));
      std::_Exit(127);
    }
  }
  ~TalveditInPty() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    ::close(master_);
  }
  TalveditInPty(const TalveditInPty&) = delete;
  TalveditInPty& operator=(const TalveditInPty&) = delete;

  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads until row `row` shows `text` (true), or nothing has come for `quiet_ms` (false;
  // with empty `text`, reads until then). The bytes read go to the output.
  bool read_until(int row, const std::string& text, int quiet_ms = tmuxtest::kWaitMs) {
    std::array<char, 4096> buffer{};
    for (;;) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, quiet_ms) <= 0) return false;
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n <= 0) return false;
      output_.append(buffer.data(), static_cast<std::size_t>(n));
      if (!text.empty() && row_shown(output_, row).find(text) != std::string::npos) return true;
    }
  }
  void read_until_quiet(int quiet_ms) { read_until(0, "", quiet_ms); }

  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  pid_t child_ = -1;
  std::string output_;
};

TEST(SlowLine, AfterTheLineDrainsOnlyTheNewestPageComes) {
  const std::string dir = scratchtest::make_dir("slow-line");
  // Pages that differ in every line: each record's lines are runs of letters of their own.
  std::string verses;
  for (int i = 0; i < 60; ++i) {
    std::vector<std::string> lines;
    for (int k = 0; k < 5; ++k) lines.emplace_back(50, static_cast<char>('a' + (i + k) % 26));
    verses += tmuxtest::record(lines, "Answer " + std::to_string(i));
  }
  tmuxtest::write_file(dir + "/TALVO.TXT", verses);
  TalveditInPty app(dir);
  app.read_until_quiet(1000);
  ASSERT_NE(app.output().find("Choice: "), std::string::npos) << "no menu";
  app.type("e");
  ASSERT_TRUE(app.read_until(3, "RECORD #: 0"));
  app.read_until_quiet(300);
  const std::size_t before_page = app.output().size();
  app.type("n");
  ASSERT_TRUE(app.read_until(3, "RECORD #: 1"));
  app.read_until_quiet(300);
  const std::size_t page = app.output().size() - before_page;
  ASSERT_GT(page, 100u) << "a page is more than its number";

  // The reader stops; 40 pages are typed at key repeat, then it reads again.
  for (int k = 0; k < 40; ++k) {
    app.type("n");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t stopped_at = app.output().size();
  app.read_until_quiet(500);
  const std::size_t after = app.output().size() - stopped_at;
  EXPECT_LE(after, 3 * page) << "one page is " << page << " bytes";
  EXPECT_NE(row_shown(app.output(), 3).find("RECORD #: 41"), std::string::npos) << row_shown(app.output(), 3);
}

}  // namespace
