// SPDX-License-Identifier: MIT
// Terminal bytes into the key decoder. The input chooses the keyboard kind, the escape delay,
// sequences learned from terminfo, whether pastes are marked, and the bytes in pieces with
// the times they arrive. Checked: bytes that arrive in pieces at one moment give the same
// keys as the same bytes in one read, and once the longest wait (the escape delay and the
// grace of a started sequence, or a paste's silence) has passed nothing is left pending: no
// paste is left open.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "pc/keydecode.h"
#include "pc/scan_codes.h"

namespace {

// Whether every paste the keys start also ends in them.
bool pastes_closed(const std::vector<pc::Keystroke>& keys) {
  bool open = false;
  for (const pc::Keystroke& k : keys) {
    if (k == pc::kPasteStart || k == pc::kPasteEnd) {
      if (open == (k == pc::kPasteStart)) return false;
      open = k == pc::kPasteStart;
    }
  }
  return !open;
}

struct Piece {
  std::string bytes;
  int gap_ms;  // time since the piece before
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto kind = input.ConsumeBool() ? pc::KeyboardKind::xterm : pc::KeyboardKind::linux_console;
  const int delay = std::clamp(pc::escape_delay_from(input.ConsumeRandomLengthString(6).c_str()), 1, 1000);
  const int longest_wait = std::max(delay + pc::kSequenceGraceMs, pc::kPasteSilenceMs);
  const bool marked_pastes = input.ConsumeBool();

  std::vector<std::pair<std::string, pc::Keystroke>> learned(input.ConsumeIntegralInRange(0, 3));
  for (auto& [bytes, key] : learned) {
    bytes = input.ConsumeRandomLengthString(8);
    key = pc::Keystroke{input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>()};
  }
  std::vector<Piece> pieces;
  std::string all;
  while (input.remaining_bytes() > 0) {
    Piece piece{input.ConsumeRandomLengthString(24), input.ConsumeIntegralInRange(0, 2 * delay)};
    all += piece.bytes;
    pieces.push_back(std::move(piece));
  }

  const auto decoder = [&] {
    pc::KeyDecoder d(kind, delay);
    for (const auto& [bytes, key] : learned) d.add_sequence(bytes, key);
    if (marked_pastes) d.set_paste_marks("\x1b[200~", "\x1b[201~");
    return d;
  };

  // All at once, then settled.
  std::vector<pc::Keystroke> whole;
  pc::KeyDecoder at_once = decoder();
  at_once.feed(all, 0, whole);
  at_once.expire(longest_wait, whole);
  FUZZ_CHECK(!at_once.deadline());
  FUZZ_CHECK(pastes_closed(whole));

  // In pieces, all within one moment: the same keys.
  std::vector<pc::Keystroke> pieced;
  pc::KeyDecoder in_pieces = decoder();
  for (const Piece& piece : pieces) in_pieces.feed(piece.bytes, 0, pieced);
  in_pieces.expire(longest_wait, pieced);
  FUZZ_CHECK(pieced == whole);
  FUZZ_CHECK(!in_pieces.deadline());

  // In pieces at their own times: whatever keys, and nothing left once the longest wait has passed.
  std::vector<pc::Keystroke> timed;
  pc::KeyDecoder over_time = decoder();
  std::int64_t now = 0;
  for (const Piece& piece : pieces) {
    now += piece.gap_ms;
    if (const auto due = over_time.deadline(); due && *due < now) over_time.expire(*due, timed);
    over_time.feed(piece.bytes, now, timed);
  }
  over_time.expire(now + longest_wait, timed);
  FUZZ_CHECK(!over_time.deadline());
  FUZZ_CHECK(pastes_closed(timed));
  return 0;
}
