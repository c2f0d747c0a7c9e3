// SPDX-License-Identifier: MIT
// The window library under a stream of operations on the scripted PC: windows made at any
// place and size, coloured, framed, titled, shown, hidden, moved in the stack and on the
// screen, written to, scrolled, selected in and deleted, with a null handle (the top-most
// window) now and then. Checked after every operation: no cell outside the shown windows
// differs from the screen before the first window; and at the end, deleting every window
// gives that screen back exactly.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "pc/pc.h"
#include "pc/scripted.h"
#include "window/twindow.h"

namespace {

// Titles live as long as the windows that show them: the library keeps the pointer.
const char* const kTitles[] = {"", " Verse ", "%s%n%d",
                               "A title much longer than any window could ever show on a screen of 80 columns, really"};

const int kSelectionKeys[] = {key::UP, key::DOWN, key::ENTER, key::ESC, key::LEFT, key::RIGHT, 'a', 'B', '1'};

using Screen = std::array<std::uint16_t, pc::kCells>;

FUZZ_NOT_COVERED Screen screen() {
  Screen cells;
  for (int i = 0; i < pc::kCells; ++i)
    cells[static_cast<std::size_t>(i)] = pc::cell(i % pc::kColumns, i / pc::kColumns);
  return cells;
}

// Every cell outside the shown windows is as it was on the first screen.
FUZZ_NOT_COVERED void check_uncovered_cells(const Screen& first) {
  bool covered[pc::kCells] = {};
  for (const WINDOW* w = twindow::stack().listhead; w != nullptr; w = w->_nx) {
    if (w->_wv != 1) continue;
    const int top = w->_wy < 0 ? 0 : w->_wy;
    const int bottom = w->_wy + w->_wh > pc::kRows ? pc::kRows : w->_wy + w->_wh;
    const int left = w->_wx < 0 ? 0 : w->_wx;
    const int right = w->_wx + w->_ww > pc::kColumns ? pc::kColumns : w->_wx + w->_ww;
    for (int row = top; row < bottom; ++row)
      for (int column = left; column < right; ++column) covered[row * pc::kColumns + column] = true;
  }
  const std::uint16_t* was = first.data();
  for (int i = 0; i < pc::kCells; ++i) FUZZ_CHECK(covered[i] || pc::cell(i % pc::kColumns, i / pc::kColumns) == was[i]);
}

void push_key_code(int code) {
  const pc::Keystroke k = key::keystroke_of(code);
  pc::scripted::push_key(k.character, k.scan);
}

void remove_handle(std::vector<WINDOW*>& live, WINDOW* wnd) {
  if (wnd == nullptr) wnd = twindow::stack().listtail;
  live.erase(std::remove(live.begin(), live.end(), wnd), live.end());
}

void run_operation(FuzzedDataProvider& in, std::vector<WINDOW*>& live) {
  const int op = in.ConsumeIntegralInRange(0, 22);
  if (op == 0) {
    WINDOW* w = establish_window(in.ConsumeIntegralInRange(-10, 100), in.ConsumeIntegralInRange(-10, 40),
                                 in.ConsumeIntegralInRange(-5, 40), in.ConsumeIntegralInRange(-5, 100));
    if (w != nullptr) live.push_back(w);
    return;
  }
  // A listed window, or now and then the null handle: the top-most window.
  WINDOW* w = nullptr;
  if (!live.empty() && in.ConsumeIntegralInRange(0, 7) != 0)
    w = live[in.ConsumeIntegralInRange<std::size_t>(0, live.size() - 1)];
  switch (op) {
    case 1: set_border(w, in.ConsumeIntegralInRange(-1, 5)); break;
    case 2:
      set_colors(w, in.ConsumeIntegralInRange(-1, 5), in.ConsumeIntegralInRange(0, 15),
                 in.ConsumeIntegralInRange(0, 15), in.ConsumeIntegralInRange(0, 8));
      break;
    case 3: set_intensity(w, in.ConsumeIntegralInRange(0, 8)); break;
    case 4: set_title(w, kTitles[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTitles) - 1)]); break;
    case 5: display_window(w); break;
    case 6: hide_window(w); break;
    case 7:
      if (w == nullptr && twindow::stack().listtail == nullptr) break;
      remove_handle(live, w);
      delete_window(w);
      break;
    case 8: clear_window(w); break;
    case 9: redraw(w); break;
    case 10: wframe(w); break;
    case 11: dtitle(w); break;
    case 12: twindow::wprintf(w, "%s", in.ConsumeRandomLengthString(120).c_str()); break;
    case 13: wputchar(w, in.ConsumeIntegralInRange(0, 255)); break;
    case 14: wcursor(w, in.ConsumeIntegralInRange(-3, 90), in.ConsumeIntegralInRange(-3, 30)); break;
    case 15: scroll(w, in.ConsumeBool() ? key::UP : key::DOWN); break;
    case 16:
      repos_wnd(w, in.ConsumeIntegralInRange(-100, 100), in.ConsumeIntegralInRange(-100, 100),
                in.ConsumeIntegralInRange(-1, 2));
      break;
    case 17:
      for (int keys = in.ConsumeIntegralInRange(0, 4); keys > 0; --keys)
        push_key_code(kSelectionKeys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSelectionKeys) - 1)]);
      push_key_code(key::ESC);
      get_selection(w, in.ConsumeIntegralInRange(-2, 30), "aB1");
      break;
    case 18: acline(w, in.ConsumeIntegralInRange(0, 255)); break;
    case 19:
      error_message(in.ConsumeRandomLengthString(100).c_str());
      if (twindow::stack().ewnd != nullptr) live.push_back(twindow::stack().ewnd);
      break;
    case 20:
      if (twindow::stack().ewnd != nullptr) remove_handle(live, twindow::stack().ewnd);
      clear_message();
      break;
    case 21:
      displ(w, in.ConsumeIntegralInRange(-3, 100), in.ConsumeIntegralInRange(-3, 40), in.ConsumeIntegralInRange(0, 255),
            in.ConsumeIntegralInRange(0, 255));
      break;
    default: dget(w, in.ConsumeIntegralInRange(-3, 100), in.ConsumeIntegralInRange(-3, 40)); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  pc::scripted::install();
  pc::scripted::set_colour(in.ConsumeBool());
  for (int i = 0; i < pc::kCells; ++i)
    pc::set_cell(i % pc::kColumns, i / pc::kColumns, static_cast<std::uint16_t>(i * 40503));
  const Screen first = screen();

  std::vector<WINDOW*> live;
  for (int ops = 0; ops < 64 && in.remaining_bytes() > 0; ++ops) {
    run_operation(in, live);
    check_uncovered_cells(first);
  }
  twindow::stack().ewnd = nullptr;
  close_all();
  FUZZ_CHECK(screen() == first);
  return 0;
}
