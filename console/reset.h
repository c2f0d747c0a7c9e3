// SPDX-License-Identifier: MIT
#pragma once
// The console's own state back to that of a program just started. Nothing outside console/
// includes this header; tests reach it through console/scripted.h.

namespace console {

// The whole screen as the text window, light grey on black and no scan code owed by getch.
void reset();

}  // namespace console
