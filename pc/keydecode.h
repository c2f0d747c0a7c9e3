// SPDX-License-Identifier: MIT
#pragma once
// Turns the bytes a terminal sends for keys into PC keystrokes (character code, scan code), as
// the keyboard BIOS of the PC would have handed them over. Pure: no terminal, no clock of its
// own; the caller says when bytes arrived, so tests can drive it with a fake clock.
//
// Understood: the sequences xterm, tmux and the Linux console send (CSI and SS3 forms, with
// the xterm modifier parameter for Shift, Alt and Ctrl), the number pad's keys as a terminal
// in keypad transmit mode sends them (SS3 p..y, SS3 M for its Enter, ...), Alt+key as
// ESC + key, control codes, printable ASCII with the scan codes of a US keyboard, and UTF-8
// (or the locale's codeset, see read_characters_in) of the characters code page 437 has (as that character's code, scan
// code 0; a typographic quote, dash, ellipsis or space as the plain characters of
// cp437::plain_form; any other character as kForeignCharacter). Keys the PC's original keyboard services do not deliver
// (F11, Ctrl+Up, Alt+arrows, ...), unknown sequences and mouse reports (the old CSI M form with its three bytes
// included) give nothing. F12 comes out as (0, scan::kF12) for the backend, which uses it as its Scroll Lock key.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "pc/scan_codes.h"

namespace pc {

class Codeset;

// How long an ESC waits for the rest of a sequence before it counts as the Esc key, unless
// the user says otherwise (ESCDELAY).
inline constexpr int kEscapeDelayMs = 40;

// How much longer than the escape delay the rest of a sequence is awaited once it has
// started (ESC and '[' or 'O'): a slow line or a busy terminal can part its bytes, and the
// start alone is no key anyone types on purpose.
inline constexpr int kSequenceGraceMs = 1000;

// How long a paste waits for its next byte before it ends by itself, its end mark not
// come: a terminal sends a paste in one burst, so a silence this long means the end mark
// was lost (a dropped connection, a start mark sent alone) and the keys after it are typed.
inline constexpr int kPasteSilenceMs = 500;

// The escape delay the ESCDELAY environment variable's value asks for: a whole number of
// milliseconds (digits only, within int's range). Unset (null) or anything else gives
// kEscapeDelayMs.
int escape_delay_from(const char* value);

// What the bytes at the start of the decoder's input make: how many of them a key takes
// (0: more must come first) and the keystroke, when they give one. A typographic character
// (a curved quote, a dash, an ellipsis) gives instead the plain characters it is typed as.
struct DecodedKey {
  DecodedKey() = default;
  DecodedKey(std::size_t used_bytes, std::optional<Keystroke> keystroke, std::string_view plain_text = {})
      : used(used_bytes), key(keystroke), plain(plain_text) {}

  std::size_t used = 0;
  std::optional<Keystroke> key;
  std::string_view plain;
};

// A key a terminal sends as ESC [ number ~, the xterm modifier parameter (";2" for Shift,
// ...) between the number and the '~'.
struct TildeKey {
  enum class Kind {
    edit,              // an editing key, by its scan code; Ctrl as the PC gives it
    function,          // function key Fn, with the modifiers held
    shifted_function,  // function key Fn with Shift, whatever is held
  };
  int number;
  Kind kind;
  int key;           // the editing key's scan code, or n of Fn
  const char* name;  // the key as the manuals write it: "Home", "F5", "Shift-F3"
};

// The numbers xterm and tmux send. F11 is no key of the PC's original keyboard services,
// so 23 gives nothing; 24, F12, is the backend's Scroll Lock key.
inline constexpr TildeKey kTildeKeys[] = {
    {1, TildeKey::Kind::edit, scan::kHome, "Home"},
    {2, TildeKey::Kind::edit, scan::kIns, "Ins"},
    {3, TildeKey::Kind::edit, scan::kDel, "Del"},
    {4, TildeKey::Kind::edit, scan::kEnd, "End"},
    {5, TildeKey::Kind::edit, scan::kPgUp, "PgUp"},
    {6, TildeKey::Kind::edit, scan::kPgDn, "PgDn"},
    {7, TildeKey::Kind::edit, scan::kHome, "Home"},
    {8, TildeKey::Kind::edit, scan::kEnd, "End"},
    {11, TildeKey::Kind::function, 1, "F1"},
    {12, TildeKey::Kind::function, 2, "F2"},
    {13, TildeKey::Kind::function, 3, "F3"},
    {14, TildeKey::Kind::function, 4, "F4"},
    {15, TildeKey::Kind::function, 5, "F5"},
    {17, TildeKey::Kind::function, 6, "F6"},
    {18, TildeKey::Kind::function, 7, "F7"},
    {19, TildeKey::Kind::function, 8, "F8"},
    {20, TildeKey::Kind::function, 9, "F9"},
    {21, TildeKey::Kind::function, 10, "F10"},
    {23, TildeKey::Kind::function, 11, "F11"},
    {24, TildeKey::Kind::function, 12, "F12"},
    {25, TildeKey::Kind::shifted_function, 3, "Shift-F3"},
    {26, TildeKey::Kind::shifted_function, 4, "Shift-F4"},
    {28, TildeKey::Kind::shifted_function, 5, "Shift-F5"},
    {29, TildeKey::Kind::shifted_function, 6, "Shift-F6"},
    {31, TildeKey::Kind::shifted_function, 7, "Shift-F7"},
    {32, TildeKey::Kind::shifted_function, 8, "Shift-F8"},
    {33, TildeKey::Kind::shifted_function, 9, "Shift-F9"},
    {34, TildeKey::Kind::shifted_function, 10, "Shift-F10"},
};

// Where the Linux console's numbers differ from those: its F1 to F5 come as ESC [ [ A to
// E, and 23 and 24 are Shift+F1 and Shift+F2.
inline constexpr TildeKey kLinuxConsoleTildeKeys[] = {
    {23, TildeKey::Kind::shifted_function, 1, "Shift-F1"},
    {24, TildeKey::Kind::shifted_function, 2, "Shift-F2"},
};

enum class KeyboardKind {
  xterm,          // xterm and tmux: CSI 23~ and 24~ are F11 and F12
  linux_console,  // the Linux console: F1..F5 as CSI [A..E, Shift+F1 and Shift+F2 as CSI 23~, 24~
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyboardKind kind = KeyboardKind::xterm, int escape_delay_ms = kEscapeDelayMs);

  // Teaches a sequence the terminal's description names for a key (taken from terminfo). It
  // is matched before the built-in forms. Sequences that do not start with ESC are ignored,
  // and so are sequences for kPasteStart and kPasteEnd, which mark the ends of a paste only
  // where set_paste_marks names them (else a paste could start that nothing ends).
  void add_sequence(std::string bytes, Keystroke key);

  // The sequences the terminal sends before and after pasted text (terminfo's PS and PE),
  // once the program has turned bracketed paste on. Between them every byte is text: the
  // printable characters as typed, a line end (CR, LF or CR LF) as Enter, a tab as Tab,
  // other control bytes and escape sequences dropped; kPasteStart and kPasteEnd mark the
  // two ends. Without them (the default) no paste is told from typing.
  void set_paste_marks(std::string start, std::string end);

  // Takes bytes that arrived at `now_ms` and appends the keystrokes they complete.
  void feed(std::string_view bytes, std::int64_t now_ms, std::vector<Keystroke>& keys);

  // Settles what has waited past its deadline: a lone ESC becomes the Esc key (27, 1), an
  // unfinished sequence is dropped. A lone ESC waits the escape delay; a started sequence,
  // kSequenceGraceMs more. A paste that no byte has reached for kPasteSilenceMs ends as
  // its end mark would end it (kPasteEnd), what came of it being the paste.
  void expire(std::int64_t now_ms, std::vector<Keystroke>& keys);

  // When expire() has work to do; nullopt while nothing is pending and no paste is open.
  std::optional<std::int64_t> deadline() const;

  // Characters above 127 are read in `codeset` (the locale's, when it is not UTF-8) instead
  // of as UTF-8; null goes back to UTF-8. Not owned.
  void read_characters_in(Codeset* codeset) { codeset_ = codeset; }

 private:
  std::optional<std::int64_t> pending_deadline() const;
  void end_silent_paste(std::vector<Keystroke>& keys);
  void decode(bool settle, std::vector<Keystroke>& keys);
  DecodedKey decode_one(std::string_view s, bool settle) const;
  DecodedKey decode_pasted(std::string_view s, bool settle) const;
  DecodedKey decode_escape(std::string_view s, bool settle) const;
  DecodedKey decode_csi(std::string_view s, bool settle) const;
  DecodedKey decode_ss3(std::string_view s, bool settle) const;
  std::optional<Keystroke> tilde_key(int number, int modifiers) const;

  KeyboardKind kind_;
  int escape_delay_ms_;
  std::vector<std::pair<std::string, Keystroke>> learned_;
  std::string paste_start_;
  std::string paste_end_;
  bool pasting_ = false;          // between the paste's two marks
  bool after_pasted_cr_ = false;  // the last pasted byte was a CR, whose LF is not a second line end
  std::string pending_;
  std::int64_t last_arrival_ms_ = 0;
  Codeset* codeset_ = nullptr;
};

}  // namespace pc
