// SPDX-License-Identifier: MIT
#pragma once
// A program run as if the clock read another time: the environment that preloads
// libfaketime (Debian's faketime package) into it, the clock starting at that time and
// going on from there. Only the program's own clock is moved; file times stay true.

#include <string>
#include <vector>

namespace tmuxtest {

// The seconds of a day, for the times below.
inline constexpr long kDaySeconds = 86400;
// Tuesday 5 January 2027, 10:00 UTC: day 0 of the tests that move the clock.
inline constexpr long kDayZero = 1799143200;

// "NAME=value" entries that start the program's clock at `utc_seconds`, in the zone UTC.
std::vector<std::string> clock_at(long utc_seconds);
// The same `days` after kDayZero (and `hours` more).
std::vector<std::string> on_day(int days, int hours = 0);

}  // namespace tmuxtest
