// SPDX-License-Identifier: MIT
#pragma once
// Days as the learner lives them: the calendar days of the local time zone, numbered from
// 1 January 1970 (day 0), whatever the zone's offset and its summer time.

#include <array>
#include <cstdint>
#include <string>

namespace practice {

class Calendar {
 public:
  // The calendar as of `now` (UTC seconds): what is today, and the days of other times.
  explicit Calendar(std::int64_t now);
  std::int64_t now() const { return now_; }
  int today() const { return today_; }
  // The local calendar day of the time `time` (UTC seconds).
  int day_of(std::int64_t time);
  // "Fri 8 Jan": the day's weekday, the day of its month and its month, in English.
  static std::string date_text(int day);

 private:
  // A zone changes its offset from UTC at most every quarter of an hour, on the quarter:
  // the offsets of the quarters met so far, a few thousand of them remembered.
  static constexpr std::int64_t kQuarter = 900;
  struct Remembered {
    std::int64_t quarter = INT64_MIN;
    std::int64_t offset = 0;
  };
  std::int64_t offset_at(std::int64_t time);

  std::int64_t now_;
  std::array<Remembered, 4096> offsets_{};
  int today_;
};

}  // namespace practice
