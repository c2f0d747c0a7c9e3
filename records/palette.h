// SPDX-License-Identifier: MIT
#pragma once
// The record program's colours, each by what it colours: the one place to change one.
// "Paper" is a background, "ink" a foreground.

#include "pc/colours.h"

namespace records::palette {

namespace colour = pc::colour;

// The banner every way out of the program shows, and the colour the terminal is left in.
inline constexpr int kBannerInk = colour::kGreen;
inline constexpr int kBannerPaper = colour::kBlack;
inline constexpr int kLeavingInk = colour::kLightGray;

// The screen behind the menu, the browser and the entry screen.
inline constexpr int kScreenPaper = colour::kBlack;

// The menu: a red frame round a blue panel, its text and the notice under its choices.
inline constexpr int kMenuFrame = colour::kRed;
inline constexpr int kMenuPaper = colour::kBlue;
inline constexpr int kMenuInk = colour::kLightGreen;

// The browser and the entry screen: their lines, the answer's, the notes the browser line
// and a save give, and the prompts.
inline constexpr int kTextInk = colour::kLightGreen;
inline constexpr int kAnswerInk = colour::kLightRed;
inline constexpr int kNoteInk = colour::kLightRed;
// The entry screen's blinking heading ("NEW RECORD ", "RECORD #: n") and its labels ("Enter text: ").
inline constexpr int kEntryHeadingInk = colour::kBlink + colour::kLightGreen;
inline constexpr int kEntryLabelInk = colour::kLightCyan;
// "Save data? (Y/N)": for a record added, and for one edited.
inline constexpr int kAddedSaveInk = colour::kLightRed;
inline constexpr int kEditedSaveInk = colour::kLightGreen;

using WindowColours = colour::WindowColours;

// The record window: cyan on blue, bright; black on light grey marked.
inline constexpr WindowColours kRecordWindow = {colour::kBlue, colour::kCyan, colour::kBright};
inline constexpr WindowColours kRecordWindowAccent = {colour::kLightGray, colour::kBlack, 0};

}  // namespace records::palette
