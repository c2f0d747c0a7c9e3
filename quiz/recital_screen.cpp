// SPDX-License-Identifier: MIT
#include "quiz/recital_screen.h"

#include <cstring>
#include <functional>

#include "console/console.h"
#include "editor/editor.h"
#include "help/thelp.h"
#include "quiz/palette.h"
#include "quiz/quiz.h"

namespace quiz::screen {
namespace {

// The text typed: the editor's buffer, a verse's five lines of 60. The editor keeps
// pointers into it between its calls, so it lives as long as the program.
char typed[verses::kVerseLines * verses::kLineLength];

// The verse window's colours, which the recital window takes once typed: dark grey on light
// grey, black on light grey for the accent.
void in_verse_colours(WINDOW* wnd) {
  set_colors(wnd, ALL, palette::kVerseWindow);
  set_colors(wnd, ACCENT, palette::kVerseWindowAccent);
}

// `lines` in the window's interior in its normal colour, then each of `words` in the colour
// that `colour` gives it. Nothing past the interior's five lines of 60 is drawn.
void paint(WINDOW* wnd, const std::vector<std::string>& lines, const std::vector<recite::Word>& words,
           const std::function<int(std::size_t)>& colour) {
  const auto shown = [&](int x, int y) {
    const auto line = static_cast<std::size_t>(y);
    const auto column = static_cast<std::size_t>(x);
    const char c = line < lines.size() && column < lines[line].size() ? lines[line][column] : ' ';
    return static_cast<unsigned char>(c);
  };
  for (int y = 0; y < verses::kVerseLines; ++y)
    for (int x = 0; x < verses::kLineLength; ++x) displ(wnd, x + 1, y + 1, shown(x, y), wnd->wcolor[NORMAL]);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const recite::Word& word = words[i];
    for (int x = word.column; x < word.column + word.length && x < verses::kLineLength; ++x)
      if (word.line < verses::kVerseLines) displ(wnd, x + 1, word.line + 1, shown(x, word.line), colour(i));
  }
}

int colour_of(recite::Mark mark) {
  switch (mark) {
    case recite::Mark::right: return palette::kRightMark;
    case recite::Mark::missing: return palette::kMissingMark;
    default: return palette::kWrongMark;
  }
}

// Each mark's name in its colour, a blank before and after it, a blank between them.
void show_legend(int column, int row) {
  constexpr int kColours[3] = {palette::kRightMark, palette::kWrongMark, palette::kMissingMark};
  console::gotoxy(column, row);
  for (int k = 0; k < 3; ++k) {
    console::textbackground(kColours[k] >> 4);
    console::textcolor(kColours[k] & 0x0F);
    console::cprintf(" %s ", kMarkNames[k]);
    console::textbackground(palette::kPanelPaper);
    if (k < 2) console::cprintf(" ");
  }
}

}  // namespace

WINDOW* establish_recital_window(const char* title) {
  WINDOW* wnd = establish_window(9, 12, verses::kVerseLines + 2, verses::kLineLength + 2);
  set_border(wnd, 3);
  set_title(wnd, title);
  return wnd;
}

// In the record program's entry colours: bright cyan on blue, black on light grey marked.
std::vector<std::string> type_recital(WINDOW* recital_window) {
  set_colors(recital_window, ALL, palette::kRecitalWindow);
  set_colors(recital_window, ACCENT, palette::kVerseWindowAccent);
  std::memset(typed, ' ', sizeof typed);
  display_window(recital_window);
  set_help("recite  ", 0, 0);
  text_editor(recital_window, typed, sizeof typed);
  std::vector<std::string> lines;
  for (int k = 0; k < verses::kVerseLines; ++k) lines.push_back(line_text(typed + k * verses::kLineLength));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void show_marks(WINDOW* verse_window, WINDOW* recital_window, const recite::Recital& recital) {
  in_verse_colours(recital_window);
  paint(verse_window, recital.verse, recital.verse_words,
        [&](std::size_t i) { return colour_of(recital.verse_mark(i)); });
  paint(recital_window, recital.typed, recital.typed_words,
        [&](std::size_t i) { return colour_of(recital.typed_mark(i)); });
  display_window(recital_window);
}

void show_verdict(const recite::Recital& recital, int share_row) {
  show_legend(10, 20);
  console::textcolor(palette::kFeedbackInk);
  console::gotoxy(10, share_row);
  console::cprintf("%s", recite::share_text(recital.tally).c_str());
}

void show_judged_recital(WINDOW* verse_window, WINDOW* recital_window, const Feedback& feedback) {
  console::window(10, 20, 70, 23);
  console::textbackground(palette::kPanelPaper);
  console::clrscr();
  console::window(1, 1, 80, 25);
  set_title(recital_window, kRecitedTitle);
  show_marks(verse_window, recital_window, *feedback.recital);
  show_verdict(*feedback.recital, 22);
  console::gotoxy(40, 20);
  console::cprintf("%s", feedback.said);
  if (!feedback.comes_back.empty()) {
    console::gotoxy(40, 21);
    console::cprintf("%s", feedback.comes_back.c_str());
  }
  console::gotoxy(40, 24);
  console::cprintf("%s", running_count(feedback.score, feedback.answered).c_str());
}

}  // namespace quiz::screen
