// SPDX-License-Identifier: MIT
// The help file: indexed by load_help, a topic shown by help() on the scripted PC under a
// stream of keys, and the rest read line by line. The input gives the file (the front), the
// topic, the window's corner and the keys (taken from the end). Checked: when the help
// window closes, the screen and the cursor are exactly as before, and every line read fits
// its 80-character buffer.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/fuzz_dir.h"
#include "help/thelp.h"
#include "pc/pc.h"
#include "pc/scan_codes.h"
#include "pc/scripted.h"
#include "window/twindow.h"

namespace {

std::vector<std::uint16_t> screen() {
  std::vector<std::uint16_t> cells;
  for (int row = 0; row < pc::kRows; ++row)
    for (int column = 0; column < pc::kColumns; ++column) cells.push_back(pc::cell(column, row));
  return cells;
}

// The name of the n-th topic line of the file (modulo their number), or "" when it has none.
std::string topic_name(const std::string& file, unsigned n) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < file.size(); at = file.find('\n', at) + 1) {
    if (file[at] == '<') names.push_back(file.substr(at + 1, 8));
    if (file.find('\n', at) == std::string::npos) break;
  }
  return names.empty() ? "" : names[n % names.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  FuzzedDataProvider input(data, size);
  const std::string contents = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, size));
  // load_help indexes a file once per name, so the name changes from one input to the next.
  static const std::string names[] = {fuzz::scratch_path("talvhelp.hlp"), fuzz::scratch_path("other.hlp")};
  static bool second_name = false;
  second_name = !second_name;
  const char* name = names[second_name ? 1 : 0].c_str();
  std::ofstream(name, std::ios::binary | std::ios::trunc) << contents;

  pc::scripted::install();
  for (int i = 0; i < pc::kCells; ++i)
    pc::set_cell(i % pc::kColumns, i / pc::kColumns, static_cast<std::uint16_t>(i * 7919));
  pc::set_cursor_position(input.ConsumeIntegralInRange(0, 79), input.ConsumeIntegralInRange(0, 24));

  load_help(name);
  const std::string topic =
      input.ConsumeBool() ? topic_name(contents, input.ConsumeIntegral<unsigned>()) : input.ConsumeBytesAsString(8);
  set_help(topic.c_str(), input.ConsumeIntegralInRange(-4, 90), input.ConsumeIntegralInRange(-4, 30));

  const std::vector<std::uint16_t> before = screen();
  int column = 0;
  int row = 0;
  pc::cursor_position(column, row);

  // F1 opens the window; while it is open the other keys only ring, and F1 closes it. Then
  // (or at once, when there is no such topic) the caller reads 'x'.
  std::vector<pc::Keystroke> keys;
  for (int n = input.ConsumeIntegralInRange(0, 8); n > 0; --n) {
    const pc::Keystroke key{input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>()};
    if (key::code_of(key) != key::F1) keys.push_back(key);
  }
  std::size_t next = 0;
  pc::scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
    if (ibmpc::state().helping == 0) return pc::Keystroke{'x', pc::scan::of_character('x')};
    if (next < keys.size()) return keys[next++];
    return key::keystroke_of(key::F1);
  });
  pc::scripted::push_extended(pc::scan::kF1);
  FUZZ_CHECK(get_char() == 'x');
  pc::scripted::set_key_source(nullptr);

  FUZZ_CHECK(screen() == before);
  int column_after = -1;
  int row_after = -1;
  pc::cursor_position(column_after, row_after);
  FUZZ_CHECK(column_after == column && row_after == row);
  FUZZ_CHECK(ibmpc::state().helping == 0 && twindow::stack().listhead == nullptr);

  char line[80];
  for (int lines = 0; lines < 4; ++lines) {
    std::memset(line, 'z', sizeof line);
    thelp::getline(line);
    FUZZ_CHECK(std::memchr(line, '\0', sizeof line) != nullptr);
  }
  return 0;
}
