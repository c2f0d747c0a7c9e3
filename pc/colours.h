// SPDX-License-Identifier: MIT
#pragma once
// The sixteen colours of the PC's text mode by name. A cell's attribute holds the foreground
// in its low four bits, the background (one of the first eight) in the next three and
// blinking in the top bit; a bright colour is its dark one with kBright added.

namespace pc::colour {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGray = 7;
inline constexpr int kDarkGray = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

inline constexpr int kBright = 8;    // the intensity bit of a foreground
inline constexpr int kBlink = 0x80;  // a foreground that blinks

// The attribute of `foreground` on `background`.
constexpr int attribute(int foreground, int background) { return background << 4 | foreground; }

// A window's colours as set_colors takes them: paper (the background), ink (the
// foreground) and intensity (0 or kBright).
struct WindowColours {
  int paper;
  int ink;
  int intensity;
};

}  // namespace pc::colour
