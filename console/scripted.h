// SPDX-License-Identifier: MIT
#pragma once
// The console on the scripted PC, for tests.

namespace console::scripted {

// Installs the scripted PC fresh (pc::scripted::install) and resets the console on it:
// every test starts as a program just started, whatever the one before it left behind.
void install();

}  // namespace console::scripted
