// SPDX-License-Identifier: MIT
// The key decoder against the bytes xterm, tmux and the Linux console send, read back as the
// keystrokes the PC's keyboard would hand over (how get_char turns them into key codes is
// window/'s to test).

#include "pc/keydecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pc/codeset.h"
#include "pc/scan_codes.h"

namespace {

using pc::KeyboardKind;
using pc::KeyDecoder;
using pc::Keystroke;

// Everything the bytes decode to when they arrive at once and nothing follows.
std::vector<Keystroke> decode(const std::string& bytes, KeyboardKind kind = KeyboardKind::xterm) {
  // A lone ESC is due after kEscapeDelayMs (40), so the expire at 1000 settles it as the Esc key.
  // A started sequence such as ESC [ is due at 1040 and may still be waiting here, but it gives no
  // keystroke either way, so the returned list is the same.
  KeyDecoder decoder(kind);
  std::vector<Keystroke> keys;
  decoder.feed(bytes, 0, keys);
  decoder.expire(1000, keys);
  return keys;
}

// One table row: the bytes arrive in a single read and must give exactly `key`. The name feeds
// both the generated test name and the failure output.
struct KeyRow {
  std::string name;
  std::string bytes;
  Keystroke key;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would show the raw bytes of the struct instead of the row's name.
void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

// A test name from a row's name: letters and digits only.
std::string row_name(const testing::TestParamInfo<KeyRow>& info) {
  std::string name;
  // The cast keeps isalnum defined for negative chars. A '+' fails isalnum and leaves an
  // underscore instead, so "xterm Ctrl+Left" becomes "xtermCtrl_Left" before the index is added.
  for (const char c : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
    if (c == '+') name += "_";
  }
  // Dropping blanks and punctuation could make two names equal, and GoogleTest refuses duplicate
  // test names; the index keeps them apart.
  return name + "_" + std::to_string(info.index);
}

// A separate string, because a hex escape in a literal swallows the hex digits after it: "\x1bd"
// would be one oversized escape, while kEsc + "d" is ESC and then the letter.
const std::string kEsc = "\x1b";

// F1..F10 plain and with Shift, Ctrl and Alt, as both xterm and tmux send them.
void add_function_keys(std::vector<KeyRow>& rows, const std::string& terminal) {
  // The numbers for F5 to F10, indexed by n - 5. They are not consecutive: 16 is left out between
  // F5 (15) and F6 (17), so they can't be computed from n.
  const std::vector<std::string> tilde = {"15", "17", "18", "19", "20", "21"};
  // Each modifier with the scan code its F1 gives; the other nine keys follow on from it. The
  // order must match `parameter` below, as one index `m` reads both.
  const std::vector<std::pair<std::string, int>> modifiers = {{"", 59}, {"Shift+", 84}, {"Ctrl+", 94}, {"Alt+", 104}};
  const std::vector<std::string> parameter = {"", "2", "5", "3"};
  for (std::size_t m = 0; m < modifiers.size(); ++m) {
    for (int n = 1; n <= 10; ++n) {
      std::string bytes;
      if (n <= 4) {
        // F1 to F4 end in P, Q, R, S. Plain, they come as ESC O and the letter; with a modifier,
        // as ESC [ 1 ; modifier and the letter. Ctrl+F3 (m = 2, n = 3) is thus ESC [1;5R.
        const char final = static_cast<char>('P' + n - 1);
        bytes = parameter[m].empty() ? kEsc + "O" + final : kEsc + "[1;" + parameter[m] + final;
      } else {
        // From F5 on the number names the key and the modifier follows it: Ctrl+F7 (m = 2, n = 7)
        // takes tilde[2] and gives ESC [18;5~.
        bytes = kEsc + "[" + tilde[static_cast<std::size_t>(n - 5)] + (parameter[m].empty() ? "" : ";" + parameter[m]) +
                "~";
      }
      // The base is F1's scan code under that modifier, so Ctrl+F7 expects 94 + 7 - 1 = 100, with
      // character 0 as for any key without a character.
      rows.push_back({terminal + " " + modifiers[m].first + "F" + std::to_string(n), bytes,
                      Keystroke{0, static_cast<std::uint8_t>(modifiers[m].second + n - 1)}});
    }
  }
}

void add_alt_letters(std::vector<KeyRow>& rows, const std::string& terminal) {
  // Letters in keyboard order, row by row, parallel to `scans`: within a row the scan codes run on
  // (16 to 25, 30 to 38, 44 to 50). 'd' is index 12 in both and expects 32. They are lower case
  // because a capital O after ESC would start an ESC O sequence instead of meaning Alt+O.
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  const std::vector<int> scans = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                  33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    rows.push_back({terminal + " Alt+" + letters.substr(i, 1), kEsc + letters[i],
                    Keystroke{0, static_cast<std::uint8_t>(scans[i])}});
  }
}

std::vector<KeyRow> key_table() {
  // The order of the rows matters a little: row_name puts the index into the test's name, so a row
  // inserted in the middle renames the tests after it.
  std::vector<KeyRow> rows;
  for (const std::string terminal : {"xterm", "tmux"}) {
    add_function_keys(rows, terminal);
    add_alt_letters(rows, terminal);
    // Rows that hold for both terminals alike. Keys ending in a letter carry the modifier after a
    // filler 1 (ESC [1;5D), keys ending in '~' after their own number (ESC [6;5~). Shift+Tab
    // shares scan code 15 with Tab but has character 0, and Alt+Shift+D gives the same pair as
    // Alt+D.
    const std::vector<KeyRow> common = {
        {"Up", kEsc + "[A", {0, 72}},
        {"Down", kEsc + "[B", {0, 80}},
        {"Right", kEsc + "[C", {0, 77}},
        {"Left", kEsc + "[D", {0, 75}},
        {"PgUp", kEsc + "[5~", {0, 73}},
        {"PgDn", kEsc + "[6~", {0, 81}},
        {"Ins", kEsc + "[2~", {0, 82}},
        {"Del", kEsc + "[3~", {0, 83}},
        {"Shift+Tab", kEsc + "[Z", {0, 15}},
        {"Ctrl+Left", kEsc + "[1;5D", {0, 115}},
        {"Ctrl+Right", kEsc + "[1;5C", {0, 116}},
        {"Ctrl+End", kEsc + "[1;5F", {0, 117}},
        {"Ctrl+PgDn", kEsc + "[6;5~", {0, 118}},
        {"Ctrl+Home", kEsc + "[1;5H", {0, 119}},
        {"Ctrl+PgUp", kEsc + "[5;5~", {0, 132}},
        {"Alt+Shift+D", kEsc + "D", {0, 32}},
    };
    for (const KeyRow& row : common) rows.push_back({terminal + " " + row.name, row.bytes, row.key});
  }
  // Home and End have several spellings, by terminal and by cursor key mode; whichever arrives,
  // the result must be the one scan code, 71 or 79.
  rows.push_back({"xterm Home", kEsc + "[H", {0, 71}});
  rows.push_back({"xterm End", kEsc + "[F", {0, 79}});
  rows.push_back({"xterm application Home", kEsc + "OH", {0, 71}});
  rows.push_back({"xterm application End", kEsc + "OF", {0, 79}});
  rows.push_back({"xterm application Up", kEsc + "OA", {0, 72}});
  rows.push_back({"xterm application Left", kEsc + "OD", {0, 75}});
  rows.push_back({"tmux Home", kEsc + "[1~", {0, 71}});
  rows.push_back({"tmux End", kEsc + "[4~", {0, 79}});
  rows.push_back({"rxvt Home", kEsc + "[7~", {0, 71}});
  rows.push_back({"rxvt End", kEsc + "[8~", {0, 79}});
  // F1 and F4 by number rather than as ESC O P and ESC O S; both spellings must agree, so 11 gives
  // 59 and 14 gives 62.
  rows.push_back({"old xterm F1", kEsc + "[11~", {0, 59}});
  rows.push_back({"old xterm F4", kEsc + "[14~", {0, 62}});
  // These rows hold just the final byte; the loop below puts ESC O in front. The scan code tells
  // the pad from the main keys: the pad's '1' is ('1', 79), while a typed '1' is ('1', 2).
  const std::vector<KeyRow> keypad = {
      {"Enter", "M", {13, 28}},  {"0", "p", {'0', 82}},     {"1", "q", {'1', 79}},    {"5", "u", {'5', 76}},
      {"9", "y", {'9', 73}},     {"point", "n", {'.', 83}}, {"plus", "k", {'+', 78}}, {"minus", "m", {'-', 74}},
      {"times", "j", {'*', 55}}, {"slash", "o", {'/', 53}},
  };
  for (const KeyRow& row : keypad) rows.push_back({"keypad transmit " + row.name, kEsc + "O" + row.bytes, row.key});
  // 127 and 8 both mean Backspace here, so Ctrl+H, which also sends 8, can't be told from it.
  rows.push_back({"Backspace as 127", "\x7f", {8, 14}});
  rows.push_back({"Backspace as 8", "\b", {8, 14}});
  rows.push_back({"Enter", "\r", {13, 28}});
  rows.push_back({"Tab", "\t", {9, 15}});
  // A control code keeps its value as the character and takes the scan code of its letter: Ctrl+Z
  // is 26 with Z's 44.
  rows.push_back({"Ctrl+A", "\x01", {1, 30}});
  rows.push_back({"Ctrl+D", "\x04", {4, 32}});
  rows.push_back({"Ctrl+Z", "\x1a", {26, 44}});
  rows.push_back({"space", " ", {32, 57}});
  rows.push_back({"a", "a", {97, 30}});
  rows.push_back({"tilde", "~", {126, 41}});
  // Typed characters 128..255 come back as characters with scan code 0, never as a key
  // without a character.
  rows.push_back({"e acute in UTF-8", "\xc3\xa9", {130, 0}});
  // The three bytes carry the code point 0x2591 (0x2 << 12 | 0x16 << 6 | 0x11), which must then be
  // looked up in code page 437, where it is 176.
  rows.push_back({"light shade in UTF-8", "\xe2\x96\x91", {176, 0}});
  rows.push_back({"y diaeresis in UTF-8", "\xc3\xbf", {152, 0}});
  // Characters replaced by plain ones get the scan code of the key that types the plain character,
  // not 0 like the characters of the code page above.
  rows.push_back({"no-break space in UTF-8, typed as a blank", "\xc2\xa0", {' ', 57}});
  rows.push_back({"left double quote in UTF-8, typed as a plain one", "\xe2\x80\x9c", {'"', 40}});
  rows.push_back({"right single quote in UTF-8, typed as an apostrophe", "\xe2\x80\x99", {'\'', 40}});
  rows.push_back({"em dash in UTF-8, typed as a hyphen", "\xe2\x80\x94", {'-', 12}});
  // Here the character's number resembles a key's: 160 is 128 + 32 (Alt+D's scan code), 187 is 128
  // + 59 (F1's), and 132 is itself the scan code of Ctrl+PgUp. A nonzero character with scan code
  // 0 keeps them text.
  rows.push_back({"a acute in UTF-8, not Alt+D", "\xc3\xa1", {160, 0}});
  rows.push_back({"box corner in UTF-8, not F1", "\xe2\x95\x97", {187, 0}});
  rows.push_back({"a diaeresis in UTF-8, not Ctrl+PgUp", "\xc3\xa4", {132, 0}});
  rows.push_back({"euro sign, which code page 437 lacks", "\xe2\x82\xac", pc::kForeignCharacter});
  // Code page 437 draws this smiley at code 1, the code Ctrl+A gives; handing over 1 would make
  // typed text look like a control key, so it counts as a foreign character.
  rows.push_back({"smiley in UTF-8, not Ctrl+A", "\xe2\x98\xba", pc::kForeignCharacter});
  return rows;
}

class KeyTable : public testing::TestWithParam<KeyRow> {};

// The whole list is compared, so a second keystroke from leftover bytes fails as surely as a wrong
// one.
TEST_P(KeyTable, GivesTheKeystroke) { EXPECT_EQ(decode(GetParam().bytes), std::vector<Keystroke>{GetParam().key}); }

INSTANTIATE_TEST_SUITE_P(XtermAndTmux, KeyTable, testing::ValuesIn(key_table()), row_name);

// The keystroke a key's name, as the decoder's tables write it, stands for on the PC's
// keyboard: an editing key, F1 to F10 (F12 alone, F11 none), or Shift with F1 to F10.
std::optional<Keystroke> keystroke_named(const std::string& name) {
  namespace scan = pc::scan;
  // The scan codes are listed again here by name instead of being read from the table's `key`
  // field, so a row whose name and key disagree is caught.
  const std::vector<std::pair<std::string, std::uint8_t>> editing = {{"Home", scan::kHome}, {"Ins", scan::kIns},
                                                                     {"Del", scan::kDel},   {"End", scan::kEnd},
                                                                     {"PgUp", scan::kPgUp}, {"PgDn", scan::kPgDn}};
  for (const auto& [key, code] : editing)
    if (name == key) return Keystroke{0, code};
  // Must come before the range check below, which refuses numbers above 10. F11 is left to that
  // check and gives nothing.
  if (name == "F12") return Keystroke{0, scan::kF12};
  const bool shifted = name.starts_with("Shift-F");
  // "Shift-F" is 7 characters long, so "Shift-F3" leaves "3" and "F5" leaves "5". The name must
  // not be empty: substr(1) would throw.
  const std::string number = name.substr(shifted ? 7 : 1);
  if (name[0] != 'F' && !shifted) return std::nullopt;
  // Text that is empty or longer than two characters becomes 0 and is refused on the next line.
  // std::stoi throws on non-digits, so what follows the F has to be a number.
  const int n = number.empty() || number.size() > 2 ? 0 : std::stoi(number);
  if (n < 1 || n > 10) return std::nullopt;
  // Shift-F3 gives 84 + 3 - 1 = 86, F5 gives 59 + 5 - 1 = 63.
  return Keystroke{0, static_cast<std::uint8_t>((shifted ? scan::kShiftF1 : scan::kF1) + n - 1)};
}

// The decoder's numbers of ESC [ number ~, for xterm and tmux and for the Linux console:
// no number twice in a table, every number up to 40 decoded as the name of its row says
// (and one that is in no table as nothing), and with the modifier parameter of Shift,
// Shift with F1 to F10 as the PC gives it.
TEST(TildeKeys, AreDecodedAsTheirNamesSay) {
  for (const auto kind : {KeyboardKind::xterm, KeyboardKind::linux_console}) {
    const bool console = kind == KeyboardKind::linux_console;
    SCOPED_TRACE(console ? "Linux console" : "xterm");
    std::map<int, const pc::TildeKey*> rows;
    // emplace leaves an existing entry alone and reports false, which is how a number listed twice
    // shows up. The stored pointers refer to constexpr tables that live as long as the program.
    for (const pc::TildeKey& key : pc::kTildeKeys) EXPECT_TRUE(rows.emplace(key.number, &key).second) << key.number;
    if (console) {
      // The console's table is checked for duplicates in a set of its own, since its numbers are
      // meant to repeat ones already in `rows`.
      std::set<int> numbers;
      for (const pc::TildeKey& key : pc::kLinuxConsoleTildeKeys) {
        EXPECT_TRUE(numbers.insert(key.number).second) << key.number;
        // Assignment, not emplace: the console's meaning replaces the general one, so 23 changes
        // from F11 to Shift-F1 and 24 from F12 to Shift-F2.
        rows[key.number] = &key;
      }
    }
    // The range runs past the highest number in the tables (34) and over the gaps, such as 0, 9,
    // 16, 22 and 30, where an empty result is expected.
    for (int number = 0; number <= 40; ++number) {
      const std::string bytes = kEsc + "[" + std::to_string(number) + "~";
      const auto row = rows.find(number);
      // Empty for two different reasons: the number is in no table, or its row names a key that
      // gives no keystroke (F11).
      const std::optional<Keystroke> named = row == rows.end() ? std::nullopt : keystroke_named(row->second->name);
      EXPECT_EQ(decode(bytes, kind), named ? std::vector<Keystroke>{*named} : std::vector<Keystroke>{})
          << number << (row == rows.end() ? "" : std::string(" ") + row->second->name);
      // Goes on just for plain F1 to F10, scan codes 59 to 68. Editing keys and rows that already
      // stand for a shifted key (84 and up) are not tried with the Shift parameter.
      if (!named || named->scan < pc::scan::kF1 || named->scan >= pc::scan::kF1 + 10) continue;
      // Moves the key from the plain block to the shifted one, keeping its place: F5 is 63 - 59 +
      // 84 = 88.
      const Keystroke shifted{0, static_cast<std::uint8_t>(named->scan - pc::scan::kF1 + pc::scan::kShiftF1)};
      EXPECT_EQ(decode(kEsc + "[" + std::to_string(number) + ";2~", kind), std::vector<Keystroke>{shifted}) << number;
    }
  }
}

// A suite of its own, because the same bytes mean other keys here: KeyTable decodes as xterm, this
// one passes linux_console.
class LinuxConsoleKeys : public testing::TestWithParam<KeyRow> {};

TEST_P(LinuxConsoleKeys, GiveTheKeystroke) {
  EXPECT_EQ(decode(GetParam().bytes, KeyboardKind::linux_console), std::vector<Keystroke>{GetParam().key});
}

// The numbers from 23 on are the telling rows: 23 is Shift+F1 (84) here but gives nothing for
// xterm, and 24 is Shift+F2 (85) instead of F12.
INSTANTIATE_TEST_SUITE_P(Console, LinuxConsoleKeys,
                         testing::Values(KeyRow{"F1", kEsc + "[[A", {0, 59}}, KeyRow{"F5", kEsc + "[[E", {0, 63}},
                                         KeyRow{"F6", kEsc + "[17~", {0, 64}}, KeyRow{"F10", kEsc + "[21~", {0, 68}},
                                         KeyRow{"Shift+F1", kEsc + "[23~", {0, 84}},
                                         KeyRow{"Shift+F2", kEsc + "[24~", {0, 85}},
                                         KeyRow{"Shift+F3", kEsc + "[25~", {0, 86}},
                                         KeyRow{"Shift+F10", kEsc + "[34~", {0, 93}},
                                         KeyRow{"Home", kEsc + "[1~", {0, 71}}, KeyRow{"End", kEsc + "[4~", {0, 79}},
                                         KeyRow{"Alt+D", kEsc + "d", {0, 32}}),
                         row_name);

TEST(KeyDecoder, GivesTheScanCodesOfTheKeysWithCharacters) {
  EXPECT_EQ(decode("a"), (std::vector<Keystroke>{{'a', 30}}));
  // The scan code names the physical key, so 'a' and 'A' share 30 and differ in the character
  // alone.
  EXPECT_EQ(decode("A"), (std::vector<Keystroke>{{'A', 30}}));
  EXPECT_EQ(decode("1"), (std::vector<Keystroke>{{'1', 2}}));
  EXPECT_EQ(decode(" "), (std::vector<Keystroke>{{' ', 57}}));
  EXPECT_EQ(decode("\x01"), (std::vector<Keystroke>{{1, 30}}));
  EXPECT_EQ(decode("\r"), (std::vector<Keystroke>{{13, 28}}));
  EXPECT_EQ(decode("\t"), (std::vector<Keystroke>{{9, 15}}));
  EXPECT_EQ(decode("\x7f"), (std::vector<Keystroke>{{8, 14}}));
  EXPECT_EQ(decode(kEsc), (std::vector<Keystroke>{{27, 1}}));
  EXPECT_EQ(decode(kEsc + "d"), (std::vector<Keystroke>{{0, 32}}));
  // Alt with a top row digit has its own scan codes, starting at 120 for 1, and not the 2 that the
  // digit gives when typed alone.
  EXPECT_EQ(decode(kEsc + "1"), (std::vector<Keystroke>{{0, 120}}));
}

// Text from a web page: its typographic characters come out as the plain ones, the ellipsis
// as three full stops, even when the bytes of one character arrive in two reads.
TEST(KeyDecoder, TypographicCharactersAreTypedAsTheirPlainForms) {
  // Builds the expected keys by decoding each plain character by itself, so the comparison covers
  // the scan codes too. It suits characters that give one keystroke; at(0) throws if one gives
  // none.
  const auto text = [](const std::string& plain) {
    std::vector<Keystroke> keys;
    for (const char c : plain) keys.push_back(decode(std::string(1, c)).at(0));
    return keys;
  };
  EXPECT_EQ(decode("Euro \xe2\x80\x93 sign"), text("Euro - sign"));
  // Includes the low opening quote, the curly apostrophe and the thin space, so quotes of both
  // shapes and unusual blanks are covered as well as the ellipsis.
  EXPECT_EQ(decode("\xe2\x80\x9esmart\xe2\x80\x9d \xe2\x80\x98it\xe2\x80\x99s\xe2\x80\xa6\xe2\x80\x89x"),
            text("\"smart\" 'it's... x"));
  KeyDecoder decoder;
  std::vector<Keystroke> keys;
  // The read stops two bytes into a three-byte character. Those bytes must be kept until the last
  // arrives, and then one character yields three keystrokes.
  decoder.feed("a\xe2\x80", 0, keys);
  decoder.feed("\xa6", 1, keys);
  EXPECT_EQ(keys, text("a..."));
}

// Bytes that are no UTF-8 character are dropped, and the key after them still comes; a code
// point past U+10FFFF is a character the code page lacks.
TEST(KeyDecoder, BytesThatAreNoUtf8CharacterAreDropped) {
  using Keys = std::vector<Keystroke>;
  const Keystroke a{'a', 30};
  // Literals are split before the 'a' because it is a hex digit and would join the escape. Most
  // rows end in that 'a' to show that decoding picks up again. ED A0 80 works out to 0xD800, a
  // surrogate, and is dropped, whereas F4 90 80 80 works out to 0x110000 and counts as a character
  // the code page lacks.
  const struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"a stray continuation byte", "\x80" "a", {a}},
      {"a two-byte overlong form, lead and continuation each stray", "\xC0\xAF" "a", {a}},
      {"bytes that start nothing", "\xF5\x80\xFF" "a", {a}},
      {"a three-byte overlong form, dropped whole", "\xE0\x82\x82" "a", {a}},
      {"a four-byte overlong form", "\xF0\x8F\xBF\xBF" "a", {a}},
      {"a surrogate", "\xED\xA0\x80" "a", {a}},
      {"past U+10FFFF", "\xF4\x90\x80\x80" "a", {pc::kForeignCharacter, a}},
      {"cut short by the end of the input", "a\xE2\x82", {a}},
      {"broken off by a letter", "\xE2\x82" "a", {a}},
      {"broken off by a new character", "\xC3\xC3\xA9", {{130, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

// With Num Lock on, the PC's number pad gives its character with the pad key's own scan
// code; its Enter gives the Enter key's.
TEST(KeyDecoder, TheNumberPadInKeypadTransmitModeGivesThePadKeys) {
  // p to y are the digits 0 to 9 in order, then come the point, plus, minus, times, slash and
  // Enter. Decoding them in one run also shows that each sequence takes exactly its own three
  // bytes.
  const std::string all = "pqrstuvwxynkmjoM";
  std::string bytes;
  for (const char c : all) bytes += kEsc + "O" + c;
  EXPECT_EQ(decode(bytes), (std::vector<Keystroke>{{'0', 82},
                                                   {'1', 79},
                                                   {'2', 80},
                                                   {'3', 81},
                                                   {'4', 75},
                                                   {'5', 76},
                                                   {'6', 77},
                                                   {'7', 71},
                                                   {'8', 72},
                                                   {'9', 73},
                                                   {'.', 83},
                                                   {'+', 78},
                                                   {'-', 74},
                                                   {'*', 55},
                                                   {'/', 53},
                                                   {13, 28}}));
  // The modifier stands between the O and the final letter here, without the "1;" of the ESC [
  // forms.
  EXPECT_EQ(decode(kEsc + "O2u"), (std::vector<Keystroke>{{'5', 76}})) << "Shift changes nothing";
  EXPECT_TRUE(decode(kEsc + "O5u").empty()) << "Ctrl with a pad digit";
  EXPECT_TRUE(decode(kEsc + "O3u").empty()) << "Alt with a pad digit";
  // The pad's Enter and CR give (13, 28), but LF must stay apart from them as Ctrl+J: character 10
  // with J's scan code 36.
  EXPECT_EQ(decode("\n"), (std::vector<Keystroke>{{10, 36}})) << "a line feed stays Ctrl+J";
}

TEST(KeyDecoder, GivesNothingForKeysThePcKeyboardServicesDoNotDeliver) {
  // The list mixes different reasons for silence: keys that are recognised but not delivered (F11,
  // Ctrl+Up, Alt+Left), unknown numbers, terminal reports, Alt with a key that has no such code,
  // sequences cut short, and bytes that form no character.
  for (const std::string& bytes :
       {kEsc + "[23~", kEsc + "[1;5A", kEsc + "[1;3D", kEsc + "[99~", kEsc + "[<0;1;1M", kEsc + "[?1;2c", kEsc + ",",
        kEsc + "\r", kEsc + "[", kEsc + "[1;5", std::string("\xc3"), std::string("\xff\xfe")}) {
    EXPECT_TRUE(decode(bytes).empty()) << testing::PrintToString(bytes);
  }
  // An unknown sequence has to be consumed whole: if any of its bytes were left over, they would
  // show up before the Shift+F2 (84 + 1 = 85) that follows.
  EXPECT_EQ(decode(kEsc + "[99~" + kEsc + "[1;2Q"), (std::vector<Keystroke>{{0, 85}}));
}

// Reports a terminal sends unasked when a mode was left on (mouse, focus, bracketed paste)
// are not keys: nothing of them may arrive as typed characters.
TEST(KeyDecoder, MouseFocusAndPasteReportsGiveNothing) {
  // The ESC [ M form is followed by three raw bytes that may have any value. One row uses ESC [ A
  // for them, which must not come out as the Up key, and another has bytes above 127, which must
  // not be taken for text.
  for (const std::string& report :
       {kEsc + "[M !\"", kEsc + "[M#\xff\xe0", kEsc + "[M\x1b[A", kEsc + "[<0;12;5M", kEsc + "[<0;12;5m",
        kEsc + "[32;12;5M", kEsc + "[I", kEsc + "[O", kEsc + "[200~", kEsc + "[201~"}) {
    // The letters on both sides reveal a report that takes too few bytes (extra characters) or too
    // many (the 'b' is missing).
    EXPECT_EQ(decode("a" + report + "b"), (std::vector<Keystroke>{{'a', 30}, {'b', 48}}))
        << testing::PrintToString(report);
  }
  KeyDecoder decoder;
  std::vector<Keystroke> keys;
  // The three raw bytes after the M are the blank, the '!' and the double quote, spread over two
  // reads. The q that arrives in the same read as the last of them is a typed key again.
  decoder.feed(kEsc + "[M", 0, keys);
  decoder.feed(" !", 5, keys);
  decoder.feed("\"q", 10, keys);
  decoder.expire(100, keys);
  EXPECT_EQ(keys, (std::vector<Keystroke>{{'q', 16}})) << "a report split across reads";
}

TEST(KeyDecoder, HandsF12OverAsItsOwnScanCode) {
  EXPECT_EQ(decode(kEsc + "[24~"), (std::vector<Keystroke>{{0, pc::scan::kF12}}));
}

TEST(KeyDecoder, SeparatesKeysThatArriveTogether) {
  // Of the two ESCs in a row the first is the Esc key at once, without waiting for the clock, and
  // the second starts the F1 sequence.
  EXPECT_EQ(decode(kEsc + "[A" + kEsc + "[B" + "x" + kEsc + kEsc + "OP\r"),
            (std::vector<Keystroke>{{0, 72}, {0, 80}, {'x', 45}, {27, 1}, {0, 59}, {13, 28}}));
  EXPECT_EQ(decode("\xc3\xa9\xc3\xa8"), (std::vector<Keystroke>{{130, 0}, {138, 0}}));
  // C3 announces a second byte, but '(' can't be one: the lead byte is dropped and the '(' is
  // still decoded as a key.
  EXPECT_EQ(decode("\xc3("), (std::vector<Keystroke>{{'(', 10}}));
}

// The clock decides between Esc and the start of a sequence.
class EscapeTiming : public testing::Test {
 protected:
  // Both helpers return just what that one call produced, so a test can tell at which moment a key
  // came out. The pending bytes live on in `decoder` between calls.
  std::vector<Keystroke> feed(const std::string& bytes, std::int64_t at_ms) {
    std::vector<Keystroke> keys;
    decoder.feed(bytes, at_ms, keys);
    return keys;
  }
  std::vector<Keystroke> expire(std::int64_t at_ms) {
    std::vector<Keystroke> keys;
    decoder.expire(at_ms, keys);
    return keys;
  }
  KeyDecoder decoder;
};

TEST_F(EscapeTiming, LoneEscIsTheEscKeyOnceTheDelayHasPassed) {
  EXPECT_TRUE(feed(kEsc, 1000).empty());
  // The deadline counts from the arrival of the byte, not from zero, and is inclusive: at 1039 ms
  // nothing happens, at 1040 ms the Esc key comes.
  EXPECT_EQ(decoder.deadline(), 1000 + pc::kEscapeDelayMs);
  EXPECT_TRUE(expire(1000 + pc::kEscapeDelayMs - 1).empty());
  EXPECT_EQ(expire(1000 + pc::kEscapeDelayMs), (std::vector<Keystroke>{{27, 1}}));
  EXPECT_FALSE(decoder.deadline().has_value());
  // Puts a ceiling on the default delay; raising the constant above 50 fails here.
  EXPECT_LE(pc::kEscapeDelayMs, 50);
}

TEST_F(EscapeTiming, EscFollowedQuicklyByALetterIsAlt) {
  EXPECT_TRUE(feed(kEsc, 0).empty());
  EXPECT_EQ(feed("d", 10), (std::vector<Keystroke>{{0, 32}}));
}

TEST_F(EscapeTiming, EscFollowedLateByALetterIsEscThenTheLetter) {
  EXPECT_TRUE(feed(kEsc, 0).empty());
  // No expire is called in between: feed itself has to settle the overdue ESC before it looks at
  // the new byte, or the two would join as Alt+D.
  EXPECT_EQ(feed("d", 200), (std::vector<Keystroke>{{27, 1}, {'d', 32}}));
}

TEST_F(EscapeTiming, ASequenceSplitAcrossReadsIsPutTogether) {
  EXPECT_TRUE(feed(kEsc + "[1;", 0).empty());
  EXPECT_TRUE(feed("5", 5).empty());
  EXPECT_EQ(feed("D", 10), (std::vector<Keystroke>{{0, 115}}));
}

TEST_F(EscapeTiming, AnUnfinishedSequenceIsDroppedAfterTheLongerWait) {
  // 40 + 1000 = 1040 ms. The plain escape delay must not end this wait, as the sequence has begun.
  constexpr int kWait = pc::kEscapeDelayMs + pc::kSequenceGraceMs;
  EXPECT_TRUE(feed(kEsc + "[1;5", 0).empty());
  EXPECT_EQ(decoder.deadline(), kWait);
  EXPECT_TRUE(expire(kWait - 1).empty());
  EXPECT_TRUE(decoder.deadline().has_value()) << "still waiting for its end";
  EXPECT_TRUE(expire(kWait).empty());
  EXPECT_FALSE(decoder.deadline().has_value());
  // The dropped bytes must leave nothing behind that the next key could be joined to.
  EXPECT_EQ(feed("a", kWait + 10), (std::vector<Keystroke>{{'a', 30}}));
}

// Bytes of one key parted by more than the escape delay (a slow line, a busy terminal) are
// still one key once ESC and '[' or 'O' have come; a lone ESC is decided by the delay alone.
TEST_F(EscapeTiming, AStartedSequenceWaitsLongerThanALoneEsc) {
  // Each sequence is cut at a different place and its rest comes 60 ms later, past the 40 ms for a
  // lone ESC but well inside the 1040 ms. The third row joins to ESC [15~, which is F5, hence kF1
  // + 4.
  struct Case {
    std::string first;
    std::string rest;
    Keystroke key;
  } cases[] = {{kEsc + "[", "A", {0, pc::scan::kUp}},
               {kEsc + "O", "P", {0, pc::scan::kF1}},
               {kEsc + "[1", "5~", {0, pc::scan::kF1 + 4}},
               {kEsc + "[1;5", "C", {0, pc::scan::kCtrlRight}}};
  std::int64_t now = 0;
  for (const Case& c : cases) {
    // The message leaves out the ESC, so that printing it does not send a control sequence to the
    // terminal.
    EXPECT_TRUE(feed(c.first, now).empty()) << c.first.substr(1);
    EXPECT_TRUE(expire(now + 60).empty()) << c.first.substr(1);
    EXPECT_EQ(feed(c.rest, now + 60), std::vector<Keystroke>{c.key}) << c.first.substr(1);
    // The cases share one decoder, so the clock jumps far beyond the longest wait before the next
    // one starts.
    now += 10000;
  }
  EXPECT_TRUE(feed(kEsc, now).empty());
  EXPECT_EQ(decoder.deadline(), now + pc::kEscapeDelayMs);
}

class PastedText : public testing::Test {
 protected:
  // Without this call the decoder does not tell a paste from typing, so the tests below depend on
  // it.
  PastedText() { decoder.set_paste_marks(kEsc + "[200~", kEsc + "[201~"); }

  std::vector<Keystroke> feed(const std::vector<std::string>& reads) {
    std::vector<Keystroke> keys;
    // The clock starts over with every call of this helper, so when a test calls it repeatedly,
    // nothing may still be waiting from the call before.
    std::int64_t now = 0;
    for (const std::string& bytes : reads) decoder.feed(bytes, now += 5, keys);
    // 5000 ms is past both the sequence wait and the paste silence, so an unfinished sequence or
    // an open paste is settled before the result is compared.
    decoder.expire(now + 5000, keys);
    return keys;
  }

  KeyDecoder decoder;
};

TEST_F(PastedText, IsTextBetweenTheMarks) {
  const Keystroke enter{13, pc::scan::kEnter};
  const Keystroke tab{9, pc::scan::kTab};
  // Three line ends are tried: CR LF counts as one Enter, LF and CR alone as one each. The x after
  // the end mark is typed again.
  EXPECT_EQ(feed({kEsc + "[200~a\r\nb\nc\td\re" + kEsc + "[201~x"}),
            (std::vector<Keystroke>{pc::kPasteStart, {'a', 30}, enter, {'b', 48}, enter, {'c', 46}, tab, {'d', 32}, enter,
                                    {'e', 18}, pc::kPasteEnd, {'x', 45}}));
  EXPECT_EQ(feed({kEsc + "[200~\x03\x1a\x7f\x1b[A\x1b[24~\x1bOPq\xe2\x80\x9c" + kEsc + "[201~"}),
            (std::vector<Keystroke>{pc::kPasteStart, {'q', 16}, {'"', 40}, pc::kPasteEnd}))
      << "control bytes, keys and Alt+key in a paste are no keys; typographic characters are plain";
  // The CR ends one read and its LF begins the next, so the decoder has to remember the CR between
  // calls or a second Enter would appear. Both marks are cut in the middle as well.
  EXPECT_EQ(feed({kEsc + "[20", "0~a\r", "\nb" + kEsc + "[2", "01~"}),
            (std::vector<Keystroke>{pc::kPasteStart, {'a', 30}, enter, {'b', 48}, pc::kPasteEnd}))
      << "marks and a CR LF parted across reads";
}

// A paste whose end mark does not come ends by itself once no byte has come for the paste's
// silence, and what came is the paste; the keys after the silence are typed keys again.
TEST_F(PastedText, WithoutItsEndMarkEndsAfterASilence) {
  const Keystroke esc = pc::kEscKey;
  const Keystroke f1{0, pc::scan::kF1};
  const struct {
    const char* name;
    // The gaps add up. In the row with two gaps of 499 ms the bytes come at 0, 499 and 998, so the
    // silence never reaches 500 and the ESC O P is still pasted, hence dropped rather than F1; the
    // paste ends at 1498.
    std::vector<std::pair<int, std::string>> reads;  // (ms since the read before, bytes)
    std::vector<Keystroke> keys;
  } cases[] = {
      {"a start mark and text", {{0, kEsc + "[200~ab"}, {pc::kPasteSilenceMs, kEsc + "OP"}},
       {pc::kPasteStart, {'a', 30}, {'b', 48}, pc::kPasteEnd, f1}},
      {"a start mark alone, then Esc", {{0, kEsc + "[200~"}, {pc::kPasteSilenceMs + 100, kEsc}},
       {pc::kPasteStart, pc::kPasteEnd, esc}},
      {"a piece of an end mark waiting", {{0, kEsc + "[200~a" + kEsc + "[20"}, {pc::kPasteSilenceMs, "x"}},
       {pc::kPasteStart, {'a', 30}, pc::kPasteEnd, {'x', 45}}},
      {"bytes closer than the silence keep the paste",
       {{0, kEsc + "[200~a"}, {pc::kPasteSilenceMs - 1, "b"}, {pc::kPasteSilenceMs - 1, kEsc + "OP"}},
       {pc::kPasteStart, {'a', 30}, {'b', 48}, pc::kPasteEnd}},
      {"an end mark after the silence is no second end",
       {{0, kEsc + "[200~a"}, {pc::kPasteSilenceMs, kEsc + "[201~b"}},
       {pc::kPasteStart, {'a', 30}, pc::kPasteEnd, {'b', 48}}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.set_paste_marks(kEsc + "[200~", kEsc + "[201~");
    std::vector<Keystroke> keys;
    std::int64_t now = 0;
    for (const auto& [gap, bytes] : c.reads) {
      now += gap;
      // Plays the part of the program's event loop: a deadline that falls at or before the next
      // read is served first, and at its own time, so the paste has ended before the new bytes are
      // fed.
      if (const auto due = d.deadline(); due && *due <= now) d.expire(*due, keys);
      d.feed(bytes, now, keys);
    }
    // One expire at the last deadline must be enough to settle everything, the paste as well as
    // any piece of a sequence, which the check for no further deadline confirms.
    if (const auto due = d.deadline()) d.expire(*due, keys);
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_FALSE(d.deadline()) << c.name;
  }
}

TEST_F(PastedText, AnOpenPasteHasADeadlineOneSilenceAfterItsLastByte) {
  std::vector<Keystroke> keys;
  decoder.feed(kEsc + "[200~a", 100, keys);
  EXPECT_EQ(decoder.deadline(), 100 + pc::kPasteSilenceMs);
  // One millisecond early, at 599, the paste is still open, so the last keystroke remains the 'a'.
  decoder.expire(100 + pc::kPasteSilenceMs - 1, keys);
  EXPECT_EQ(keys.back(), (Keystroke{'a', 30})) << "not yet";
  // A further byte moves the deadline: it now counts from 300 and falls at 800, not at the earlier
  // 600.
  decoder.feed("b", 300, keys);
  EXPECT_EQ(decoder.deadline(), 300 + pc::kPasteSilenceMs);
  decoder.expire(300 + pc::kPasteSilenceMs, keys);
  EXPECT_EQ(keys.back(), pc::kPasteEnd);
  EXPECT_FALSE(decoder.deadline());
}

TEST(PastedTextUnmarked, IsTypingWhereTheTerminalHasNoPasteMarks) {
  // With no marks set, ESC [200~ and ESC [201~ are sequences with unknown numbers: they vanish,
  // and what stands between them is ordinary typing with no paste keystrokes around it.
  EXPECT_EQ(decode(kEsc + "[200~a\r" + kEsc + "[201~"), (std::vector<Keystroke>{{'a', 30}, {13, pc::scan::kEnter}}));
}

TEST_F(EscapeTiming, AUtf8CharacterSplitAcrossReadsIsPutTogether) {
  // A lone lead byte is held back rather than dropped at once, as its second byte may be in the
  // next read.
  EXPECT_TRUE(feed("\xc3", 0).empty());
  EXPECT_EQ(feed("\xa9", 2), (std::vector<Keystroke>{{130, 0}}));
}

TEST(EscapeDelay, TheEnvironmentsValueIsTakenWhenItIsAWholeNumberOfMilliseconds) {
  struct Case {
    const char* value;
    int delay;
  };
  // Zero and leading zeros are accepted. A sign or a blank is refused, though the usual C
  // conversions would let it pass, and a value one above int's largest gives the default instead
  // of being cut to fit.
  const std::vector<Case> cases = {
      {nullptr, pc::kEscapeDelayMs},
      {"", pc::kEscapeDelayMs},
      {"200", 200},
      {"20", 20},
      {"0", 0},
      {"0100", 100},
      {"2147483647", 2147483647},
      {"-5", pc::kEscapeDelayMs},
      {"+5", pc::kEscapeDelayMs},
      {" 5", pc::kEscapeDelayMs},
      {"5 ", pc::kEscapeDelayMs},
      {"5ms", pc::kEscapeDelayMs},
      {"1.5", pc::kEscapeDelayMs},
      {"abc", pc::kEscapeDelayMs},
      {"2147483648", pc::kEscapeDelayMs},
      {"99999999999999999999", pc::kEscapeDelayMs},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::escape_delay_from(c.value), c.delay) << (c.value == nullptr ? "unset" : c.value);
  }
}

// Esc, then a letter `after_ms` later, with the delay ESCDELAY=`setting` asks for.
std::vector<Keystroke> esc_then_letter(const char* setting, std::int64_t after_ms) {
  KeyDecoder decoder(KeyboardKind::xterm, pc::escape_delay_from(setting));
  std::vector<Keystroke> keys;
  decoder.feed(kEsc, 1000, keys);
  // Asks for expiry 1 ms before the letter, as a program with a running timer would. With a
  // setting of 20 and the letter at 60 ms, this call already gives the Esc key; with 200 and 200
  // it comes too early, and the feed below has to settle the ESC.
  decoder.expire(1000 + after_ms - 1, keys);
  decoder.feed("d", 1000 + after_ms, keys);
  decoder.expire(5000, keys);
  return keys;
}

TEST(EscapeDelay, DecidesBetweenAltAndEscThenTheLetter) {
  const Keystroke kAltD{0, 32};
  EXPECT_EQ(esc_then_letter("200", 100), std::vector<Keystroke>{kAltD}) << "Alt+D";
  EXPECT_EQ(esc_then_letter("200", 199), std::vector<Keystroke>{kAltD});
  // The boundary: ESC came at 1000, so the deadline is 1200. A letter at 1199 makes Alt+D, one at
  // exactly 1200 is too late.
  EXPECT_EQ(esc_then_letter("200", 200), (std::vector<Keystroke>{{27, 1}, {'d', 32}}));
  EXPECT_EQ(esc_then_letter("20", 60), (std::vector<Keystroke>{{27, 1}, {'d', 32}}));
  EXPECT_EQ(esc_then_letter("20", 10), std::vector<Keystroke>{kAltD});
  EXPECT_EQ(esc_then_letter(nullptr, 60), (std::vector<Keystroke>{{27, 1}, {'d', 32}}));
  // An unusable setting falls back to 40 ms, so a letter after 30 ms still makes Alt.
  EXPECT_EQ(esc_then_letter("nonsense", 30), std::vector<Keystroke>{kAltD});
}

TEST(EscapeDelay, TheDeadlineFollowsTheDelay) {
  KeyDecoder decoder(KeyboardKind::xterm, 200);
  std::vector<Keystroke> keys;
  decoder.feed(kEsc, 1000, keys);
  EXPECT_EQ(decoder.deadline(), 1200);
  decoder.expire(1199, keys);
  EXPECT_TRUE(keys.empty());
  decoder.expire(1200, keys);
  EXPECT_EQ(keys, (std::vector<Keystroke>{{27, 1}}));
}

TEST(KeyDecoder, SequencesFromTheTerminalDescriptionComeFirstAndAreWaitedFor) {
  KeyDecoder decoder;
  decoder.add_sequence(kEsc + "[1;5D", Keystroke{0, 119});  // taught: Ctrl+Home, overriding Ctrl+Left
  // ESC O x is already a complete built-in key, the pad's 8. Because a longer taught sequence
  // begins the same way, the decoder must hold it back until the next byte decides.
  decoder.add_sequence(kEsc + "Oxy", Keystroke{0, 59});
  decoder.add_sequence("q", Keystroke{0, 60});  // not a sequence: ignored
  std::vector<Keystroke> keys;
  decoder.feed(kEsc + "[1;5D", 0, keys);
  decoder.feed(kEsc + "Ox", 1, keys);
  // Just the taught key has come out so far; the pad's 8 here would mean the decoder did not wait
  // for the 'y'.
  EXPECT_EQ(keys, (std::vector<Keystroke>{{0, 119}}));
  decoder.feed("y", 2, keys);
  decoder.feed("q", 3, keys);
  // The q gives its ordinary keystroke, which shows that the sequence taught without an ESC had no
  // effect.
  EXPECT_EQ(keys, (std::vector<Keystroke>{{0, 119}, {0, 59}, {'q', 16}}));
}

// A sequence taught for one of the paste marks is ignored: the bytes decode as they do for
// a decoder that learned nothing, and nothing stays pending.
TEST(KeyDecoder, SequencesTaughtForThePasteMarksAreIgnored) {
  for (const Keystroke mark : {pc::kPasteStart, pc::kPasteEnd}) {
    for (const std::string& bytes : {kEsc + "[" + kEsc, kEsc + "Ya"}) {
      KeyDecoder decoder;
      // Teaches just the first two bytes, ESC [ and ESC Y, so an accepted mark would change how
      // the rest of the input decodes.
      decoder.add_sequence(bytes.substr(0, 2), mark);
      std::vector<Keystroke> keys;
      decoder.feed(bytes, 0, keys);
      decoder.expire(1000 + pc::kSequenceGraceMs, keys);
      EXPECT_EQ(keys, decode(bytes)) << testing::PrintToString(bytes);
      EXPECT_FALSE(decoder.deadline().has_value()) << testing::PrintToString(bytes);
    }
  }
}

bool is_number_pad_key(const Keystroke& k) {
  // The pad's Enter needs no row: its pair (13, 28) is the same as that of CR, which decoding the
  // character alone already gives.
  const std::vector<Keystroke> pad = {{'0', 82}, {'1', 79}, {'2', 80}, {'3', 81}, {'4', 75},
                                      {'5', 76}, {'6', 77}, {'7', 71}, {'8', 72}, {'9', 73},
                                      {'.', 83}, {'+', 78}, {'-', 74}, {'*', 55}, {'/', 53}};
  return std::find(pad.begin(), pad.end(), k) != pad.end();
}

// True when the keyboard BIOS could hand over the keystroke: a character with its key's
// scan code (0 for characters typed with Alt on the number pad, the pad key's own for the
// number pad's characters), or a key without a character from
// the key table, Alt with the top row, Ctrl+@ or F12, the backend's Scroll Lock key; or a
// typed character code page 437 lacks.
bool pc_could_deliver(const Keystroke& k) {
  // Characters from 128 up and the foreign character have no key of their own here, so any scan
  // code other than 0 is wrong.
  if (k == pc::kForeignCharacter || k.character >= 128) return k.scan == 0;
  // For ASCII and control codes the reference is the decoder's own answer to that single byte, so
  // this checks that longer input agrees with it, not that the scan code itself is right; the
  // tables above do that.
  if (k.character != 0)
    return k == decode(std::string(1, static_cast<char>(k.character))).at(0) || is_number_pad_key(k);
  const int s = k.scan;
  const bool alt_letter = (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50);
  // 74, 76 and 78 are left out because those pad keys (minus, 5, plus) come with a character and
  // were dealt with above.
  const bool edit = s == 71 || s == 72 || s == 73 || s == 75 || s == 77 || (s >= 79 && s <= 83);
  // 59 to 68 are F1 to F10 alone; 84 to 113 are three blocks of ten, with Shift, Ctrl and Alt.
  const bool function = (s >= 59 && s <= 68) || (s >= 84 && s <= 113);
  const bool ctrl_edit = (s >= 115 && s <= 119) || s == 132;
  const bool alt_top_row = s >= 120 && s <= 131;
  return alt_letter || edit || function || ctrl_edit || alt_top_row || s == 3 || s == 15 || s == pc::scan::kF12;
}

// Any byte string decodes without harm to keys the PC could deliver, and nothing stays
// pending once the delay has passed. Half the decoders also know sequences of the kind a
// terminal's description adds, some overlapping the built-in forms.
TEST(KeyDecoder, SurvivesArbitraryBytes) {
  // The fixed seed makes every run use the same bytes, so a failure can be repeated.
  std::mt19937 random(437);
  // Rich in the bytes that sequences are made of, since evenly spread random bytes would seldom
  // get past an ESC.
  const std::string alphabet = "\x1b[O;~0123456789ABCDPQRSZHFMIm<?[abdpuynjkoX\r\x7f\xc3\xa9\xe2\x96\x91\xff";
  for (int round = 0; round < 4000; ++round) {
    KeyDecoder decoder(round % 2 == 0 ? KeyboardKind::xterm : KeyboardKind::linux_console);
    // Decided by two rounds in every four, while the keyboard kind alternates, so both kinds are
    // run with and without taught sequences.
    if (round % 4 < 2) {
      decoder.add_sequence(kEsc + "[[A", {0, 59});
      decoder.add_sequence(kEsc + "O5D", {0, 115});
      decoder.add_sequence(kEsc + "[1;5D", {0, 115});
      // The hardest overlap: ESC [ is taught as a key although it also begins the taught and the
      // built-in ESC [ sequences.
      decoder.add_sequence(kEsc + "[", {0, 72});
    }
    std::vector<Keystroke> keys;
    std::string bytes;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      bytes.push_back(random() % 3 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()]);
    }
    std::int64_t now = 0;
    for (std::size_t i = 0; i < bytes.size();) {
      // Reads of 1 to 4 bytes cut sequences and characters at random places. substr shortens the
      // last piece, and `i` may step beyond the end, which ends the loop.
      const std::size_t piece = 1 + random() % 4;
      // Gaps of 0 to 59 ms fall on both sides of the 40 ms delay, so an ESC is sometimes joined to
      // what follows and sometimes settled as the Esc key.
      now += random() % 60;
      decoder.feed(std::string_view(bytes).substr(i, piece), now, keys);
      i += piece;
    }
    decoder.expire(now + pc::kEscapeDelayMs, keys);
    EXPECT_FALSE(decoder.deadline().has_value());
    // No byte may give more than one keystroke on average. The ellipsis is the tight case: three
    // bytes in UTF-8, three full stops.
    EXPECT_LE(keys.size(), bytes.size());
    for (const Keystroke& k : keys) {
      // int{} makes the two fields print as numbers; as byte-sized values they would be streamed
      // as characters.
      ASSERT_TRUE(pc_could_deliver(k)) << "(" << int{k.character} << ", " << int{k.scan} << ") from "
                                       << testing::PrintToString(bytes);
    }
  }
}

// The keystrokes the bytes decode to in `codeset`.
std::vector<pc::Keystroke> typed_in(const char* codeset, const std::vector<std::string>& reads) {
  // Declared before the decoder, which keeps a pointer to it without owning it, so it is destroyed
  // after the decoder.
  pc::Codeset set(codeset);
  pc::KeyDecoder decoder;
  decoder.read_characters_in(&set);
  std::vector<pc::Keystroke> keys;
  std::int64_t now = 0;
  for (const std::string& bytes : reads) decoder.feed(bytes, now += 5, keys);
  decoder.expire(now + 1000, keys);
  return keys;
}

TEST(TypedInCodeset, CharactersAreReadInTheLocalesCodeset) {
  using Keys = std::vector<pc::Keystroke>;
  const pc::Keystroke foreign = pc::kForeignCharacter;
  EXPECT_EQ(typed_in("ISO-8859-1", {"Caf\xE9 \xFC"}),
            (Keys{{'C', 46}, {'a', 30}, {'f', 33}, {130, 0}, {' ', 57}, {129, 0}}));
  EXPECT_EQ(typed_in("ISO-8859-1", {"\xE1\xA4"}), (Keys{{160, 0}, foreign})) << "á is text, ¤ is not in code page 437";
  // The same byte A4 as in the row above, but another character in this codeset; neither is in
  // code page 437.
  EXPECT_EQ(typed_in("ISO-8859-15", {"\xA4"}), Keys{foreign}) << "the euro sign";
  EXPECT_EQ(typed_in("KOI8-R", {"\xC1"}), Keys{foreign}) << "Cyrillic a";
  EXPECT_EQ(typed_in("ANSI_X3.4-1968", {"a\xE9z"}), (Keys{{'a', 30}, {'z', 44}})) << "no character above 127";
  // A two-byte character cut between reads: A4 has to wait for A2, and the x behind it is typed as
  // usual.
  EXPECT_EQ(typed_in("EUC-JP", {"\xA4", "\xA2x"}), (Keys{foreign, {'x', 45}}));
  // 0x85 is the ellipsis as a single byte and still gives three full stops.
  EXPECT_EQ(typed_in("CP1252", {"\x93" "a\x94\x96\x85"}),
            (Keys{{'"', 40}, {'a', 30}, {'"', 40}, {'-', 12}, {'.', 52}, {'.', 52}, {'.', 52}}))
      << "typographic quotes, dash and ellipsis as their plain forms";
  // Escape sequences and the lone ESC work as before; the codeset applies to the bytes above 127.
  EXPECT_EQ(typed_in("ISO-8859-1", {"\x1b[A\xE9\x1b"}), (Keys{{0, 72}, {130, 0}, {27, 1}}));
}

}  // namespace
