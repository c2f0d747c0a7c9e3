// SPDX-License-Identifier: MIT
#pragma once
// Practice as the quiz tells it, in both faces and in talvquiz --stats: the line at the
// start of a run, when a verse comes back after an answer, the lines under the statistics,
// what the line left in the terminal adds, the line of a day with nothing due, and the
// statistics with the forecast of the next 30 days drawn in text.

#include <string>
#include <string_view>
#include <vector>

#include "practice/schedule.h"

namespace quiz {

// "Today: 3 due, 2 new; 12 of 46 verses learned": the run's due and new verses, and the
// file's verses reviewed at least once.
std::string practice_start_line(long due, long new_asked, const practice::Figures& figures);

// When the verse comes back after an answer: "Again later today" when this run asks it
// again, else "Next: tomorrow" or "Next: in 14 days".
std::string comes_back(const practice::Standing& after, int today, bool asked_again);

// "Again: 3 out of 20": question `q` (from 0) of `q_limit`, asked again after a wrong answer.
std::string again_number(int q, int q_limit);

// The lines under the statistics: the verses reviewed today, those due tomorrow and in the
// next 7 days, and the retention measured over the last 30 days beside the one wanted.
std::vector<std::string> practice_statistics(const practice::Figures& figures, int today, double retention);

// "Nothing is due today. Next: 3 verses on Fri 8 Jan.", or without a verse learned
// "Nothing is due today."
std::string nothing_due(const practice::Figures& figures, int today);

// What the line the terminal keeps adds: "; next: 3 verses tomorrow", "; next: 3 verses on
// Fri 8 Jan", "; 4 more due today"; nothing without a verse learned.
std::string next_due_note(const practice::Figures& figures, int today);

// The rows per day of the forecast.
inline constexpr int kForecastDays = 30;
// The statistics of a verse file's practice as talvquiz --stats prints them: the figures and
// the line `parameters` that names the parameters in use, then a row for each of the next
// 30 days with a bar of '#' for the verses due that day (today's with those overdue), all
// within 80 columns.
std::string practice_report(const practice::Figures& figures, int today, const practice::Settings& settings,
                            std::string_view parameters);

}  // namespace quiz
