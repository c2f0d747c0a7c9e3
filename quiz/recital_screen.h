// SPDX-License-Identifier: MIT
#pragma once
// The screen quiz's recital: the window a verse is typed in, under the verse window, with
// the record program's editor and its F1 help; and the marks of the recital, each word of
// the verse and of the recital coloured by its mark, with their legend.

#include <string>
#include <vector>

#include "quiz/flow.h"
#include "quiz/recite.h"
#include "window/twindow.h"

namespace quiz::screen {

// The recital window: five lines of 60 in a frame like the verse window's, right under it,
// hidden until shown. `title` stays the caller's.
WINDOW* establish_recital_window(const char* title);

// Types a recital in the recital window, shown in the record program's entry colours, with
// the editor's keys and its F1 help, until Esc or F2: the lines typed, without their
// trailing blanks, up to the last that is not empty.
std::vector<std::string> type_recital(WINDOW* recital_window);

// The verse in the verse window and the recital in the recital window (both in the verse
// window's colours), each word in the colour of its mark: a verse word right, wrong or
// missing; a typed word right, or wrong when it was typed for another word or added.
void show_marks(WINDOW* verse_window, WINDOW* recital_window, const recite::Recital& recital);

// A recital judged, on the panel under its windows: the legend of the marks' colours on the
// console's row 20 and the share of words right on `share_row`, in light green on red.
void show_verdict(const recite::Recital& recital, int share_row);

// The feedback to a recital on the question screen: the panel under the windows cleared,
// the recital window titled kRecitedTitle, the marks in both windows, the verdict, the
// praise or the consolation, with practice when the verse comes back, and the running count.
void show_judged_recital(WINDOW* verse_window, WINDOW* recital_window, const Feedback& feedback);

}  // namespace quiz::screen
