// SPDX-License-Identifier: MIT
#include "quiz/screen.h"

#include <algorithm>

#include "console/console.h"
#include "pc/scan_codes.h"

namespace quiz::screen {
namespace {

constexpr int kBlock = 178;  // the dark shaded block of the progress bar
// The most blocks the bar has: with "0[" before it and "]100" after it, it then ends well
// inside the 46 columns of the progress window. A longer test shares the blocks out.
constexpr int kBarMost = 36;

}  // namespace

// The whole screen red, the blinking heading, then the window the progress goes into.
void Progress::started() {
  console::textbackground(4);
  console::textcolor(0x86);
  console::highvideo();
  console::clrscr();
  console::gotoxy(25, 12);
  console::cprintf("      GENERATING TEST  ");
  console::textcolor(6);
  console::highvideo();
  console::window(25, 13, 70, 25);
  console::clrscr();
}

// The counts and the bar, whose block for question `count` is drawn before it is built: one
// block per question up to kBarMost questions, the same bar of kBarMost blocks beyond.
void Progress::building(int records, int count, int q_limit) {
  const int bar = std::min(q_limit, kBarMost);
  console::gotoxy(2, 2);
  console::cprintf("   There are %i records", records);
  console::gotoxy(2, 4);
  console::cprintf("   Now working on # %i", count);
  console::gotoxy(4, 6);
  console::cprintf("0[");
  console::gotoxy(bar + 6, 6);
  console::cprintf("]100");
  console::gotoxy(count * bar / q_limit + 6, 6);
  console::cprintf("%c", kBlock);
}

ReviewMove review_move(int key) {
  using console::kScanKey;
  switch (key) {
    case ' ':
    case '\r':
    case 'n':
    case 'N':
    case kScanKey + pc::scan::kPgDn:
    case kScanKey + pc::scan::kRight:
    case kScanKey + pc::scan::kDown: return ReviewMove::next;
    case '\b':
    case 'b':
    case 'B':
    case 'p':
    case 'P':
    case kScanKey + pc::scan::kPgUp:
    case kScanKey + pc::scan::kLeft:
    case kScanKey + pc::scan::kUp: return ReviewMove::back;
    case pc::kEscKey.character:
    case 'q':
    case 'Q': return ReviewMove::end;
    default: return ReviewMove::none;
  }
}

}  // namespace quiz::screen
