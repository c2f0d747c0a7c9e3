// SPDX-License-Identifier: MIT
// The editor under a stream of keys on the scripted PC. The input gives the window's place
// and size, the buffer's shape (at least a windowful, perhaps a piece of a line after the
// last whole line) and bytes, and the keys: printable characters, the editor's command keys,
// raw keystrokes and Scroll Lock changes; the stream ends with Esc. Checked: the bytes after
// the last whole line are never touched, and once the editor is done it leaves no window
// behind but its own and the message window.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "editor/commands.h"
#include "editor/editor.h"
#include "fuzz/check.h"
#include "pc/scripted.h"
#include "window/twindow.h"

namespace {

// The editor's commands but those that end the editing (Esc, F2), in the table's order.
const std::vector<int> kCommandKeys = [] {
  std::vector<int> keys;
  for (const editor::Command& command : editor::commands())
    if (command.key != key::ESC && command.key != key::F2) keys.push_back(command.key);
  return keys;
}();

// The next key of the stream. Once the input is used up: Esc, and 'n' for the question
// whether to erase the text, in turns; nothing (the script's end) when the editor goes on
// reading after a good many of them.
std::optional<pc::Keystroke> next_key(FuzzedDataProvider& input, int& endings) {
  if (input.remaining_bytes() == 0) {
    if (++endings > 64) return std::nullopt;
    return key::keystroke_of(endings % 2 == 1 ? key::ESC : 'n');
  }
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0: return pc::Keystroke{input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>()};
    case 1:
      pc::scripted::set_scroll_lock(input.ConsumeBool());
      return key::keystroke_of(kCommandKeys[input.ConsumeIntegralInRange<std::size_t>(0, kCommandKeys.size() - 1)]);
    case 2:
    case 3:
      return key::keystroke_of(kCommandKeys[input.ConsumeIntegralInRange<std::size_t>(0, kCommandKeys.size() - 1)]);
    default: return key::keystroke_of(input.ConsumeIntegralInRange(32, 126));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  pc::scripted::install();
  const int cols = input.ConsumeIntegralInRange(1, 78);
  const int rows = input.ConsumeIntegralInRange(1, 23);
  WINDOW* wnd =
      establish_window(input.ConsumeIntegralInRange(0, 79), input.ConsumeIntegralInRange(0, 24), rows + 2, cols + 2);
  if (wnd == nullptr) return 0;
  display_window(wnd);
  const int wwd = wnd->_ww - 2;
  const int wht = wnd->_wh - 2;
  if (wwd < 1 || wht < 1) {
    close_all();
    return 0;
  }
  const std::size_t whole =
      static_cast<std::size_t>(wwd) * static_cast<std::size_t>(wht + input.ConsumeIntegralInRange(0, 6));
  const std::size_t bsize = whole + input.ConsumeIntegralInRange<std::size_t>(0, static_cast<std::size_t>(wwd) - 1);
  std::vector<char> buffer(bsize, ' ');
  const std::vector<char> text = input.ConsumeBytes<char>(input.ConsumeIntegralInRange<std::size_t>(0, bsize));
  std::copy(text.begin(), text.end(), buffer.begin());
  for (std::size_t i = whole; i < bsize; ++i) buffer[i] = static_cast<char>(0xA5 ^ i);
  const std::vector<char> tail(buffer.begin() + static_cast<long>(whole), buffer.end());

  int endings = 0;
  pc::scripted::set_key_source([&] { return next_key(input, endings); });
  bool finished = true;
  try {
    text_editor(wnd, buffer.data(), static_cast<unsigned>(bsize));
  } catch (const pc::scripted::OutOfKeys&) {
    finished = false;
  }
  pc::scripted::set_key_source(nullptr);
  FUZZ_CHECK(std::equal(tail.begin(), tail.end(), buffer.begin() + static_cast<long>(whole)));
  clear_message();
  FUZZ_CHECK(!finished || (twindow::stack().listhead == wnd && twindow::stack().listtail == wnd));
  close_all();
  return 0;
}
