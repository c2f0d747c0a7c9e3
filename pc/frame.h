// SPDX-License-Identifier: MIT
#pragma once
// One picture of the software PC as a device is to show it: the cells and the cursor.

#include <cstdint>
#include <span>

#include "pc/pc.h"

namespace pc {

struct Frame {
  std::span<const std::uint16_t, kCells> cells;  // row by row
  int cursor_column;
  int cursor_row;  // row 25 or more: the cursor is hidden
  std::uint16_t cursor_shape;
};

}  // namespace pc
