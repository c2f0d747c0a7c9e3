// SPDX-License-Identifier: MIT
#include "pc/keydecode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "pc/codeset.h"
#include "pc/cp437.h"
#include "pc/scan_codes.h"
#include "pc/utf8.h"

namespace pc {
namespace {

constexpr char kEsc = '\x1b';

constexpr Keystroke kBackspaceKey{8, scan::kBackspace};
constexpr Keystroke kEnterKey{13, scan::kEnter};

// CSI M, then the button and the column and row, one byte each.
constexpr std::size_t kOldMouseReportLength = 6;

// Modifier bits of the xterm modifier parameter (the parameter minus one).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The keystroke of one byte below 128 that is not ESC.
std::optional<Keystroke> plain_key(unsigned char b) {
  switch (b) {
    case 0: return Keystroke{0, scan::of_character('2')};  // Ctrl+@
    case 8:
    case 127: return kBackspaceKey;
    case 9: return Keystroke{9, scan::kTab};
    case 10: return Keystroke{10, scan::of_character('j')};  // Ctrl+J
    case 13: return kEnterKey;
    case 28: return Keystroke{28, scan::of_character('\\')};
    case 29: return Keystroke{29, scan::of_character(']')};
    case 30: return Keystroke{30, scan::of_character('6')};
    case 31: return Keystroke{31, scan::of_character('-')};
    default: break;
  }
  if (b >= 1 && b <= 26) return Keystroke{b, scan::of_character(static_cast<char>('a' + b - 1))};
  if (b >= 32 && b < 127) return Keystroke{b, scan::of_character(static_cast<char>(b))};
  return std::nullopt;
}

// Alt with a letter or a key of the top row; Alt with other keys gives nothing on the PC.
std::optional<Keystroke> alt_key(char c) {
  if (is_letter(c)) return Keystroke{0, scan::of_character(c)};
  constexpr std::string_view kTopRow = "1234567890-=";
  const std::size_t place = kTopRow.find(c);
  if (c == '\0' || place == std::string_view::npos) return std::nullopt;
  return Keystroke{0, static_cast<std::uint8_t>(scan::kAltTopRow + place)};
}

std::optional<Keystroke> edit_key(std::uint8_t scan, int modifiers) {
  if ((modifiers & (kAlt | kMeta)) != 0) return std::nullopt;
  if ((modifiers & kCtrl) != 0) {
    switch (scan) {
      case scan::kLeft: return Keystroke{0, scan::kCtrlLeft};
      case scan::kRight: return Keystroke{0, scan::kCtrlRight};
      case scan::kEnd: return Keystroke{0, scan::kCtrlEnd};
      case scan::kPgDn: return Keystroke{0, scan::kCtrlPgDn};
      case scan::kHome: return Keystroke{0, scan::kCtrlHome};
      case scan::kPgUp: return Keystroke{0, scan::kCtrlPgUp};
      default: return std::nullopt;
    }
  }
  return Keystroke{0, scan};
}

// The key numbered `number` in `keys`, or null.
const TildeKey* numbered(std::span<const TildeKey> keys, int number) {
  const auto found =
      std::find_if(keys.begin(), keys.end(), [number](const TildeKey& key) { return key.number == number; });
  return found == keys.end() ? nullptr : &*found;
}

// F1..F10 with Alt, Ctrl or Shift (the BIOS looks at them in that order), and F12 alone.
std::optional<Keystroke> function_key(int n, int modifiers) {
  if (n == 12) return modifiers == 0 ? std::optional<Keystroke>{Keystroke{0, scan::kF12}} : std::nullopt;
  if (n < 1 || n > 10) return std::nullopt;
  const auto key = [n](int first) { return Keystroke{0, static_cast<std::uint8_t>(first + n - 1)}; };
  if ((modifiers & (kAlt | kMeta)) != 0) return key(scan::kAltF1);
  if ((modifiers & kCtrl) != 0) return key(scan::kCtrlF1);
  if ((modifiers & kShift) != 0) return key(scan::kShiftF1);
  return key(scan::kF1);
}

// The key of the final byte of CSI or SS3 sequences for cursor keys and F1..F4.
std::optional<Keystroke> letter_key(char final, int modifiers) {
  switch (final) {
    case 'A': return edit_key(scan::kUp, modifiers);
    case 'B': return edit_key(scan::kDown, modifiers);
    case 'C': return edit_key(scan::kRight, modifiers);
    case 'D': return edit_key(scan::kLeft, modifiers);
    case 'H': return edit_key(scan::kHome, modifiers);
    case 'F': return edit_key(scan::kEnd, modifiers);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(final - 'P' + 1, modifiers);
    default: return std::nullopt;
  }
}

// The number pad's keys in keypad transmit mode (SS3 and a final byte), as the PC's number
// pad gives them with Num Lock on: the character and the key's own scan code. Ctrl, Alt
// and Meta with them give nothing.
std::optional<Keystroke> keypad_key(char final, int modifiers) {
  if ((modifiers & (kCtrl | kAlt | kMeta)) != 0) return std::nullopt;
  if (final >= 'p' && final <= 'y') {
    constexpr std::array<std::uint8_t, 10> kDigitScan = {scan::kIns,  scan::kEnd,  scan::kDown,  scan::kPgDn,
                                                         scan::kLeft, scan::kPad5, scan::kRight, scan::kHome,
                                                         scan::kUp,   scan::kPgUp};
    return Keystroke{static_cast<std::uint8_t>('0' + final - 'p'), kDigitScan[static_cast<std::size_t>(final - 'p')]};
  }
  switch (final) {
    case 'n': return Keystroke{'.', scan::kDel};
    case 'k': return Keystroke{'+', scan::kPadPlus};
    case 'm': return Keystroke{'-', scan::kPadMinus};
    case 'j': return Keystroke{'*', scan::kPadStar};
    case 'o': return Keystroke{'/', scan::of_character('/')};
    case 'l': return Keystroke{',', scan::of_character(',')};
    case 'X': return Keystroke{'=', scan::of_character('=')};
    default: return std::nullopt;
  }
}

// The numbers of a CSI parameter string ("15;5"); sub-parameters after ':' are ignored.
std::vector<int> parameters(std::string_view p) {
  std::vector<int> numbers;
  while (true) {
    const std::size_t end = std::min(p.find(';'), p.size());
    std::string_view field = p.substr(0, end);
    field = field.substr(0, std::min(field.find(':'), field.size()));
    int value = 0;
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    numbers.push_back(ec == std::errc{} && ptr == field.data() + field.size() && !field.empty() ? value : -1);
    if (end == p.size()) break;
    p.remove_prefix(end + 1);
  }
  return numbers;
}

// The modifier bits of an xterm modifier parameter (absent or 1: none).
int modifier_bits(int parameter) { return parameter > 1 && parameter < 256 ? parameter - 1 : 0; }

bool is_parameter_byte(char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate_byte(char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final_byte(char c) { return c >= 0x40 && c <= 0x7E; }

// What a typed character above 127, `used` bytes long, gives: the plain characters of a
// typographic one, else its code page 437 code with scan code 0, or kForeignCharacter when
// the code page lacks it.
DecodedKey typed_character(std::size_t used, char32_t c) {
  if (const std::string_view plain = cp437::plain_form(c); !plain.empty()) return {used, std::nullopt, plain};
  const std::uint8_t code = cp437::from_unicode(c);
  return {used, code != 0 ? Keystroke{code, 0} : kForeignCharacter};
}

// Decodes one UTF-8 character at the start of `s`: a code page 437 character gives its code,
// a character the code page lacks gives kForeignCharacter, and so does a code point past
// U+10FFFF; other bytes that are no character give nothing.
DecodedKey decode_utf8(std::string_view s, bool settle) {
  const utf8::Decoded decoded = utf8::decode(s);
  if (decoded.form == utf8::Form::character || decoded.form == utf8::Form::past_unicode)
    return typed_character(decoded.length, decoded.code_point);
  if (decoded.form == utf8::Form::cut_short) return {settle ? decoded.length : 0, std::nullopt};
  return {decoded.length, std::nullopt};
}

// Decodes one character of a codeset other than UTF-8 at the start of `s`, as decode_utf8.
DecodedKey decode_in_codeset(Codeset& codeset, std::string_view s, bool settle) {
  std::optional<char32_t> c;
  const std::size_t used = codeset.decode(s, settle, c);
  if (!c) return {used, std::nullopt};
  return typed_character(used, *c);
}

}  // namespace

int escape_delay_from(const char* value) {
  if (value == nullptr) return kEscapeDelayMs;
  const std::string_view text(value);
  int delay = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), delay);
  const bool digits_only = !text.empty() && text[0] != '-';
  if (error != std::errc{} || end != text.data() + text.size() || !digits_only) return kEscapeDelayMs;
  return delay;
}

KeyDecoder::KeyDecoder(KeyboardKind kind, int escape_delay_ms) : kind_(kind), escape_delay_ms_(escape_delay_ms) {}

void KeyDecoder::add_sequence(std::string bytes, Keystroke key) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;
  if (key == kPasteStart || key == kPasteEnd) return;  // only the paste marks themselves give those
  learned_.emplace_back(std::move(bytes), key);
}

void KeyDecoder::set_paste_marks(std::string start, std::string end) {
  paste_start_ = std::move(start);
  paste_end_ = std::move(end);
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms, std::vector<Keystroke>& keys) {
  expire(now_ms, keys);
  pending_.append(bytes);
  last_arrival_ms_ = now_ms;
  decode(false, keys);
}

void KeyDecoder::expire(std::int64_t now_ms, std::vector<Keystroke>& keys) {
  if (const std::optional<std::int64_t> due = pending_deadline(); due && now_ms >= *due) decode(true, keys);
  if (pasting_ && now_ms >= last_arrival_ms_ + kPasteSilenceMs) end_silent_paste(keys);
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
  std::optional<std::int64_t> due = pending_deadline();
  if (pasting_) {
    const std::int64_t silence = last_arrival_ms_ + kPasteSilenceMs;
    due = due ? std::min(*due, silence) : silence;
  }
  return due;
}

std::optional<std::int64_t> KeyDecoder::pending_deadline() const {
  if (pending_.empty()) return std::nullopt;
  const bool sequence_started =
      pending_.size() >= 2 && pending_[0] == kEsc && (pending_[1] == '[' || pending_[1] == 'O');
  return last_arrival_ms_ + escape_delay_ms_ + (sequence_started ? kSequenceGraceMs : 0);
}

// The paste's end mark has not come, and no byte has for a while: what waits of the paste
// (a piece of a sequence) is settled as pasted bytes are, and the paste ends there.
void KeyDecoder::end_silent_paste(std::vector<Keystroke>& keys) {
  decode(true, keys);
  if (!pasting_) return;
  pasting_ = false;
  after_pasted_cr_ = false;
  keys.push_back(kPasteEnd);
}

void KeyDecoder::decode(bool settle, std::vector<Keystroke>& keys) {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(done);
    const DecodedKey decoded = pasting_ ? decode_pasted(rest, settle) : decode_one(rest, settle);
    if (decoded.used == 0) break;
    if (decoded.key == kPasteStart || decoded.key == kPasteEnd) pasting_ = decoded.key == kPasteStart;
    if (pasting_) after_pasted_cr_ = rest[decoded.used - 1] == '\r';
    if (decoded.key) keys.push_back(*decoded.key);
    for (const char c : decoded.plain) keys.push_back(*plain_key(static_cast<unsigned char>(c)));
    done += decoded.used;
  }
  pending_.erase(0, done);
}

// Decodes the key at the start of `s`. With `settle` the bytes there are all there will be,
// and something is always taken.
DecodedKey KeyDecoder::decode_one(std::string_view s, bool settle) const {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == kEsc) return decode_escape(s, settle);
  if (b >= 0x80 && codeset_ != nullptr) return decode_in_codeset(*codeset_, s, settle);
  if (b >= 0x80) return decode_utf8(s, settle);
  return {1, plain_key(b)};
}

// Pasted bytes: text, line ends and tabs, up to the paste's end mark. Nothing else of a
// paste gives a key: a paste is text.
DecodedKey KeyDecoder::decode_pasted(std::string_view s, bool settle) const {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == kEsc) {
    if (s.starts_with(paste_end_)) return {paste_end_.size(), kPasteEnd};
    if (!settle && s.size() < paste_end_.size() && std::string_view(paste_end_).starts_with(s)) return {};
    return {decode_escape(s, settle).used, std::nullopt};  // a sequence in the pasted text: dropped whole
  }
  if (b == '\r') return {1, kEnterKey};
  if (b == '\n') return {1, after_pasted_cr_ ? std::nullopt : std::optional<Keystroke>(kEnterKey)};
  if (b == '\t' || (b >= 0x20 && b < 0x7F)) return {1, plain_key(b)};
  if (b < 0x80) return {1, std::nullopt};
  return decode_one(s, settle);
}

DecodedKey KeyDecoder::decode_escape(std::string_view s, bool settle) const {
  if (!paste_start_.empty()) {
    if (s.starts_with(paste_start_)) return {paste_start_.size(), kPasteStart};
    if (!settle && s.size() < paste_start_.size() && std::string_view(paste_start_).starts_with(s)) return {};
  }
  DecodedKey longest_learned;
  for (const auto& [sequence, learned] : learned_) {
    if (s.starts_with(sequence) && sequence.size() > longest_learned.used) longest_learned = {sequence.size(), learned};
    if (!settle && sequence.size() > s.size() && std::string_view(sequence).starts_with(s)) return {};
  }
  if (longest_learned.used != 0) return longest_learned;
  if (s.size() == 1) {
    if (!settle) return {};
    return {1, kEscKey};
  }
  switch (s[1]) {
    case kEsc: return {1, kEscKey};
    case '[': return decode_csi(s, settle);
    case 'O': return decode_ss3(s, settle);
    default: break;
  }
  if (static_cast<unsigned char>(s[1]) >= 0x80) return {1, std::nullopt};  // ESC before a UTF-8 character: dropped
  return {2, alt_key(s[1])};
}

DecodedKey KeyDecoder::decode_csi(std::string_view s, bool settle) const {
  if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1..F5: CSI [ A .. CSI [ E
    if (s.size() == 3) return {settle ? 3u : 0u, std::nullopt};
    if (s[3] >= 'A' && s[3] <= 'E') return {4, function_key(s[3] - 'A' + 1, 0)};
    return {4, std::nullopt};
  }
  if (s.size() >= 3 && s[2] == 'M') {  // a mouse report in the old form: CSI M and three bytes
    if (s.size() < kOldMouseReportLength) return {settle ? s.size() : 0, std::nullopt};
    return {kOldMouseReportLength, std::nullopt};
  }
  std::size_t i = 2;
  while (i < s.size() && is_parameter_byte(s[i])) ++i;
  const std::size_t parameters_end = i;
  while (i < s.size() && is_intermediate_byte(s[i])) ++i;
  if (i == s.size()) return {settle ? s.size() : 0, std::nullopt};
  if (!is_final_byte(s[i])) return {i, std::nullopt};  // broken off by a byte that cannot be in it: dropped
  const std::string_view p = s.substr(2, parameters_end - 2);
  const bool private_form = !p.empty() && (p[0] == '<' || p[0] == '=' || p[0] == '>' || p[0] == '?');
  std::optional<Keystroke> key;
  if (parameters_end == i && !private_form) {
    const std::vector<int> n = parameters(p);
    const int modifiers = modifier_bits(n.size() > 1 ? n[1] : 1);
    if (s[i] == '~') {
      key = tilde_key(n[0], modifiers);
    } else if (s[i] == 'Z') {
      key = Keystroke{0, scan::kTab};  // Shift+Tab
    } else if (n[0] == -1 || n[0] == 1) {
      key = letter_key(s[i], modifiers);
    }
  }
  return {i + 1, key};
}

DecodedKey KeyDecoder::decode_ss3(std::string_view s, bool settle) const {
  const DecodedKey alt_o{2, alt_key('O')};
  if (s.size() == 2) return settle ? alt_o : DecodedKey{};
  std::size_t i = 2;
  int modifiers = 0;
  if (s[2] >= '1' && s[2] <= '9') {  // the modifier inside SS3 that some terminals send
    if (s.size() == 3) return {settle ? 3u : 0u, std::nullopt};
    modifiers = modifier_bits(s[2] - '0');
    i = 3;
  }
  if (!is_final_byte(s[i])) return alt_o;
  if (s[i] == 'M') return {i + 1, kEnterKey};  // the number pad's Enter
  if (const std::optional<Keystroke> keypad = keypad_key(s[i], modifiers)) return {i + 1, keypad};
  return {i + 1, letter_key(s[i], modifiers)};
}

std::optional<Keystroke> KeyDecoder::tilde_key(int number, int modifiers) const {
  const TildeKey* found = kind_ == KeyboardKind::linux_console ? numbered(kLinuxConsoleTildeKeys, number) : nullptr;
  if (found == nullptr) found = numbered(kTildeKeys, number);
  if (found == nullptr) return std::nullopt;
  switch (found->kind) {
    case TildeKey::Kind::edit: return edit_key(static_cast<std::uint8_t>(found->key), modifiers);
    case TildeKey::Kind::function: return function_key(found->key, modifiers);
    case TildeKey::Kind::shifted_function: return function_key(found->key, kShift);
  }
  return std::nullopt;
}

}  // namespace pc
