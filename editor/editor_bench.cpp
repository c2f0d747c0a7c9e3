// SPDX-License-Identifier: MIT
// What typing in the editor costs on the terminal: the bytes the terminal backend would send
// after each key, counted by feeding every frame of the scripted PC to the screen writer.
// The editor redraws the whole row for every typed character; the writer should send about
// one cell for it. A word wrap moves a word down and redraws the view.

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "pc/codeset.h"
#include "pc/screen_writer.h"
#include "pc/scripted.h"
#include "verses/verses.h"
#include "window/twindow.h"

namespace {

const pc::TerminalProfile kSixteen{pc::ColourDepth::sixteen, pc::CursorShapes::decscusr};

// The same terminal without the insert and delete of characters: every changed cell drawn.
pc::TerminalProfile redrawing_profile() {
  pc::TerminalProfile profile = kSixteen;
  profile.shifts_cells = false;
  return profile;
}

// A terminal whose locale is ASCII (LANG=C), with xterm's line-drawing set.
pc::TerminalProfile ascii_profile() {
  pc::Codeset ascii("ANSI_X3.4-1968");
  pc::TerminalProfile profile = kSixteen;
  profile.glyphs =
      pc::glyphs_for_codeset(ascii, "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", "");
  return profile;
}

const pc::TerminalProfile kRedrawing = redrawing_profile();
const pc::TerminalProfile kAscii = ascii_profile();

std::vector<int> typed(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

// The key `first`, then `s` typed.
std::vector<int> key_then_typed(int first, const std::string& s) {
  std::vector<int> keys = {first};
  const std::vector<int> text = typed(s);
  keys.insert(keys.end(), text.begin(), text.end());
  return keys;
}

// Runs the record program's editor (the record window, a buffer of a record's text holding
// `first_line`) on the keys and returns the bytes sent after each of them.
std::vector<std::size_t> bytes_per_key(const pc::TerminalProfile& profile, const std::string& first_line,
                                       const std::vector<int>& keys) {
  pc::scripted::install();
  WINDOW* w = establish_record_window();
  set_border(w, 3);
  set_colors(w, ALL, 1, 3, 8);
  set_colors(w, ACCENT, 7, 0, 0);
  display_window(w);
  char text[sizeof(verses::TALVO::text)];
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, first_line.data(), first_line.size());

  pc::ScreenWriter writer(profile);
  std::vector<std::size_t> sent;
  std::size_t next = 0;
  bool first = true;
  pc::scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
    const std::size_t bytes = writer.render(pc::scripted::frame()).size();
    if (!first) sent.push_back(bytes);
    first = false;
    if (next > keys.size()) return std::nullopt;
    return key::keystroke_of(next < keys.size() ? keys[next++] : (++next, key::ESC));
  });
  text_editor(w, text, sizeof text);
  pc::scripted::set_key_source(nullptr);
  delete_window(w);
  return sent;
}

double mean(const std::vector<std::size_t>& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]);
  return sum / static_cast<double>(to - from);
}

// Characters typed over blanks in overwrite mode: each redraws its row.
void BM_BytesPerTypedCharacter(benchmark::State& state, const pc::TerminalProfile& profile) {
  const std::vector<int> keys = typed("Upon the hill the morning light");
  double bytes = 0;
  for (auto _ : state) bytes = mean(bytes_per_key(profile, "", keys), 0, keys.size());
  state.counters["bytes_per_char"] = bytes;
}
BENCHMARK_CAPTURE(BM_BytesPerTypedCharacter, utf8, kSixteen);
BENCHMARK_CAPTURE(BM_BytesPerTypedCharacter, ascii_line_drawing, kAscii);

// Characters inserted at the start of a line of text: the rest of the row moves right.
void BM_BytesPerInsertedCharacter(benchmark::State& state, const pc::TerminalProfile& profile) {
  const std::vector<int> keys = key_then_typed(key::INS, "Once ");
  double bytes = 0;
  for (auto _ : state) bytes = mean(bytes_per_key(profile, "upon the hill the morning light", keys), 1, keys.size());
  state.counters["bytes_per_char"] = bytes;
}
BENCHMARK_CAPTURE(BM_BytesPerInsertedCharacter, utf8, kSixteen);
BENCHMARK_CAPTURE(BM_BytesPerInsertedCharacter, utf8_redrawing_the_row, kRedrawing);
BENCHMARK_CAPTURE(BM_BytesPerInsertedCharacter, ascii_line_drawing, kAscii);

// Del at the start of a line of text: the rest of the row moves left.
void BM_BytesPerDeletedCharacter(benchmark::State& state, const pc::TerminalProfile& profile) {
  const std::vector<int> keys(5, key::DEL);
  double bytes = 0;
  for (auto _ : state)
    bytes = mean(bytes_per_key(profile, "Once upon the hill the morning light", keys), 0, keys.size());
  state.counters["bytes_per_char"] = bytes;
}
BENCHMARK_CAPTURE(BM_BytesPerDeletedCharacter, utf8, kSixteen);
BENCHMARK_CAPTURE(BM_BytesPerDeletedCharacter, utf8_redrawing_the_row, kRedrawing);

// The character that fills the margin column: its word goes down to the next line.
void BM_BytesPerWordWrap(benchmark::State& state, const pc::TerminalProfile& profile) {
  const std::vector<int> keys = key_then_typed(key::END, "pings");
  double bytes = 0;
  for (auto _ : state) {
    bytes = static_cast<double>(
        bytes_per_key(profile, "Upon the hill the morning light lies golden on the slee", keys).back());
  }
  state.counters["bytes_per_wrap"] = bytes;
}
BENCHMARK_CAPTURE(BM_BytesPerWordWrap, utf8, kSixteen);
BENCHMARK_CAPTURE(BM_BytesPerWordWrap, ascii_line_drawing, kAscii);

}  // namespace
