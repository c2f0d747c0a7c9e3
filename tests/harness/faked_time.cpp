// SPDX-License-Identifier: MIT
#include "tests/harness/faked_time.h"

#include <time.h>

namespace tmuxtest {

std::vector<std::string> clock_at(long utc_seconds) {
  const time_t t = utc_seconds;
  struct tm when {};
  ::gmtime_r(&t, &when);
  char text[32];
  ::strftime(text, sizeof text, "@%Y-%m-%d %H:%M:%S", &when);
  // The sanitizers' run-time wants to come first among the libraries; libfaketime before it
  // does no harm.
  return {std::string("LD_PRELOAD=") + TALV_FAKETIME_LIBRARY, std::string("FAKETIME=") + text, "TZ=UTC0",
          "NO_FAKE_STAT=1", "ASAN_OPTIONS=verify_asan_link_order=0"};
}

std::vector<std::string> on_day(int days, int hours) {
  return clock_at(kDayZero + days * kDaySeconds + hours * 3600L);
}

}  // namespace tmuxtest
