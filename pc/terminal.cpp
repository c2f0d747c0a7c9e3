// SPDX-License-Identifier: MIT
// The only translation unit that includes the curses headers: their macros (bell, lines,
// columns, ...) would collide with names elsewhere. What this file takes from ncurses is the
// terminal's description (terminfo); the cells go out through pc::ScreenWriter and the keys
// come in through pc::KeyDecoder, both reading and writing the terminal directly. The
// terminal device itself (finding it, its modes, the signals) is pc/tty.cpp's.
#include <curses.h>
#include <term.h>
#undef bell
#undef lines
#undef columns

#include "pc/terminal.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "pc/backend.h"
#include "pc/codeset.h"
#include "pc/cp437.h"
#include "pc/keydecode.h"
#include "pc/scan_codes.h"
#include "pc/screen_writer.h"
#include "pc/tty.h"

namespace pc::terminal {
namespace {

// ---- The terminal's description.

// A terminfo string with its padding ("$<5>") removed; empty when the terminal has none.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

bool colour_turned_off() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && no_colour[0] != '\0';
}

// The locale's codeset where it is not UTF-8; null where it is.
std::unique_ptr<Codeset> non_utf8_codeset() {
  const std::string name = locale_codeset();
  if (is_utf8(name)) return nullptr;
  return std::make_unique<Codeset>(name);
}

// A parametrized terminfo string with its parameters put in.
std::string with_parameter(const std::string& format, int value) {
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), value);
  return s != nullptr ? s : "";
}

// Whether the terminal's capability `name`, given `value`, is the ECMA-48 sequence
// CSI `parameter` `final` that the screen writer sends for it.
bool is_csi(const char* name, int value, const std::string& parameter, char final) {
  return with_parameter(capability(name), value) == "\x1b[" + parameter + final;
}

// The colours the terminal sets with ANSI's SGR 30..37 and 40..47 (terminfo setaf, setab),
// and the bright ones with 90..97 where it has 16.
ColourDepth colour_depth() {
  const int colours = tigetnum("colors");
  const bool ansi = is_csi("setaf", 1, "31", 'm') && is_csi("setab", 1, "41", 'm');
  if (colour_turned_off() || colours < 8 || !ansi) return ColourDepth::none;
  return colours >= 16 && is_csi("setaf", 9, "91", 'm') ? ColourDepth::sixteen : ColourDepth::eight;
}

// The terminal's cursor hide or show; the DEC private mode alone (`mode`) where that is what
// it sends with other things (the Linux console's cursor size, xterm's blinking).
std::string cursor_visibility(const char* name, const std::string& mode) {
  const std::string sequence = capability(name);
  return sequence.find(mode) != std::string::npos ? mode : sequence;
}

// `codeset`: the locale's where it is not UTF-8, else null.
TerminalProfile profile_of_terminal(bool console, Codeset* codeset) {
  TerminalProfile profile;
  if (codeset != nullptr) {
    profile.glyphs =
        glyphs_for_codeset(*codeset, capability("acsc"), capability("smacs"), capability("rmacs"), capability("enacs"));
  }
  profile.colours = colour_depth();
  profile.erases_in_colour = tigetflag("bce") > 0;
  profile.shifts_cells = is_csi("ich", 2, "2", '@') && is_csi("dch", 2, "2", 'P');
  profile.erases_characters = is_csi("ech", 8, "8", 'X');
  profile.moves_to_column = is_csi("hpa", 4, "5", 'G');
  profile.moves_to_row = is_csi("vpa", 4, "5", 'd');
  profile.ends_underline_and_reverse = capability("rmul") == "\x1b[24m" && capability("rmso") == "\x1b[27m";
  profile.clear = capability("clear");
  if (profile.clear.empty()) profile.clear = capability("home") + capability("ed");
  profile.hide_cursor = cursor_visibility("civis", "\x1b[?25l");
  profile.show_cursor = cursor_visibility("cnorm", "\x1b[?25h");
  if (console) {
    profile.cursor_shapes = CursorShapes::linux_console;
  } else {
    profile.cursor_shapes = capability("Ss").empty() ? CursorShapes::none : CursorShapes::decscusr;
  }
  return profile;
}

struct NamedKey {
  const char* name;
  Keystroke key;
};

// The keys whose sequences terminfo names: the plain keys and the Ctrl-modified ones.
constexpr std::array kNamedKeys = {
    NamedKey{"kf1", {0, scan::kF1}},          NamedKey{"kf2", {0, scan::kF1 + 1}},
    NamedKey{"kf3", {0, scan::kF1 + 2}},      NamedKey{"kf4", {0, scan::kF1 + 3}},
    NamedKey{"kf5", {0, scan::kF1 + 4}},      NamedKey{"kf6", {0, scan::kF1 + 5}},
    NamedKey{"kf7", {0, scan::kF1 + 6}},      NamedKey{"kf8", {0, scan::kF1 + 7}},
    NamedKey{"kf9", {0, scan::kF1 + 8}},      NamedKey{"kf10", {0, scan::kF1 + 9}},
    NamedKey{"khome", {0, scan::kHome}},      NamedKey{"kcuu1", {0, scan::kUp}},
    NamedKey{"kpp", {0, scan::kPgUp}},        NamedKey{"kcub1", {0, scan::kLeft}},
    NamedKey{"kcuf1", {0, scan::kRight}},     NamedKey{"kend", {0, scan::kEnd}},
    NamedKey{"kcud1", {0, scan::kDown}},      NamedKey{"knp", {0, scan::kPgDn}},
    NamedKey{"kich1", {0, scan::kIns}},       NamedKey{"kdch1", {0, scan::kDel}},
    NamedKey{"kcbt", {0, scan::kTab}},        NamedKey{"kLFT5", {0, scan::kCtrlLeft}},
    NamedKey{"kRIT5", {0, scan::kCtrlRight}}, NamedKey{"kEND5", {0, scan::kCtrlEnd}},
    NamedKey{"kNXT5", {0, scan::kCtrlPgDn}},  NamedKey{"kHOM5", {0, scan::kCtrlHome}},
    NamedKey{"kPRV5", {0, scan::kCtrlPgUp}},
};

void learn_terminal_keys(KeyDecoder& decoder) {
  for (const NamedKey& k : kNamedKeys) decoder.add_sequence(capability(k.name), k.key);
}

// Bracketed paste as the terminal's description has it: the sequences that turn it on and
// off (BE, BD) and those the terminal then sends around pasted text (PS, PE). All empty
// where one of the four is missing: pastes are then typing, as on any terminal without it.
struct BracketedPaste {
  std::string on;
  std::string off;
  std::string start;
  std::string end;
};

BracketedPaste bracketed_paste() {
  BracketedPaste paste{capability("BE"), capability("BD"), capability("PS"), capability("PE")};
  if (paste.on.empty() || paste.off.empty() || paste.start.empty() || paste.end.empty()) return {};
  return paste;
}

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlZ = 26;

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- The backend.

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(TerminalProfile profile, KeyboardKind kind, bool console, std::unique_ptr<Codeset> codeset,
                  const BracketedPaste& paste)
      : enlarge_prefix_("\x1b[0m" + profile.clear + profile.hide_cursor),
        codeset_(std::move(codeset)),
        writer_(profile),
        decoder_(kind, escape_delay_from(std::getenv("ESCDELAY"))),
        console_(console),
        colour_(profile.colours != ColourDepth::none) {
    learn_terminal_keys(decoder_);
    decoder_.read_characters_in(codeset_.get());
    decoder_.set_paste_marks(paste.start, paste.end);
  }

  std::string reset_sequence() const { return writer_.reset_sequence(); }

  // Draws the frame, or the request to enlarge the terminal while the frame does not fit.
  // While the line is backed up (bytes of the last frame still on their way to the
  // terminal: a slow serial line), the frame is owed instead, and only the newest owed one
  // goes out once the line has drained, so that the screen catches up with the last key at
  // once instead of showing every frame in between.
  void show(const Frame& frame) override {
    notice_console_hold();
    if (!fits(frame)) {
      if (!notice_up_) files::write_all(tty::fd(), enlarge_prefix_ + enlarge_request(frame));
      notice_up_ = true;
      return;
    }
    if (notice_up_) writer_.forget();
    notice_up_ = false;
    frame_owed_ = line_backed_up();
    if (frame_owed_) return;
    const std::string bytes = writer_.render(frame);
    files::write_all(tty::fd(), bytes);
    note_sent(bytes.size());
  }

  void collect_keys(std::deque<Keystroke>& queue, int timeout_ms) override {
    const std::int64_t start = now_ms();
    while (true) {
      show_owed_frame();
      const std::int64_t now = now_ms();
      int wait = timeout_ms < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, start + timeout_ms - now));
      if (const std::optional<std::int64_t> deadline = decoder_.deadline()) {
        const int until = static_cast<int>(std::max<std::int64_t>(0, *deadline - now));
        wait = wait < 0 ? until : std::min(wait, until);
      }
      if (frame_owed_) wait = wait < 0 ? kDrainPollMs : std::min(wait, kDrainPollMs);
      std::array<pollfd, 2> fds = {pollfd{tty::fd(), POLLIN, 0}, pollfd{tty::wake_fd(), POLLIN, 0}};
      const int ready = ::poll(fds.data(), fds.size(), wait);
      std::vector<Keystroke> keys;
      if (ready > 0 && fds[0].revents != 0) read_input(keys);
      decoder_.expire(now_ms(), keys);
      // The keys are judged by the screen they were typed on, before a resize changes it.
      const bool queued = deliver(keys, queue);
      if (ready > 0 && fds[1].revents != 0) handle_wake();
      if (queued) return;
      if (timeout_ms >= 0 && now_ms() - start >= timeout_ms) return;
    }
  }

  bool scroll_lock() override {
    notice_console_hold();
    return scroll_lock_;
  }

  void toggle_scroll_lock() override { scroll_lock_ = !scroll_lock_; }

  // On the Linux console the Scroll Lock key holds the console's output, and a program that
  // writes then blocks until the key is pressed again. A hold is taken here as the press it
  // is: Scroll Lock changes, output goes on, and the light shows the new state.
  void notice_console_hold() {
    char flags = 0;
    if (!console_ || ioctl(tty::fd(), KDGKBLED, &flags) != 0 || (flags & LED_SCR) == 0) return;
    scroll_lock_ = !scroll_lock_;
    tcflow(tty::fd(), TCOON);  // also clears the hold's flag
    const auto lights = static_cast<unsigned long>((flags & (LED_NUM | LED_CAP)) | (scroll_lock_ ? LED_SCR : 0));
    ioctl(tty::fd(), KDSETLED, lights);
  }

  // Hands the keyboard lights back to the keyboard's own state.
  void release_lights() {
    if (console_) ioctl(tty::fd(), KDSETLED, 0xFFUL);
  }

  bool has_colour() override { return colour_; }

  void bell() override { files::write_all(tty::fd(), "\a"); }

  void interrupt() override { tty::signal_process_group(SIGINT); }

  void interrupt_key_acts_at_once(bool on) override {
    tty::set_interrupt_key(on);
  }

  void pause(int milliseconds) override {
    const std::int64_t end = now_ms() + milliseconds;
    for (std::int64_t now = now_ms(); now < end; now = now_ms()) {
      show_owed_frame();
      const int wait = static_cast<int>(frame_owed_ ? std::min<std::int64_t>(end - now, kDrainPollMs) : end - now);
      pollfd fd{tty::wake_fd(), POLLIN, 0};
      if (::poll(&fd, 1, wait) > 0) handle_wake();
    }
  }

  void pause_until_key(std::deque<Keystroke>& queue, int milliseconds) override { collect_keys(queue, milliseconds); }

  void standard_output(std::string_view text) override { held_output_.append(text); }

  // terminal::finish() destroys this backend; nothing here is touched after it.
  void finish() override { terminal::finish(); }

  const std::string& held_output() const { return held_output_; }

  // Looks at the terminal's size and draws all of it anew: the PC screen, or a request to
  // enlarge the terminal.
  void fit_to_size() {
    winsize size{};
    if (ioctl(tty::fd(), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      size.ws_col = kColumns;  // a terminal that does not say is taken to be large enough
      size.ws_row = kRows;
    }
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    writer_.show_rows(std::min(rows_, kRows));
    writer_.forget();
    notice_up_ = false;
    show(current_frame());
  }

 private:
  // How often an owed frame looks whether the line has drained.
  static constexpr int kDrainPollMs = 10;

  // Bytes already written are still on their way to the terminal: queued in the driver
  // (TIOCOUTQ, as a serial port reports it), or, on a line slower than 38400 baud, not yet
  // through at the line's speed (a pseudo-terminal reports no queue, and the link behind
  // it, a serial console server or a slow SSH hop, says its speed through the termios).
  bool line_backed_up() const {
    int queued = 0;
    if (ioctl(tty::fd(), TIOCOUTQ, &queued) == 0 && queued > 0) return true;
    return now_ms() < line_busy_until_ms_;
  }

  // Counts `bytes` sent into the time the line needs for them: ten bits a byte.
  void note_sent(std::size_t bytes) {
    if (line_baud_ <= 0 || bytes == 0) return;
    const std::int64_t start = std::max(now_ms(), line_busy_until_ms_);
    line_busy_until_ms_ = start + static_cast<std::int64_t>(bytes) * 10 * 1000 / line_baud_;
  }

  void show_owed_frame() {
    if (frame_owed_) show(current_frame());
  }

  // The PC's screen fits a terminal of 80 columns and 25 rows or more. One of 24 rows (the
  // size of most terminal windows) shows rows 1 to 24 as long as row 25 shows nothing,
  // which is so in the programs' normal use.
  bool fits(const Frame& frame) const {
    if (columns_ < kColumns || rows_ < kRows - 1) return false;
    return rows_ >= kRows || shows_nothing(frame, kRows - 1);
  }

  // True when every cell of the row is a blank on a black background (and, on a monochrome
  // screen, not underlined): the row looks like an empty line of the terminal.
  bool shows_nothing(const Frame& frame, int row) const {
    for (int column = 0; column < kColumns; ++column) {
      const std::uint16_t word = frame.cells[static_cast<std::size_t>(row * kColumns + column)];
      const std::uint8_t attribute = cell_attribute(word);
      const bool blank = cp437::glyph(cell_character(word)) == U' ';
      const bool black_background = (attribute & 0x70) == 0;
      const bool underlined = !colour_ && (attribute & 0x07) == 1;
      if (!blank || !black_background || underlined) return false;
    }
    return true;
  }

  // The request, cut to the terminal's width; it follows a reset, the clear and the cursor
  // hide. It names the smallest size that shows the frame: 80 x 24 while row 25 shows nothing
  // (as in the programs' normal use), else 80 x 25.
  std::string enlarge_request(const Frame& frame) const {
    const int rows_needed = shows_nothing(frame, kRows - 1) ? kRows - 1 : kRows;
    std::string text = "Please make the terminal at least " + std::to_string(kColumns) + " x " +
                       std::to_string(rows_needed) + " (it is " + std::to_string(columns_) + " x " +
                       std::to_string(rows_) + ").";
    text.resize(std::min(text.size(), static_cast<std::size_t>(columns_)));
    return text;
  }

  void handle_wake() {
    tty::drain_wakes();
    fit_to_size();
  }

  void read_input(std::vector<Keystroke>& keys) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(tty::fd(), buffer.data(), buffer.size());
    if (n > 0) {
      decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), now_ms(), keys);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      std::raise(SIGHUP);  // the terminal has gone away
    }
  }

  // Moves the decoded keys to the PC's queue. F12 goes in as the Scroll Lock key, in its
  // place among the others, where the terminal has no Scroll Lock of its own (on the Linux
  // console it is dropped). Ctrl+Z suspends the program, as the terminal's suspend key does
  // (a paste never gives it: the decoder drops a paste's control bytes). While the request to
  // enlarge the terminal hides the screen, every other key is dropped with the bell (a paste
  // with one bell), so that nothing is answered, typed or deleted unseen; only Ctrl+C goes
  // on, for the reader to take as the interrupt (or, in the editor, to ignore). The marks of
  // a paste always go on. True when anything was queued.
  bool deliver(const std::vector<Keystroke>& keys, std::deque<Keystroke>& queue) {
    bool any = false;
    for (const Keystroke& k : keys) {
      if (k == kPasteStart || k == kPasteEnd) {
        in_paste_ = k == kPasteStart;
        paste_refused_ = false;
      } else if (k.character == kCtrlZ) {
        if (tty::can_be_suspended()) tty::signal_process_group(SIGTSTP);
        continue;
      } else if (notice_up_ && k.character != kCtrlC) {
        if (!paste_refused_) bell();
        paste_refused_ = in_paste_;
        continue;
      } else if (k == kScrollLockKey && console_) {
        continue;
      }
      queue.push_back(k);
      any = true;
    }
    return any;
  }

  std::string enlarge_prefix_;        // what goes before the request to enlarge the terminal
  std::unique_ptr<Codeset> codeset_;  // the locale's, where it is not UTF-8
  ScreenWriter writer_;
  KeyDecoder decoder_;
  bool console_;
  bool colour_;
  bool scroll_lock_ = false;
  int columns_ = kColumns;
  int rows_ = kRows;
  bool notice_up_ = false;            // the request to enlarge the terminal is what it shows
  bool frame_owed_ = false;           // the newest frame waits for the line to drain
  int line_baud_ = tty::slow_line_baud();  // 0 for a line of 38400 baud or more
  std::int64_t line_busy_until_ms_ = 0;
  bool in_paste_ = false;       // between the marks of a paste
  bool paste_refused_ = false;  // the bell has rung for the paste under way
  std::string held_output_;
};

std::optional<TerminalBackend> backend;

void finish_at_exit() { finish(); }

}  // namespace

bool start(std::string& error, Refusal& refusal) {
  refusal = Refusal::other;
  if (!tty::open()) {
    error =
        "there is no terminal to run in (no controlling terminal, and neither standard input nor standard output "
        "is a terminal)";
    refusal = Refusal::no_terminal;
    return false;
  }
  int status = 0;
  const char* term = std::getenv("TERM");
  const std::string quoted = std::string("\"") + (term != nullptr ? term : "") + "\"";
  if (term == nullptr || term[0] == '\0') {
    error = "TERM is not set, so the terminal's type is not known";
    refusal = Refusal::no_cursor_addressing;
  } else if (setupterm(nullptr, tty::fd(), &status) != OK) {
    error = "the terminal type " + quoted + " is not known";
  } else if (!capability("cup").starts_with("\x1b[")) {
    error = "the terminal type " + quoted + " does not take the cursor and colour sequences of ANSI terminals";
    refusal = Refusal::no_cursor_addressing;
  }
  if (!error.empty() || !tty::open_wake_pipe()) {
    if (error.empty()) error = "cannot set up the terminal";
    tty::close();
    return false;
  }
  const bool console = tty::on_linux_console();
  const KeyboardKind kind =
      console || std::strncmp(term, "linux", 5) == 0 ? KeyboardKind::linux_console : KeyboardKind::xterm;
  std::unique_ptr<Codeset> codeset = non_utf8_codeset();
  TerminalProfile profile = profile_of_terminal(console, codeset.get());
  const std::string line_drawing_setup = profile.glyphs.line_drawing_setup;
  const BracketedPaste paste = bracketed_paste();
  backend.emplace(std::move(profile), kind, console, std::move(codeset), paste);
  // A terminal with a meta key (xterm) sends Alt+key as a character with the eighth bit set
  // while its meta mode is on (smm); with it off (rmm) it sends ESC + key. It is put back on
  // at the end, as such terminals start.
  const bool meta_key = tigetflag("km") > 0 && !capability("smm").empty() && !capability("rmm").empty();
  const std::string alt_sends_escape_on = meta_key ? capability("rmm") : "";
  const std::string alt_sends_escape_back = meta_key ? capability("smm") : "";
  // Without an alternate screen to leave, the PC's screen is cleared away at the end.
  const std::string leave_screen = capability("rmcup").empty() ? capability("clear") : capability("rmcup");
  // The keypad transmit mode makes the number pad's keys send sequences of their own, so
  // its Enter is told from Ctrl+J (tmux sends a line feed for it otherwise).
  tty::set_take_and_give_bytes(
      capability("smcup") + capability("smkx") + alt_sends_escape_on + line_drawing_setup + paste.on,
      backend->reset_sequence() + paste.off + alt_sends_escape_back + capability("rmkx") + leave_screen);

  tty::install_handlers();
  std::atexit(finish_at_exit);
  tty::take();
  install_backend(&*backend);
  backend->fit_to_size();
  return true;
}

void finish() {
  if (!backend) return;
  backend->release_lights();
  tty::give();
  tty::remove_handlers();
  install_backend(nullptr);
  const std::string output = backend->held_output();
  backend.reset();
  tty::close();
  files::write_all(STDOUT_FILENO, output);
}

}  // namespace pc::terminal
