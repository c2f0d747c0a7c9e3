// SPDX-License-Identifier: MIT
// The record program's screens: the menu, the record browser and the entry screen, over the
// verse file (TALVO.TXT or the file given to verses::use_file).

#include "records/records.h"
#include "records/palette.h"
#include "records/texts.h"
#include "records/records_internal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "files/files.h"
#include "help/thelp.h"
#include "pc/pc.h"
#include "pc/scan_codes.h"
#include "practice/session.h"
#include "verses/verses.h"
#include "window/twindow.h"

namespace {

using verses::TALVO;

using records::BrowserKey;
using records::BrowserMove;
using records::Session;
namespace palette = records::palette;
namespace texts = records::texts;

constexpr int kTextSize = sizeof TALVO::text;
constexpr int kVerseSize = sizeof TALVO::verse;
constexpr unsigned char kBar = 178;  // the shaded block of the menu's underline and answer bar

// --------------------------------------------------------------------------------------
// The banner and the ways out.

void advertise() {
  console::textcolor(palette::kBannerInk);
  console::textbackground(palette::kBannerPaper);
  console::clrscr();
  for (const char* line : texts::kBannerLines) console::cprintf("\r\n%s", line);
  console::cprintf("\r\n");
  console::sleep_or_key(2);
}

[[noreturn]] void cannot_open_verse_file() {
  advertise();
  console::printf("Can't open file %s\n", verses::file_name().c_str());
  console::exit(1);
}

void close_verse_file() {
  Session& rs = records::session();
  if (rs.fptr == nullptr) return;
  std::fclose(rs.fptr);
  rs.fptr = nullptr;
}

// The lines of `text` at most `width` characters long, broken at blanks; a word longer than
// a line is broken where the line ends.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (rest.size() > width) {
    std::size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
  }
  lines.push_back(rest);
  return lines;
}

// Writes `count` shaded blocks at the cursor.
void write_bar(int count) {
  for (int i = 0; i < count; ++i) console::cprintf("%c", kBar);
}

// A window for a record: five lines of 60 characters in bright cyan on blue, framed with
// single sides and a double top and bottom.
WINDOW* open_record_window(const char* title) {
  WINDOW* w = establish_record_window();
  set_border(w, 3);
  set_title(w, title);
  set_colors(w, ALL, palette::kRecordWindow);
  set_colors(w, ACCENT, palette::kRecordWindowAccent);
  display_window(w);
  return w;
}

void close_record_window() {
  Session& rs = records::session();
  if (rs.wnd == nullptr) return;
  delete_window(rs.wnd);
  rs.wnd = nullptr;
}

// --------------------------------------------------------------------------------------
// The main menu.

void draw_menu() {
  console::textbackground(palette::kMenuFrame);
  console::window(10, 4, 70, 20);
  console::clrscr();
  console::textbackground(palette::kMenuPaper);
  console::window(11, 5, 69, 19);
  console::clrscr();
  console::window(1, 1, 80, 25);
  console::textcolor(palette::kMenuInk);
  console::gotoxy(27, 6);
  console::cprintf("%s", texts::kWelcome);
  console::gotoxy(27, 7);
  write_bar(24);
  console::gotoxy(25, 11);
  console::cprintf("%s", texts::kOptions);
  console::gotoxy(29, 13);
  console::cprintf("%s", texts::kMenuEdit);
  console::gotoxy(29, 14);
  console::cprintf("%s", texts::kMenuAdd);
  console::gotoxy(29, 15);
  console::cprintf("%s", texts::kMenuQuit);
  console::gotoxy(25, 17);
  console::cprintf("%s", texts::kMenuChoice);
  console::textbackground(palette::kScreenPaper);
}

// Waits for A or E and returns it; Q ends the program. Other keys are ignored.
char menu_choice() {
  char category_chk = 'F';
  char choice = 0;
  while (category_chk == 'F') {
    const int c = console::toupper(console::getch());
    if (c == 'Q') records::quit();
    if (c == 'A' || c == 'E') {
      choice = static_cast<char>(c);
      category_chk = 'T';
    }
  }
  return choice;
}

// --------------------------------------------------------------------------------------
// The record browser.

// A key of the browser, read whole: a character upper-cased, or console::kScanKey + the scan
// code of a key without one.
int read_browser_key() { return console::toupper(console::getkey()); }

// The line under the browser's keys where its prompts and notes stand, and the cursor's
// place after the keys. A note longer than the line goes on in the rows under it, as far
// as the screen's end.
constexpr int kBrowserLineRow = 18;
constexpr int kBrowserLineWidth = 62;
constexpr int kBrowserLastRow = 25;
constexpr int kBrowserCursorColumn = 45;
constexpr int kBrowserCursorRow = 16;

void clear_browser_line() {
  Session& rs = records::session();
  for (int row = kBrowserLineRow; row < kBrowserLineRow + rs.note_rows; ++row) {
    console::gotoxy(10, row);
    console::cprintf("%*s", kBrowserLineWidth, "");
  }
  rs.note_shown = false;
  rs.note_rows = 1;
}

// A note on the browser's line in light red, until the next key; broken into lines of the
// line's width, so that a long file name or reason never runs off the screen's side.
void browser_note(const std::string& note) {
  Session& rs = records::session();
  clear_browser_line();
  console::textcolor(palette::kNoteInk);
  const std::vector<std::string> lines = wrapped(note, kBrowserLineWidth);
  rs.note_rows = std::min(static_cast<int>(lines.size()), kBrowserLastRow - kBrowserLineRow + 1);
  for (int k = 0; k < rs.note_rows; ++k) {
    console::gotoxy(10, kBrowserLineRow + k);
    console::cprintf("%s", lines[static_cast<std::size_t>(k)].c_str());
  }
  console::gotoxy(kBrowserCursorColumn, kBrowserCursorRow);
  rs.note_shown = true;
}

// A line typed on the browser's line after `prompt`, at most `length` characters; the line
// is cleared again.
std::string ask_on_browser_line(const char* prompt, int length) {
  clear_browser_line();
  console::textcolor(palette::kTextInk);
  console::gotoxy(10, kBrowserLineRow);
  console::cprintf("%s", prompt);
  std::vector<char> typed(static_cast<std::size_t>(length) + 1);
  console::gets(typed.data(), length + 1);
  clear_browser_line();
  console::gotoxy(kBrowserCursorColumn, kBrowserCursorRow);
  return typed.data();
}

// Opens the verse file for the browser: for update, else, when the user may not write it,
// for reading alone. False when there is no verse file; a file that cannot be read at all
// (a device, one without read permission) ends the program.
bool open_for_browsing() {
  Session& rs = records::session();
  rs.read_only = false;
  rs.fptr = verses::open_file("r+b");
  if (rs.fptr != nullptr) return true;
  if (errno == ENOENT) return false;
  rs.fptr = verses::open_file("rb");
  if (rs.fptr == nullptr) cannot_open_verse_file();
  rs.read_only = true;
  return true;
}

// Whether the browser has a record to show: the verse file is open and holds a whole record.
// Otherwise no file is left open.
bool browser_has_records() {
  if (!open_for_browsing()) return false;
  if (verses::record_count(records::session().fptr) > 0) return true;
  close_verse_file();
  return false;
}

int get_rec() {
  Session& rs = records::session();
  if (rs.fptr == nullptr) return 0;
  return verses::read_record(rs.fptr, rs.n, rs.talvorine) ? 1 : 0;
}

void show_answer() {
  console::textcolor(palette::kAnswerInk);
  console::gotoxy(10, 13);
  console::cprintf("Answer: %s                          ", verses::shown_answer(records::session().talvorine).c_str());
}

void show_rec() {
  Session& rs = records::session();
  console::textcolor(palette::kTextInk);
  console::textbackground(palette::kScreenPaper);
  console::clrscr();
  console::gotoxy(10, 4);
  console::cprintf("RECORD #: %i", rs.n);
  rs.wnd = open_record_window(texts::kBrowserTitle);
  text_display(rs.wnd, &rs.talvorine.text[0][0], kTextSize);
  show_answer();
  console::textcolor(palette::kTextInk);
  console::gotoxy(10, 15);
  console::cprintf("---------------------------------");
  console::gotoxy(10, 17);
  console::cprintf("%s", texts::kBrowserKeys[0]);
  console::gotoxy(10, 16);
  console::cprintf("%s", texts::kBrowserKeys[1]);
}

void refresh_rec() {
  Session& rs = records::session();
  console::textcolor(palette::kTextInk);
  console::gotoxy(10, 4);
  // Blanks after the number erase every digit of a longer one shown before (a jump from
  // the last record to the first).
  console::cprintf("RECORD #: %-11i", rs.n);
  text_display(rs.wnd, &rs.talvorine.text[0][0], kTextSize);
  show_answer();
  console::gotoxy(kBrowserCursorColumn, kBrowserCursorRow);
}

// Shows record k; false, with nothing changed, when the file has no record k.
bool show_record(long k) {
  Session& rs = records::session();
  if (rs.fptr == nullptr || k < 0 || k > std::numeric_limits<int>::max() ||
      !verses::read_record(rs.fptr, k, rs.talvorine))
    return false;
  rs.n = static_cast<int>(k);
  refresh_rec();
  return true;
}

// G: the record whose number is typed; the bell when there is none of that number.
void go_to_typed_number() {
  const std::string typed = ask_on_browser_line(texts::kGoToPrompt, 10);
  if (typed.empty()) return;
  long k = -1;
  const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), k);
  if (error != std::errc() || end != typed.data() + typed.size() || !show_record(k)) pc::bell();
}

// F: the next record that holds the typed text, in a verse line or the answer, in either
// case; Enter alone looks for the last text again. Past the end the search goes round to
// record 0 and says so; the bell when no record holds the text.
void find_typed_text() {
  Session& rs = records::session();
  std::string typed = ask_on_browser_line(texts::kFindPrompt, 60);
  if (typed.empty()) typed = rs.last_find;
  if (typed.empty()) return;
  rs.last_find = typed;
  const verses::Found found = verses::find_record(rs.fptr, rs.n, typed);
  if (found.k < 0 || !show_record(found.k)) {
    pc::bell();
    return;
  }
  if (found.went_round) browser_note(texts::kWentRound);
}

// "Can't write TALVO.TXT: " and why.
std::string cannot_write(const std::string& reason) { return "Can't write " + verses::file_name() + ": " + reason; }

std::string cannot_write_read_only() { return cannot_write("it may only be read"); }

// D: deletes the record on show after Y to the question, and shows the record that took its
// place (the one before it when it was the last). False when no record is left to show.
bool delete_on_show() {
  Session& rs = records::session();
  if (rs.read_only) {
    browser_note(cannot_write_read_only());
    return true;
  }
  clear_browser_line();
  console::textcolor(palette::kNoteInk);
  console::gotoxy(10, kBrowserLineRow);
  console::cprintf("%s", texts::kDeletePrompt);
  const int answer = read_browser_key();
  clear_browser_line();
  console::gotoxy(kBrowserCursorColumn, kBrowserCursorRow);
  if (answer != 'Y') return true;
  // The answer is on the screen before the delete, which may take a while on a long file.
  pc::present();
  verses::SaveFailure why;
  const verses::Deleted deleted = verses::delete_record(rs.fptr, rs.n, rs.talvorine, &why);
  if (deleted == verses::Deleted::failed) {
    browser_note(cannot_write(why.reason()));
    return true;
  }
  // The verse file is a new one now, written by this session or by another: open it anew.
  close_verse_file();
  if (!browser_has_records()) return false;
  const long left = verses::record_count(rs.fptr);
  if (!show_record(rs.n < left ? rs.n : left - 1)) return false;
  browser_note(deleted == verses::Deleted::deleted ? texts::kDeleted : texts::kNotDeleted);
  return true;
}

// The browser's key `key` as read_browser_key gives it, or null for a key that does nothing.
const BrowserKey* browser_key(int key) {
  const std::span<const BrowserKey> keys = records::browser_keys();
  const auto found = std::find_if(keys.begin(), keys.end(), [key](const BrowserKey& k) { return k.key == key; });
  return found == keys.end() ? nullptr : &*found;
}

// Pages through the verse file, which holds a record (browser_has_records), from record 0.
// Returns 'Y' when the user chose to edit the record on show (the file stays open for its
// rewrite), 'N' when the user went back.
char browse() {
  Session& rs = records::session();
  rs.n = 0;
  get_rec();
  show_rec();
  char contin = 'N';
  int response = 'b';
  while (response != 'Q') {
    response = read_browser_key();
    if (rs.note_shown) {
      clear_browser_line();
      console::gotoxy(kBrowserCursorColumn, kBrowserCursorRow);
    }
    const BrowserKey* key = browser_key(response);
    if (key == nullptr) continue;
    switch (key->move) {
      case BrowserMove::next: show_record(rs.n + 1L); break;
      case BrowserMove::previous:
        if (rs.n > 0) show_record(rs.n - 1L);
        break;
      case BrowserMove::first: show_record(0); break;
      case BrowserMove::last: show_record(verses::record_count(rs.fptr) - 1); break;
      case BrowserMove::go_to: go_to_typed_number(); break;
      case BrowserMove::find: find_typed_text(); break;
      case BrowserMove::remove:
        if (!delete_on_show()) response = 'Q';
        break;
      case BrowserMove::edit:
        contin = 'Y';
        rs.started_from = rs.talvorine;
        response = 'Q';
        break;
      case BrowserMove::back: contin = 'N'; break;
    }
  }
  close_record_window();
  return contin;
}

// --------------------------------------------------------------------------------------
// The entry screen.

void draw_entry_header(char choice) {
  console::textbackground(palette::kScreenPaper);
  console::clrscr();
  console::gotoxy(10, 4);
  console::textcolor(palette::kEntryHeadingInk);
  if (choice == 'A') {
    console::cprintf("%s", texts::kNewRecord);
  } else {
    console::cprintf("RECORD #: %i ", records::session().n);
  }
  console::textcolor(palette::kTextInk);
  console::cprintf("%s", texts::kEscapeToFinish);
  console::textcolor(palette::kEntryLabelInk);
  console::gotoxy(10, 8);
  console::cprintf("%s", texts::kEnterText);
}

// Reads the answer on its bar: at most 19 characters. In add mode the line starts empty; in
// edit mode it starts with the record's answer as the browser shows it (a character the
// console would act on shown as a blank), kept with Enter or edited.
void read_answer(char choice) {
  Session& rs = records::session();
  console::textcolor(palette::kAnswerInk);
  console::gotoxy(10, 12);
  console::cprintf("%s", texts::kEnterToAccept);
  console::gotoxy(10, 13);
  console::cprintf("             |--------------------|");
  console::gotoxy(10, 14);
  console::cprintf("%s", texts::kEnterAnswer);
  write_bar(kVerseSize);
  console::gotoxy(24, 14);
  if (choice == 'A') {
    console::gets(rs.talvorine.verse, kVerseSize);
    return;
  }
  const std::string shown = verses::shown_answer(rs.talvorine);
  std::memcpy(rs.talvorine.verse, shown.data(), shown.size());
  rs.talvorine.verse[shown.size()] = '\0';
  console::edit_line(rs.talvorine.verse, kVerseSize);
}

// Asks whether to save; true on Y.
bool save_wanted(char choice) {
  console::gotoxy(10, 16);
  console::textcolor(choice == 'A' ? palette::kAddedSaveInk : palette::kEditedSaveInk);
  console::cprintf("%s", texts::kSavePrompt);
  const char save = static_cast<char>(console::toupper(console::getche()));
  return save == 'Y';
}

// Lines about the save, in light red under the save prompt, each broken into lines that
// end before the screen's side, acknowledged with a key read whole, so that the scan code of
// a key without a character does not answer the Back question.
void show_save_note(const std::vector<std::string>& notes) {
  constexpr int kNoteWidth = 71;  // from column 10 to the screen's last
  console::textcolor(palette::kNoteInk);
  int row = 17;
  for (const std::string& note : notes) {
    for (const std::string& line : wrapped(note, kNoteWidth)) {
      console::gotoxy(10, row++);
      console::cprintf("%s", line.c_str());
    }
  }
  console::getkey();
}

// The file that keeps the verses whose saves failed: a verse file of the user's own in the
// state folder ($XDG_STATE_HOME/talvorine, else ~/.local/state/talvorine), or none when
// neither names a place.
std::string rescue_path() {
  const std::string dir = practice::default_dir(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  return dir.empty() ? std::string() : dir + "/rescued-verses.TXT";
}

// Keeps the verse typed when its save failed, and says where: appended to the verse file as a
// new record when `to_verse_file` and the file takes it, else appended to the rescue file.
std::string keep_typed_verse(bool to_verse_file) {
  Session& rs = records::session();
  if (to_verse_file && verses::append_record(rs.talvorine) != verses::Appended::failed)
    return "Yours is added at the end of " + verses::file_name() + " instead";
  const std::string path = rescue_path();
  if (path.empty()) return "It could not be kept: neither XDG_STATE_HOME nor HOME names a folder for it";
  files::WriteFailure made;
  std::string reason;
  if (!files::make_directories(path.substr(0, path.rfind('/')), &made)) {
    reason = made.link_refused() ? made.message() : files::error_text(made.error);
  } else {
    verses::SaveFailure why;
    if (verses::append_record_to(path, rs.talvorine, &why) != verses::Appended::failed)
      return "Your verse is kept in " + path;
    reason = why.reason();
  }
  return "Your verse could not be kept in " + path + ": " + reason;
}

// Writes the record: appended in add mode, over record n in edit mode. A failed write
// leaves the file as it was, and the user is told why; the verse typed is kept all the same,
// and the user told where (keep_typed_verse). An append that had to put a broken end of the
// file aside says where it went.
void save_record(char choice) {
  Session& rs = records::session();
  // The answer to the prompt is on the screen before the save, which may wait a moment for
  // another session's write to end.
  pc::present();
  verses::SaveFailure why;
  if (choice == 'A') {
    const verses::Appended appended = verses::append_record(rs.talvorine, &why);
    if (appended == verses::Appended::whole) return;
    if (appended == verses::Appended::piece_kept) {
      show_save_note({"Saved. The broken end of the file is kept in " + verses::partial_path()});
      return;
    }
    show_save_note({cannot_write(why.reason()), keep_typed_verse(false)});
    return;
  }
  const verses::Rewritten rewritten = verses::rewrite_record(rs.fptr, rs.n, rs.talvorine, rs.started_from, &why);
  close_verse_file();
  if (rewritten == verses::Rewritten::in_place) return;
  if (rewritten == verses::Rewritten::appended) {
    show_save_note({"Record " + std::to_string(rs.n) + " was changed meanwhile: yours is added at the end"});
    return;
  }
  // Another program wrote a new verse file in place of the one edited: the verse goes to its
  // end. A file that cannot be written, was removed or is held locked takes no append either.
  const bool replaced = why.kind == verses::SaveFailure::Kind::replaced;
  show_save_note({rs.read_only ? cannot_write_read_only() : cannot_write(why.reason()), keep_typed_verse(replaced)});
}

void enter_record(char choice) {
  Session& rs = records::session();
  draw_entry_header(choice);
  rs.wnd = open_record_window(texts::kEntryTitle);
  text_editor(rs.wnd, &rs.talvorine.text[0][0], kTextSize);
  read_answer(choice);
  if (save_wanted(choice)) save_record(choice);
  close_record_window();
}

// --------------------------------------------------------------------------------------
// The menu cycle.

// Asks whether to go back to the menu; true on Y.
bool back_to_menu() {
  console::textcolor(palette::kTextInk);
  console::textbackground(palette::kScreenPaper);
  console::clrscr();
  console::gotoxy(20, 10);
  console::cprintf("\n%s", texts::kBackPrompt);
  const char done = static_cast<char>(console::toupper(console::getch()));
  close_verse_file();
  return done == 'Y';
}

// A line on the menu's panel under its choices, in its colours.
void show_menu_notice(const char* notice) {
  console::textbackground(palette::kMenuPaper);
  console::textcolor(palette::kMenuInk);
  console::gotoxy(25, 19);
  console::cprintf("%s", notice);
  console::textbackground(palette::kScreenPaper);
  console::gotoxy(33, 17);
}

}  // namespace

namespace records {

Session& session() {
  static Session the_session;
  return the_session;
}

bool menu_cycle() {
  set_help("notepad ", 0, 0);
  std::memset(records::session().talvorine.text, ' ', kTextSize);
  draw_menu();
  char choice = menu_choice();
  // With no record to show, E stays at the menu and says how to make the first one.
  while (choice == 'E' && !browser_has_records()) {
    show_menu_notice(texts::kNoRecordsYet);
    choice = menu_choice();
  }
  console::textbackground(palette::kScreenPaper);
  const char contin = choice == 'E' ? browse() : 'Y';
  if (contin != 'N') enter_record(choice);
  return back_to_menu();
}

void quit() {
  advertise();
  console::textcolor(palette::kLeavingInk);
  console::exit(0);
}

std::span<const BrowserKey> browser_keys() {
  using console::kScanKey;
  static constexpr BrowserKey kKeys[] = {
      {'N', BrowserMove::next, "N"},
      {kScanKey + pc::scan::kPgDn, BrowserMove::next, "PgDn"},
      {kScanKey + pc::scan::kDown, BrowserMove::next, "Down"},
      {kScanKey + pc::scan::kRight, BrowserMove::next, "Right"},
      {'P', BrowserMove::previous, "P"},
      {kScanKey + pc::scan::kPgUp, BrowserMove::previous, "PgUp"},
      {kScanKey + pc::scan::kUp, BrowserMove::previous, "Up"},
      {kScanKey + pc::scan::kLeft, BrowserMove::previous, "Left"},
      {kScanKey + pc::scan::kHome, BrowserMove::first, "Home"},
      {kScanKey + pc::scan::kEnd, BrowserMove::last, "End"},
      {'G', BrowserMove::go_to, "G"},
      {'F', BrowserMove::find, "F"},
      {'D', BrowserMove::remove, "D"},
      {'E', BrowserMove::edit, "E"},
      {'Q', BrowserMove::back, "Q"},
  };
  return kKeys;
}

}  // namespace records
