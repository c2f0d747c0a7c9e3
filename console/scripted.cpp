// SPDX-License-Identifier: MIT
#include "console/scripted.h"

#include "console/reset.h"
#include "pc/scripted.h"

namespace console::scripted {

// The device goes first, so the reset meets a fresh one.
void install() {
  pc::scripted::install();
  console::reset();
}

}  // namespace console::scripted
