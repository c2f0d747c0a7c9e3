// SPDX-License-Identifier: MIT
// The least a program on the shared C++ run-time holds at its first screen: it loads the
// run-time (an allocation through operator new makes it needed), takes the locale and the
// terminal's description as the programs do, says "ready" and waits to be ended.

#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

int main() {
  ::setlocale(LC_ALL, "");
  int error = 0;
  ::setupterm(nullptr, 1, &error);
  const auto text = std::make_unique<char[]>(8);
  std::snprintf(text.get(), 8, "ready");
  std::puts(text.get());
  std::fflush(stdout);
  ::pause();
}
