// SPDX-License-Identifier: MIT
#pragma once
// The screen quiz's colours, each by what it colours: the one place to change one. "Paper"
// is a background, "ink" a foreground.

#include "pc/colours.h"

namespace quiz::palette {

namespace colour = pc::colour;

// The banner every way out of the quiz shows.
inline constexpr int kBannerInk = colour::kGreen;
inline constexpr int kBannerPaper = colour::kBlack;

// The screen around the red panel, and the heading over it.
inline constexpr int kScreenPaper = colour::kBlack;
inline constexpr int kHeadingInk = colour::kLightGreen;
// Under the heading, with practice: what it asks today.
inline constexpr int kPracticeLineInk = colour::kLightGray;

// The red panel the question's windows stand on, its text (the question's number, the
// prompt under the choices, the review's keys), and the feedback to an answer on it.
inline constexpr int kPanelPaper = colour::kRed;
inline constexpr int kPanelInk = colour::kBlack;
inline constexpr int kFeedbackInk = colour::kLightGreen;

// The light grey box of the four answers or the answer typed, its text, and its prompts
// and hints.
inline constexpr int kBoxPaper = colour::kLightGray;
inline constexpr int kBoxInk = colour::kBlack;
inline constexpr int kBoxHintInk = colour::kRed;

// The progress screen while the test is built: its blinking heading and its counts, each
// made bright (console::highvideo) where it is drawn.
inline constexpr int kProgressHeadingInk = colour::kBlink + colour::kBrown;
inline constexpr int kProgressInk = colour::kBrown;

// The statistics: the blinking heading, the lines on the panel, and the grade's message
// on the black, made bright where it is drawn.
inline constexpr int kStatisticsHeadingInk = colour::kBlink + colour::kGreen;
inline constexpr int kStatisticsInk = colour::kLightGray;
inline constexpr int kGradeInk = colour::kBrown;
inline constexpr int kGradePaper = colour::kBlack;

// A recital's marks, as attributes: black on green, bright white on red, bright blue on
// black. On a monochrome screen they show as reverse video, bold, and bold underlined.
inline constexpr int kRightMark = colour::attribute(colour::kBlack, colour::kGreen);
inline constexpr int kWrongMark = colour::attribute(colour::kWhite, colour::kRed);
inline constexpr int kMissingMark = colour::attribute(colour::kLightBlue, colour::kBlack);

using WindowColours = colour::WindowColours;

// The verse window and the choices window: black on light grey, the frame and title
// bright; their accent not.
inline constexpr WindowColours kVerseWindow = {colour::kLightGray, colour::kBlack, colour::kBright};
inline constexpr WindowColours kVerseWindowAccent = {colour::kLightGray, colour::kBlack, 0};
// The recital's window while a verse is typed: the record program's entry colours, cyan on
// blue, bright; the accent as the verse window's.
inline constexpr WindowColours kRecitalWindow = {colour::kBlue, colour::kCyan, colour::kBright};

}  // namespace quiz::palette
