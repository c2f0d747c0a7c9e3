// SPDX-License-Identifier: MIT
#include "pc/scripted.h"

#include <deque>
#include <utility>

#include "pc/backend.h"
#include "pc/scan_codes.h"

namespace pc::scripted {
namespace {

// Whether the terminal backend can queue `k` inside a paste: the key decoder gives a paste's
// printable characters, its line ends as Enter and its tabs as Tab, and nothing else.
bool pasted_key(const Keystroke& k) {
  if (k == kForeignCharacter || k == kPasteStart || k == kPasteEnd) return true;
  return k.character == 9 || k.character == 13 || (k.character >= 32 && k.character != 127);
}

class ScriptedBackend final : public Backend {
 public:
  void show(const Frame&) override { ++shown; }

  // The script's keys go to the queue as they were pushed, all at once, as one read of the
  // terminal would queue them. A key of the source comes by itself, the user's next key
  // after a wait: when it is one that no paste holds while a paste is open, the paste's end
  // mark was lost, and the paste ends before it as the silence ends it on a terminal.
  void collect_keys(std::deque<Keystroke>& queue, int timeout_ms) override {
    if (!script.empty()) {
      for (const Keystroke& k : script) note_marks(k);
      queue.insert(queue.end(), script.begin(), script.end());
      script.clear();
      return;
    }
    if (timeout_ms == 0) return;
    if (source) {
      if (std::optional<Keystroke> k = source()) {
        if (in_paste && !pasted_key(*k)) {
          queue.push_back(kPasteEnd);
          in_paste = false;
        }
        note_marks(*k);
        queue.push_back(*k);
        return;
      }
    }
    throw OutOfKeys();
  }

  bool scroll_lock() override { return scroll_lock_on; }
  void toggle_scroll_lock() override { scroll_lock_on = !scroll_lock_on; }
  bool has_colour() override { return colour; }
  void bell() override { ++bell_count; }
  void interrupt() override { ++interrupt_count; }
  void interrupt_key_acts_at_once(bool) override {}
  void pause(int milliseconds) override { paused_ms += milliseconds; }
  // The script's keys, typed already, end the pause before it begins; the key source's,
  // the user's next keys, come after it.
  void pause_until_key(std::deque<Keystroke>& queue, int milliseconds) override {
    if (script.empty()) {
      paused_ms += milliseconds;
      return;
    }
    collect_keys(queue, 0);
  }
  void standard_output(std::string_view text) override { output.append(text); }
  void finish() override {}

  std::deque<Keystroke> script;
  std::function<std::optional<Keystroke>()> source;
  bool scroll_lock_on = false;
  bool colour = true;
  bool in_paste = false;  // a paste's start has been queued, its end not yet
  long long bell_count = 0;
  long long interrupt_count = 0;
  long long paused_ms = 0;
  long long shown = 0;
  std::string output;

 private:
  void note_marks(const Keystroke& k) {
    if (k == kPasteStart || k == kPasteEnd) in_paste = k == kPasteStart;
  }
};

// The one scripted device, with the script and the counts of what the program asked of it.
ScriptedBackend& backend() {
  static ScriptedBackend the_backend;
  return the_backend;
}

}  // namespace

void install() {
  backend() = ScriptedBackend{};
  install_backend(&backend());
  reset();
}

void push_key(std::uint8_t character, std::uint8_t scan) { backend().script.push_back(Keystroke{character, scan}); }

void push_extended(std::uint8_t scan) { push_key(0, scan); }

void push_text(std::string_view text) {
  // A newline stays byte 10 here, whereas push_paste turns it into Enter (13). The cast keeps
  // bytes from 128 up in range where char is signed.
  for (const char c : text) push_key(static_cast<std::uint8_t>(c), 0);
}

void push_paste(std::string_view text) {
  backend().script.push_back(kPasteStart);
  for (const char c : text) {
    if (c == '\n') {
      backend().script.push_back(Keystroke{13, scan::kEnter});
    } else if (c == '\t') {
      backend().script.push_back(Keystroke{9, scan::kTab});
    } else {
      push_key(static_cast<std::uint8_t>(c), 0);
    }
  }
  backend().script.push_back(kPasteEnd);
}

void set_key_source(std::function<std::optional<Keystroke>()> source) { backend().source = std::move(source); }

void set_scroll_lock(bool on) { backend().scroll_lock_on = on; }
void set_colour(bool colour) { backend().colour = colour; }

long long bells() { return backend().bell_count; }
long long interrupts() { return backend().interrupt_count; }
long long pauses_ms() { return backend().paused_ms; }
long long presents() { return backend().shown; }
std::string standard_output() { return backend().output; }

Frame frame() { return current_frame(); }

std::uint8_t char_at(int column, int row) { return cell_character(pc::cell(column, row)); }
std::uint8_t attr_at(int column, int row) { return cell_attribute(pc::cell(column, row)); }

std::string text_at(int column, int row, int count) {
  std::string s;
  // A count of zero or less gives an empty string.
  for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(char_at(column + i, row)));
  return s;
}

std::string row_text(int row) { return text_at(0, row, kColumns); }

}  // namespace pc::scripted
