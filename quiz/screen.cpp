// SPDX-License-Identifier: MIT
#include "quiz/screen.h"

#include <algorithm>

#include "console/console.h"
#include "pc/scan_codes.h"
#include "quiz/palette.h"

namespace quiz::screen {
namespace {

constexpr int kBlock = 178;  // the dark shaded block of the progress bar
// The most blocks the bar has: with "0[" before it and "]100" after it, it then ends well
// inside the 46 columns of the progress window. A longer test shares the blocks out.
constexpr int kBarMost = 36;

}  // namespace

// The whole screen red, the blinking heading, then the window the progress goes into.
void Progress::started() {
  console::textbackground(palette::kPanelPaper);
  console::textcolor(palette::kProgressHeadingInk);
  console::highvideo();
  console::clrscr();
  console::gotoxy(25, 12);
  console::cprintf("%s", kGeneratingHeading);
  console::textcolor(palette::kProgressInk);
  console::highvideo();
  console::window(25, 13, 70, 25);
  console::clrscr();
}

// The counts and the bar, whose block for question `count` is drawn before it is built: one
// block per question up to kBarMost questions, the same bar of kBarMost blocks beyond.
void Progress::building(int records, int count, int q_limit) {
  const int bar = std::min(q_limit, kBarMost);
  console::gotoxy(2, 2);
  console::cprintf("%s", records_count_line(records).c_str());
  console::gotoxy(2, 4);
  console::cprintf("%s", working_on_line(count).c_str());
  console::gotoxy(4, 6);
  console::cprintf("0[");
  console::gotoxy(bar + 6, 6);
  console::cprintf("]100");
  console::gotoxy(count * bar / q_limit + 6, 6);
  console::cprintf("%c", kBlock);
}

ReviewMove review_move(int key) {
  for (const ReviewKey& review_key : review_keys())
    if (review_key.key == key) return review_key.move;
  return ReviewMove::none;
}

std::span<const ReviewKey> review_keys() {
  using console::kScanKey;
  static constexpr ReviewKey kKeys[] = {
      {' ', ReviewMove::next, "Space"},
      {'\r', ReviewMove::next, "Enter"},
      {'n', ReviewMove::next, "N"},
      {'N', ReviewMove::next, "N"},
      {kScanKey + pc::scan::kPgDn, ReviewMove::next, "PgDn"},
      {kScanKey + pc::scan::kRight, ReviewMove::next, "Right"},
      {kScanKey + pc::scan::kDown, ReviewMove::next, "Down"},
      {'\b', ReviewMove::back, "Backspace"},
      {'b', ReviewMove::back, "B"},
      {'B', ReviewMove::back, "B"},
      {'p', ReviewMove::back, "P"},
      {'P', ReviewMove::back, "P"},
      {kScanKey + pc::scan::kPgUp, ReviewMove::back, "PgUp"},
      {kScanKey + pc::scan::kLeft, ReviewMove::back, "Left"},
      {kScanKey + pc::scan::kUp, ReviewMove::back, "Up"},
      {pc::kEscKey.character, ReviewMove::end, "Esc"},
      {'q', ReviewMove::end, "Q"},
      {'Q', ReviewMove::end, "Q"},
  };
  return kKeys;
}

}  // namespace quiz::screen
