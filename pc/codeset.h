// SPDX-License-Identifier: MIT
#pragma once
// The character set of the user's locale, for the bytes a terminal sends and shows when it is
// not UTF-8, and for the plain quiz's lines: the locale's codeset and conversions between it
// and Unicode (the C library's iconv).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The codeset (nl_langinfo(CODESET)) of the character-type locale the environment names
// (LC_ALL, LC_CTYPE, LANG): "UTF-8", "ISO-8859-1", "ANSI_X3.4-1968" for the C locale. When
// the named locale is not installed, the codeset its name gives ("de_DE.UTF-8" gives UTF-8),
// else that of the C locale. The program's own locale is left as it was.
std::string locale_codeset();

// Whether `codeset` names UTF-8 ("UTF-8", "utf8", ...).
bool is_utf8(std::string_view codeset);

// Conversions between one codeset and Unicode. A codeset the C library does not know
// converts nothing: every byte above 127 is then an unknown character.
class Codeset {
 public:
  explicit Codeset(const std::string& name);
  ~Codeset();
  Codeset(const Codeset&) = delete;
  Codeset& operator=(const Codeset&) = delete;

  // Decodes the character at the start of `s` (its first byte is above 127): returns the
  // bytes it takes, with the character in `c`, or with `c` empty for bytes that are no
  // character (they are dropped). 0 when the character is not complete yet and more may
  // come; with `settle` nothing more comes and something is always taken.
  std::size_t decode(std::string_view s, bool settle, std::optional<char32_t>& c);

  // The codeset's bytes for `c`; empty when it has none.
  std::string encode(char32_t c);

  // True when every character is one byte (ISO-8859-n, KOI8-R, the Windows code pages).
  bool single_byte();

 private:
  void* to_unicode_;  // iconv_t, or (iconv_t)-1
  void* from_unicode_;
};

}  // namespace pc
