// SPDX-License-Identifier: MIT
#include "pc/codeset.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>

namespace pc {
namespace {

// Names the character set of the environment's locale and converts single characters between it
// and Unicode through iconv. locale_codeset asks the C library first and falls back on the text of
// the locale's name. A Codeset holds one iconv descriptor for each direction, and decode and
// encode reset theirs before use, so no call depends on an earlier one. The Unicode side has its
// byte order spelled out: iconv then writes no byte-order mark, and both methods can handle the
// four bytes lowest first on any host.
constexpr const char* kUnicode = "UTF-32LE";

iconv_t handle(void* h) { return static_cast<iconv_t>(h); }
// iconv_open reports failure as (iconv_t)-1, not as null, so a null test would let a failed
// descriptor through.
bool usable(void* h) { return handle(h) != reinterpret_cast<iconv_t>(-1); }

// The locale the environment names for character types, as setlocale(LC_CTYPE, "") reads it.
std::string named_locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset and the next one is tried.
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

// "de_DE.UTF-8@euro" gives "UTF-8"; a name without a codeset gives "".
std::string codeset_in_name(const std::string& locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string::npos) return {};
  // In "de_DE.UTF-8@euro" the dot is at 5 and the '@' at 11, so 11 - 5 - 1 = 5 characters are
  // taken. Without an '@' the length becomes huge and substr stops at the end of the name.
  return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
}

}  // namespace

std::string locale_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied, because a later setlocale may overwrite the string it returned.
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    // nl_langinfo describes the locale in force, so it must be read, and copied, before the old
    // locale is put back.
    codeset = nl_langinfo(CODESET);
  } else {
    codeset = codeset_in_name(named_locale());
    if (codeset.empty()) codeset = "ANSI_X3.4-1968";
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

bool is_utf8(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset) {
    // Upper-cases by ASCII arithmetic, so the result does not depend on the locale.
    if (c != '-' && c != '_') letters.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return letters == "UTF8";
}

Codeset::Codeset(const std::string& name)
    : to_unicode_(iconv_open(kUnicode, name.c_str())), from_unicode_(iconv_open(name.c_str(), kUnicode)) {}

Codeset::~Codeset() {
  if (usable(to_unicode_)) iconv_close(handle(to_unicode_));
  if (usable(from_unicode_)) iconv_close(handle(from_unicode_));
}

std::size_t Codeset::decode(std::string_view s, bool settle, std::optional<char32_t>& c) {
  c.reset();
  if (!usable(to_unicode_)) return 1;
  iconv(handle(to_unicode_), nullptr, nullptr, nullptr, nullptr);
  // iconv wants a writable pointer, hence the copy; eight bytes bound the work on long input.
  std::string input(s.substr(0, 8));
  char* in = input.data();
  std::size_t in_left = input.size();
  std::array<unsigned char, 4> unit{};
  char* out = reinterpret_cast<char*>(unit.data());
  // Room for exactly one UTF-32 unit makes iconv stop after one character. With more input behind
  // it iconv then reports an error, so a full unit is tested before the error is.
  std::size_t out_left = unit.size();
  const std::size_t result = iconv(handle(to_unicode_), &in, &in_left, &out, &out_left);
  const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
  const auto used = static_cast<std::size_t>(in - input.data());
  if (out_left == 0 && used > 0) {
    c = static_cast<char32_t>(unit[0] | unit[1] << 8 | unit[2] << 16 | static_cast<char32_t>(unit[3]) << 24);
    return used;
  }
  if (error == EINVAL && !settle) return 0;  // the rest of the character has not come yet
  if (error == EINVAL) return s.size();
  // Bytes that are no character cost one byte, and decoding can start again at the next.
  return 1;
}

std::string Codeset::encode(char32_t c) {
  if (!usable(from_unicode_)) return {};
  iconv(handle(from_unicode_), nullptr, nullptr, nullptr, nullptr);
  std::array<char, 4> unit = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                              static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 24) & 0xFF)};
  char* in = unit.data();
  std::size_t in_left = unit.size();
  std::array<char, 16> bytes{};
  char* out = bytes.data();
  std::size_t out_left = bytes.size();
  if (iconv(handle(from_unicode_), &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) return {};
  // Writes whatever returns a stateful codeset to its initial state, so that the bytes for one
  // character stand alone.
  if (iconv(handle(from_unicode_), nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) return {};
  return std::string(bytes.data(), static_cast<std::size_t>(out - bytes.data()));
}

bool Codeset::single_byte() {
  if (!usable(to_unicode_)) return false;
  for (int b = 0x80; b < 0x100; ++b) {
    std::optional<char32_t> c;
    // Not settled, a lead byte of a longer character gives 0. An unassigned byte gives 1 and does
    // not count against the codeset.
    if (decode(std::string(1, static_cast<char>(b)), false, c) == 0) return false;
  }
  return true;
}

}  // namespace pc
