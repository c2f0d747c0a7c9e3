// SPDX-License-Identifier: MIT
#include "pc/utf8.h"

namespace pc::utf8 {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence a lead byte starts, or 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

Decoded decode(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const std::size_t length = sequence_length(lead);
  if (length == 0) return {Form::stray, 1, 0};
  if (length == 1) return {Form::character, 1, lead};
  // The shift keeps only the lead's payload bits: for length 3, 0x7F >> 3 is 0x0F, so 0xE2 gives
  // 2.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    // Checked before s[i] is read, which keeps the index in range; cut_short thus means every byte
    // present was good.
    if (i == s.size()) return {Form::cut_short, i, 0};
    const auto b = static_cast<unsigned char>(s[i]);
    if (!is_continuation(b)) return {Form::broken, i, 0};
    c = c << 6 | (b & 0x3F);
  }
  // Two-byte forms need no test, since sequence_length already refuses the leads 0xC0 and 0xC1.
  if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000)) return {Form::overlong, length, c};
  if (c >= 0xD800 && c <= 0xDFFF) return {Form::surrogate, length, c};
  // Still needed after the lead check: 0xF4 is accepted, yet its sequences can spell up to
  // 0x13FFFF.
  if (c > 0x10FFFF) return {Form::past_unicode, length, c};
  return {Form::character, length, c};
}

}  // namespace pc::utf8
