// SPDX-License-Identifier: MIT
#pragma once
// The text console: a current text window (1-based screen cells, initially the whole
// screen), a cursor inside it (the PC's hardware cursor) and a current attribute, drawn on
// the same video memory as the window library, plus the few run-time services the
// programs' main modules call.

#include <ctime>

namespace console {

void window(int left, int top, int right, int bottom);  // empty or off-screen: ignored
void clrscr();
void textcolor(int c);       // foreground 0-15, + 128 for blink; keeps the background
void textbackground(int c);  // background 0-7; keeps the rest
void highvideo();            // adds 8 to the foreground
void gotoxy(int x, int y);   // in the text window; outside it: ignored
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int getch();   // no echo; a key without a character gives 0, then its scan code
int getche();  // as getch, echoing a character at the cursor (the 0 and scan code: no echo)
// A key read whole, for the screens that act on single keys: its character (1 to 255), or
// kScanKey + its scan code for a key without one, whose 0 and scan code getch gives one
// after the other. Not the window layer's key codes (get_char), where a key without a
// character is its scan code + 128 and 256 and above are typed characters.
inline constexpr int kScanKey = 256;
int getkey();
// Reads one line at the cursor with echo and Backspace editing, ending at Enter, into a
// field of `size` bytes: at most size - 1 characters, NUL-terminated, without the line end.
// Characters beyond the field are refused with the bell. A paste fills the field up to its
// first line end, which it does not take for Enter, or up to the field's end: the rest of
// the paste is dropped with the bell, and the line waits for the user's own Enter.
char* gets(char* buffer, int size);
// As gets, but Esc ends the line as well, the characters typed staying in the buffer: false
// when Esc ended it.
bool gets_or_escape(char* buffer, int size);
// As gets, but the line starts with the text the buffer holds (up to its NUL, at most
// size - 1 characters; none that the console acts on, such as a line end or the bell),
// written at the cursor with the cursor after it, to be kept with Enter or edited with the
// line's keys. The bytes after the line's NUL stay as they were.
char* edit_line(char* buffer, int size);
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows the screen and waits `seconds` seconds, or less: a key ends the wait at once, and
// the keys typed ahead and meanwhile are dropped (the programs' exit banner).
void sleep_or_key(int seconds);
int toupper(int c);  // a-z to A-Z, others unchanged
[[noreturn]] void exit(int status);
std::time_t time(std::time_t* t);

}  // namespace console
