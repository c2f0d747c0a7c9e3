// SPDX-License-Identifier: MIT
#include "practice/calendar.h"

#include <time.h>

namespace practice {
namespace {

// Turns UTC times into local day numbers and day numbers into English text. offset_at finds the
// zone's offset, day_of adds it before dividing into days, and date_text needs no zone.
constexpr std::int64_t kDay = 86400;

// The whole quotient rounded down, for times before 1970 too.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

// The header declares offsets_ before today_, so the remembered offsets are initialised before
// day_of uses them here.
Calendar::Calendar(std::int64_t now) : now_(now), today_(day_of(now)) {}

std::int64_t Calendar::offset_at(std::int64_t time) {
  const std::int64_t quarter = floor_div(time, kQuarter);
  // A negative quarter wraps to a valid slot: -1 falls in slot 4095. Quarters 4096 apart share a
  // slot, and the later one asked for replaces the other.
  Remembered& slot = offsets_[static_cast<std::size_t>(quarter) % offsets_.size()];
  if (slot.quarter != quarter) {
    const time_t t = static_cast<time_t>(quarter * kQuarter);
    struct tm local {};
    slot.quarter = quarter;
    slot.offset = ::localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
  }
  return slot.offset;
}

int Calendar::day_of(std::int64_t time) { return static_cast<int>(floor_div(time + offset_at(time), kDay)); }

std::string Calendar::date_text(int day) {
  static constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // day 0 a Thursday
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(static_cast<std::int64_t>(day) * kDay);
  struct tm date {};
  ::gmtime_r(&t, &date);
  // Keeps days before 1970 in range: day -1 gives 6, "Wed".
  const int weekday = static_cast<int>(((day % 7) + 7) % 7);
  return std::string(kWeekdays[weekday]) + " " + std::to_string(date.tm_mday) + " " + kMonths[date.tm_mon];
}

}  // namespace practice
