// SPDX-License-Identifier: MIT
#pragma once
// The scan codes of the PC keyboard, as the keyboard BIOS hands them over with each
// keystroke: the one table of them. Keys of a row have consecutive codes, so a row is named
// by its first key; the keys without a character (function keys, cursor keys, and the
// Shift, Ctrl and Alt forms the BIOS gives codes of their own) are named one by one.

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace pc::scan {

// The rows of the main keyboard, left to right.
inline constexpr std::uint8_t kEsc = 1;
inline constexpr std::uint8_t kTopRow = 2;  // 1 2 3 4 5 6 7 8 9 0 - =   (2..13)
inline constexpr std::uint8_t kBackspace = 14;
inline constexpr std::uint8_t kTab = 15;
inline constexpr std::uint8_t kUpperRow = 16;  // q w e r t y u i o p [ ]   (16..27)
inline constexpr std::uint8_t kEnter = 28;
inline constexpr std::uint8_t kHomeRow = 30;   // a s d f g h j k l ; ' `   (30..41)
inline constexpr std::uint8_t kLowerRow = 43;  // \ z x c v b n m , . /     (43..53)
inline constexpr std::uint8_t kPadStar = 55;
inline constexpr std::uint8_t kSpace = 57;

// F1..F10 are kF1..kF1 + 9, and likewise with Shift, Ctrl and Alt.
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlF1 = 94;
inline constexpr std::uint8_t kAltF1 = 104;
// The backend's Scroll Lock key.
inline constexpr std::uint8_t kF12 = 134;

// The cursor and editing keys, which are also the number pad's.
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kPadMinus = 74;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kPad5 = 76;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kPadPlus = 78;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;

// Ctrl with cursor keys.
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPgUp = 132;

// Alt with the top row: Alt+1..Alt+= are kAltTopRow..kAltTopRow + 11. Alt with a letter
// gives the letter's own scan code and no character.
inline constexpr std::uint8_t kAltTopRow = 120;

// Not keys: the marks the terminal puts around pasted text, which the PC takes for itself
// (see pc::read_key) and never hands to a program.
inline constexpr std::uint8_t kPasteStart = 240;
inline constexpr std::uint8_t kPasteEnd = 241;

namespace detail {
// The scan code of each printable ASCII character, from ' ' on.
inline constexpr std::array<std::uint8_t, 95> kPrintable = [] {
  std::array<std::uint8_t, 95> t{};
  const auto row = [&t](const char* keys, const char* shifted, std::uint8_t first) {
    for (int i = 0; keys[i] != '\0'; ++i) {
      t[static_cast<std::size_t>(keys[i] - ' ')] = static_cast<std::uint8_t>(first + i);
      t[static_cast<std::size_t>(shifted[i] - ' ')] = static_cast<std::uint8_t>(first + i);
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", kTopRow);
  row("qwertyuiop[]", "QWERTYUIOP{}", kUpperRow);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", kHomeRow);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", kLowerRow);
  t[0] = kSpace;
  return t;
}();
}  // namespace detail

// The scan code of the key that types the printable ASCII character `c` (' '..'~') on a US
// keyboard, a shifted character sharing its key's code; 0 for any other byte.
constexpr std::uint8_t of_character(char c) {
  return c >= ' ' && c <= '~' ? detail::kPrintable[static_cast<std::size_t>(c - ' ')] : 0;
}

}  // namespace pc::scan

namespace pc {

// The Esc key.
inline constexpr Keystroke kEscKey{27, scan::kEsc};

// The backend's Scroll Lock key: F12 on terminals that do not report Scroll Lock. It waits
// in the keyboard queue among the other keys and toggles Scroll Lock when its turn comes.
inline constexpr Keystroke kScrollLockKey{0, scan::kF12};

// The start and end of pasted text in the keyboard queue.
inline constexpr Keystroke kPasteStart{0, scan::kPasteStart};
inline constexpr Keystroke kPasteEnd{0, scan::kPasteEnd};

}  // namespace pc
