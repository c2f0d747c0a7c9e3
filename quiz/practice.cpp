// SPDX-License-Identifier: MIT
#include "quiz/practice.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "quiz/quiz.h"

namespace quiz {
namespace {

// The widest bar of the forecast: with the date before it and the count after it, a row
// stays within 80 columns.
constexpr long kWidestBar = 56;

// Only exactly 1 takes the singular, so a count of 0 reads "0 verses".
std::string verses_count(long n) { return std::to_string(n) + (n == 1 ? " verse" : " verses"); }

// Rounds to the nearest whole percent, so 299 recalled of 300 shows as "100%" although one was
// missed.
std::string percent(double share) { return std::to_string(std::lround(share * 100)) + "%"; }

// "tomorrow", or "on Fri 8 Jan".
std::string on_day(int day, int today) {
  return day == today + 1 ? "tomorrow" : "on " + practice::Calendar::date_text(day);
}

std::string retention_line(const practice::Figures& figures, double retention) {
  const std::string wanted = " (wanted " + percent(retention) + ")";
  // Nothing asked would make the division below 0 by 0, which has no percentage to round, so this
  // case returns first.
  if (figures.asked == 0) return "Retention, last 30 days: none measured yet" + wanted;
  // The casts keep the fraction: as whole numbers, 45 / 50 would be 0, while here it is 0.9 and
  // reads "90% of 50".
  return "Retention, last 30 days: " + percent(static_cast<double>(figures.recalled) / static_cast<double>(figures.asked)) +
         " of " + std::to_string(figures.asked) + wanted;
}

}  // namespace

std::string practice_start_line(long due, long new_asked, const practice::Figures& figures) {
  return "Today: " + std::to_string(due) + " due, " + std::to_string(new_asked) + " new; " +
         std::to_string(figures.learned) + " of " + verses_count(figures.verses) + " learned";
}

std::string comes_back(const practice::Standing& after, int today, bool asked_again) {
  // The repeat within this run goes before the schedule: `after.due_day` is not looked at then.
  if (asked_again) return "Again later today";
  const int days = after.due_day - today;
  return days == 1 ? "Next: tomorrow" : "Next: in " + std::to_string(days) + " days";
}

std::string again_number(int q, int q_limit) { return "Again: " + question_number(q, q_limit); }

std::vector<std::string> practice_statistics(const practice::Figures& figures, int today, double retention) {
  // Both ends of `due_between` count, so the same day given twice asks for one day, and the 7 days
  // include tomorrow's verses again.
  return {"Reviewed today: " + std::to_string(figures.reviewed_today),
          "Due tomorrow: " + std::to_string(figures.due_between(today + 1, today + 1)) +
              ", in the next 7 days: " + std::to_string(figures.due_between(today + 1, today + 7)),
          retention_line(figures, retention)};
}

std::string nothing_due(const practice::Figures& figures, int today) {
  // Empty when no later day has a verse due; otherwise the day comes first and its number of
  // verses second.
  const auto next = figures.next_due_after(today);
  if (!next) return "Nothing is due today.";
  return "Nothing is due today. Next: " + verses_count(next->second) + " " + on_day(next->first, today) + ".";
}

std::string next_due_note(const practice::Figures& figures, int today) {
  // Verses still due today go before any later day, which is looked up only once `due` is 0.
  if (figures.due > 0) return "; " + std::to_string(figures.due) + " more due today";
  const auto next = figures.next_due_after(today);
  if (!next) return "";
  return "; next: " + verses_count(next->second) + " " + on_day(next->first, today);
}

std::string practice_report(const practice::Figures& figures, int today, const practice::Settings& settings,
                            std::string_view parameters) {
  std::string text = "Verses: " + std::to_string(figures.verses) + ", learned: " + std::to_string(figures.learned) +
                     ", new: " + std::to_string(figures.verses - figures.learned) + "\n";
  text += "Due today: " + std::to_string(figures.due) + ", new today: " + std::to_string(figures.new_today) +
          " (at most " + std::to_string(settings.new_per_day) + " a day)\n";
  for (const std::string& line : practice_statistics(figures, today, settings.retention)) text += line + "\n";
  text.append(parameters).append("\n");
  std::vector<long> due(kForecastDays);
  // Starting at INT_MIN puts every overdue verse in today's row; the later rows each count a
  // single day.
  due[0] = figures.due_between(INT_MIN, today);
  for (int d = 1; d < kForecastDays; ++d) due[static_cast<std::size_t>(d)] = figures.due_between(today + d, today + d);
  // `kForecastDays` is above zero, so there is always an element to point to. The result can still
  // be 0, which the width below must not divide by.
  const long most = *std::max_element(due.begin(), due.end());
  text += "\nDue in the next 30 days:\n";
  for (int d = 0; d < kForecastDays; ++d) {
    const long n = due[static_cast<std::size_t>(d)];
    std::string date = practice::Calendar::date_text(today + d);
    // Pads the shorter dates, such as "Fri 8 Jan" with 9 characters, so that all bars start in the
    // same column.
    date.resize(10, ' ');
    // Each bar in proportion to the busiest day's, rounded up: a verse due shows a '#'.
    const long width = most == 0 ? 0 : (n * kWidestBar + most - 1) / most;
    std::string row = date;
    // With 200 as the busiest day, 3 verses give (3 * 56 + 199) / 200 = 1 and 200 give 56. A day
    // without verses keeps only its date, whose padding is then stripped.
    if (n > 0) row += " " + std::string(static_cast<std::size_t>(width), '#') + " " + std::to_string(n);
    while (row.back() == ' ') row.pop_back();
    text += row + "\n";
  }
  return text;
}

}  // namespace quiz
