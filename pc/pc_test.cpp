// SPDX-License-Identifier: MIT
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pc/scan_codes.h"
#include "pc/scripted.h"

namespace {

// Exercises the software PC on a scripted device: cell words, video memory, cursor, scrolling,
// keys and mode. The fixture installs the device before each of its tests, and the expectations
// lean on that fresh state: blank cells of 0x0720, no keys queued, a colour screen. The first test
// does without it, as it only packs and unpacks words.
class PcTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::scripted::install(); }
};

TEST(CellWordTest, HoldsTheCharacterInTheLowByteAndTheAttributeInTheHigh) {
  static_assert(pc::make_cell('A', 0x1E) == 0x1E41);
  static_assert(pc::make_cell(0xFF, 0x80) == 0x80FF);
  for (const std::uint16_t word : {0x0000, 0x0720, 0x1E41, 0x80FF, 0xFF00, 0xFFFF}) {
    EXPECT_EQ(pc::cell_character(word), word & 0xFF) << word;
    EXPECT_EQ(pc::cell_attribute(word), word >> 8) << word;
    EXPECT_EQ(pc::make_cell(pc::cell_character(word), pc::cell_attribute(word)), word) << word;
  }
}

TEST_F(PcTest, BothSegmentsReachOneVideoMemoryAndStrayAddressesAreIgnored) {
  // A row takes 160 bytes and a cell two, so offset 488 is column 4 of row 3.
  pc::poke(pc::kColourSegment, 3 * 160 + 4 * 2, 0x1E41);
  EXPECT_EQ(pc::peek(pc::kMonoSegment, 3 * 160 + 4 * 2), 0x1E41);
  EXPECT_EQ(pc::cell(4, 3), 0x1E41);

  // 80 by 25 cells fill offsets 0 to 3999, so 4000 is the first past the end; 7 lies inside but is
  // odd and starts no cell.
  const std::uint32_t stray[] = {4000, 4001, 65534, 7};
  for (const std::uint32_t offset : stray) {
    pc::poke(pc::kColourSegment, offset, 0x4242);
    EXPECT_EQ(pc::peek(pc::kColourSegment, offset), 0) << offset;
  }
  pc::poke(0xA000, 0, 0x4242);
  EXPECT_EQ(pc::cell(0, 0), 0x0720);
  EXPECT_EQ(pc::cell(79, 24), 0x0720);
}

TEST_F(PcTest, WriteCellsFillsFromTheCursorAndStopsAtTheEndOfTheScreen) {
  pc::set_cursor_position(78, 24);
  // Only columns 78 and 79 are left, so eight of the ten cells are dropped and the cursor stays
  // put.
  pc::write_cells('x', 0x4E, 10);
  EXPECT_EQ(pc::cell(77, 24), 0x0720);
  EXPECT_EQ(pc::cell(78, 24), 0x4E78);
  EXPECT_EQ(pc::cell(79, 24), 0x4E78);
  int column = 0, row = 0;
  pc::cursor_position(column, row);
  EXPECT_EQ(column, 78);
  EXPECT_EQ(row, 24);
}

TEST_F(PcTest, ScrollingARectangleMovesOnlyItsCellsAndBlanksTheFreedRow) {
  // Each row gets its own letter, so a cell's low byte tells which row it came from.
  for (int row = 0; row < pc::kRows; ++row)
    for (int column = 0; column < pc::kColumns; ++column)
      pc::set_cell(column, row, static_cast<std::uint16_t>(0x0700 | ('A' + row)));
  pc::scroll_rectangle_up(5, 10, 9, 69, 0x1B);
  EXPECT_EQ(pc::cell(10, 5) & 0xFF, 'A' + 6);
  EXPECT_EQ(pc::cell(69, 8) & 0xFF, 'A' + 9);
  EXPECT_EQ(pc::cell(10, 9), 0x1B20);
  EXPECT_EQ(pc::cell(9, 5) & 0xFF, 'A' + 5);
  EXPECT_EQ(pc::cell(10, 10) & 0xFF, 'A' + 10);

  // The scroll up lost row 5's letter, so this one does not undo it: row 6 takes back 'A' + 6 from
  // row 5.
  pc::scroll_rectangle_down(5, 10, 9, 69, 0x70);
  EXPECT_EQ(pc::cell(10, 5), 0x7020);
  EXPECT_EQ(pc::cell(10, 6) & 0xFF, 'A' + 6);
  EXPECT_EQ(pc::cell(10, 9) & 0xFF, 'A' + 9);

  pc::scroll_rectangle_up(30, 90, 40, 100, 0x70);  // wholly off screen: nothing
  pc::scroll_rectangle_up(9, 5, 3, 7, 0x70);       // empty: nothing
  EXPECT_EQ(pc::cell(5, 3) & 0xFF, 'A' + 3);
}

TEST_F(PcTest, KeysComeInOrderAndTheScreenIsShownBeforeEveryWait) {
  pc::scripted::push_key('a', 30);
  pc::scripted::push_extended(59);
  const auto before = pc::scripted::presents();
  EXPECT_TRUE(pc::key_waiting());
  EXPECT_EQ(pc::scripted::presents(), before);
  EXPECT_EQ(pc::read_key(), (pc::Keystroke{'a', 30}));
  EXPECT_EQ(pc::read_key(), (pc::Keystroke{0, 59}));
  EXPECT_FALSE(pc::key_waiting());
  EXPECT_THROW(pc::read_key(), pc::scripted::OutOfKeys);
  EXPECT_GT(pc::scripted::presents(), before);

  pc::pause_seconds(2);
  EXPECT_EQ(pc::scripted::pauses_ms(), 2000);
}

// The exit banner's wait: its full time when no key comes, none when one was typed ahead
// (the terminal ends it at the key typed meanwhile, as the whole-program tests show).
// Whatever was queued, a paste's keys and marks included, is dropped with it: nothing typed
// reaches a later read.
TEST_F(PcTest, APauseOrKeyEndsAtAKeyAndDropsWhatWasTyped) {
  const struct {
    const char* name;
    std::vector<pc::Keystroke> typed;  // typed ahead, before the wait
    long long paused_ms;
  } cases[] = {
      {"no key", {}, 2000},
      {"a key typed ahead", {{'q', pc::scan::of_character('q')}}, 0},
      {"an arrow and a paste typed ahead", {{0, pc::scan::kUp}, pc::kPasteStart, {'a', 0}, {'b', 0}, pc::kPasteEnd}, 0},
      {"a paste that has not ended", {pc::kPasteStart, {'a', 0}}, 0},
  };
  for (const auto& c : cases) {
    pc::scripted::install();
    for (const pc::Keystroke& k : c.typed) pc::scripted::push_key(k.character, k.scan);
    const auto presents = pc::scripted::presents();
    pc::pause_seconds_or_key(2);
    EXPECT_EQ(pc::scripted::pauses_ms(), c.paused_ms) << c.name;
    EXPECT_GT(pc::scripted::presents(), presents) << c.name << ": the banner is shown";
    EXPECT_FALSE(pc::key_waiting()) << c.name;
    EXPECT_FALSE(pc::pasting()) << c.name;
  }
}

// Keys typed one at a time (the key source) after a paste whose end mark never came: a key
// that no paste holds is read as the user's own, the paste ended before it, where the paste
// was taken and where it was refused; text goes on being the paste.
TEST_F(PcTest, AKeyNoPasteHoldsEndsAPasteWhoseEndMarkWasLost) {
  const pc::Keystroke a{'a', pc::scan::of_character('a')};
  const pc::Keystroke b{'b', pc::scan::of_character('b')};
  const pc::Keystroke f1{0, pc::scan::kF1};
  const pc::Keystroke ctrl_c{3, pc::scan::of_character('c')};
  const struct {
    const char* name;
    pc::Paste paste;
    std::vector<pc::Keystroke> typed;
    std::vector<pc::Keystroke> read;  // what read_key gives
    std::vector<bool> pasting;        // pasting() after each
    int bells;
  } cases[] = {
      {"Esc where the paste is taken", pc::Paste::taken, {pc::kPasteStart, a, pc::kEscKey}, {a, pc::kEscKey},
       {true, false}, 0},
      {"F1 where the paste is refused", pc::Paste::refused, {pc::kPasteStart, a, f1}, {f1}, {false}, 1},
      {"Ctrl+C as a key where the paste is taken", pc::Paste::taken, {pc::kPasteStart, ctrl_c}, {ctrl_c}, {false},
       0},
      {"text goes on being the paste", pc::Paste::taken, {pc::kPasteStart, a, b, pc::kPasteEnd, f1}, {a, b, f1},
       {true, true, false}, 0},
  };
  for (const auto& c : cases) {
    pc::scripted::install();
    std::size_t next = 0;
    pc::scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
      if (next == c.typed.size()) return std::nullopt;
      return c.typed[next++];
    });
    for (std::size_t i = 0; i < c.read.size(); ++i) {
      EXPECT_EQ(pc::read_key(pc::CtrlC::is_a_key, c.paste), c.read[i]) << c.name << ", key " << i;
      EXPECT_EQ(pc::pasting(), c.pasting[i]) << c.name << ", key " << i;
    }
    EXPECT_EQ(pc::scripted::bells(), c.bells) << c.name;
    pc::scripted::set_key_source(nullptr);
  }
}

TEST_F(PcTest, VideoModeAndScrollLockFollowTheDevice) {
  EXPECT_EQ(pc::video_mode(), 3);
  pc::scripted::set_colour(false);
  EXPECT_EQ(pc::video_mode(), 7);
  EXPECT_EQ(pc::shift_state() & pc::kScrollLockBit, 0);
  pc::scripted::set_scroll_lock(true);
  EXPECT_EQ(pc::shift_state() & pc::kScrollLockBit, pc::kScrollLockBit);
}

}  // namespace
