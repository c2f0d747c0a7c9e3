// SPDX-License-Identifier: MIT
// A script that appends to the verse file while people edit it: numbered verse records (the
// tests' own, from the number given on) appended one by one through the verse module, with a
// pause of the milliseconds given after each, to the verse file of the current directory,
// until a file named "stop" appears there or the most given is reached. Exit status 0 when
// every append landed (over a broken end too, which the verse module keeps aside).
//
//   verse_appender FIRST MOST PAUSE_MS

#include <poll.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/harness/verse_fixture.h"
#include "verses/verses.h"

namespace {

bool stop_asked() {
  struct stat st {};
  return ::stat("stop", &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: verse_appender FIRST MOST PAUSE_MS\n");
    return 2;
  }
  const int first = std::atoi(argv[1]);
  const int most = std::atoi(argv[2]);
  const int pause_ms = std::atoi(argv[3]);
  for (int i = 0; i < most && !stop_asked(); ++i) {
    const std::string bytes = tmuxtest::numbered_record(first + i);
    verses::TALVO record;
    std::memcpy(&record, bytes.data(), sizeof record);
    if (verses::append_record(record) == verses::Appended::failed) {
      std::fprintf(stderr, "verse_appender: record %d was not appended\n", first + i);
      return 1;
    }
    if (pause_ms > 0) ::poll(nullptr, 0, pause_ms);
  }
  return 0;
}
