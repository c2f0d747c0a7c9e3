// SPDX-License-Identifier: MIT
// The lines that tell a learner what a fit found and what it changes for them.

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fitting/fit.h"

namespace fitting {

namespace {

template <class... Args>
std::string formatted(const char* format, Args... args) {
  char line[160];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

int percent(double share) { return static_cast<int>(std::lround(100 * share)); }

constexpr std::size_t kWidest = 79;

// The sentence of `pieces` as lines of at most kWidest columns, broken only between pieces
// (none of which is longer), each line after the first indented by two.
std::vector<std::string> sentence_lines(const std::vector<std::string>& pieces) {
  std::vector<std::string> lines;
  for (const std::string& piece : pieces) {
    if (!lines.empty() && lines.back().size() + 1 + piece.size() <= kWidest)
      lines.back() += " " + piece;
    else
      lines.push_back((lines.empty() ? "" : "  ") + piece);
  }
  return lines;
}

std::string score_line(const char* name, const HeldOutScore& score) {
  std::string line = formatted("  %-20s %8.4f  ", name, score.log_loss);
  for (const CalibrationBin& bin : score.calibration)
    line += formatted(" %3d/%-3d", percent(bin.predicted), percent(bin.recalled));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The fit's gain, and the least that keeps it.
std::string gain_line(const Gain& gain) {
  return formatted("  %-20s %8.4f    to be kept: over %.4f (%g standard errors)", "gain of the fit", gain.mean,
                   kClearGain * gain.standard_error, kClearGain);
}

struct Answer {
  int grade;
  bool same_day = false;  // asked again in the same run, a quarter of an hour later
};
constexpr double kReaskedAfter = 0.01;  // days

struct Run {
  const char* after;
  std::vector<Answer> answers;
};

const std::array<Run, kTypicalRuns>& typical_runs() {
  static const Answer right{practice::kGood}, wrong{practice::kForgot}, right_again{practice::kGood, true};
  static const std::array<Run, kTypicalRuns> runs = {{
      {"a first right answer", {right}},
      {"a second right answer", {right, right}},
      {"a third right answer", {right, right, right}},
      {"a first wrong answer", {wrong}},
      {"a lapse, right again the same day", {right, right, wrong, right_again}},
  }};
  return runs;
}

// The days to the next review after `run`, each answer given when the one before made it due.
int interval_after(const Run& run, const Parameters<double>& w, double retention) {
  std::vector<practice::Step> steps;
  double day = 0;
  for (const Answer& answer : run.answers) {
    if (!steps.empty())
      day += answer.same_day ? kReaskedAfter
                             : practice::interval_days(practice::replay<double>(steps, w)->stability, retention, w);
    steps.push_back({day, answer.grade});
  }
  return practice::interval_days(practice::replay<double>(steps, w)->stability, retention, w);
}

std::string days(int n) { return formatted(n == 1 ? "%d day" : "%d days", n); }

}  // namespace

std::array<int, kTypicalRuns> typical_intervals(const Parameters<double>& w, double retention) {
  std::array<int, kTypicalRuns> out{};
  for (std::size_t k = 0; k < kTypicalRuns; ++k) out[k] = interval_after(typical_runs()[k], w, retention);
  return out;
}

std::vector<std::string> report_lines(const Fit& fit, double retention) {
  const ReviewCounts& n = fit.reviews;
  std::vector<std::string> lines = sentence_lines({formatted("Reviews predicted: %zu", n.predicted),
                                                   formatted("(the first %zu fitted on,", n.fitted_on),
                                                   formatted("the last %zu held out);", n.held_out)});
  for (std::string& line : sentence_lines({formatted("not predicted: %zu first reviews,", n.first),
                                           formatted("%zu less than a day after the one before.", n.same_day)}))
    lines.push_back(std::move(line));
  lines.push_back(
      formatted("On the held-out reviews  log loss   predicted/recalled %% in %zu bins:", kCalibrationBins));
  lines.push_back(score_line("default parameters", fit.defaults));
  lines.push_back(score_line("fitted parameters", fit.fit));
  lines.push_back(gain_line(fit.gain));
  if (!fit.better()) return lines;
  lines.push_back(formatted("What changes for you, at a retention of %d %%: with the defaults -> fitted",
                            percent(retention)));
  const std::array<int, kTypicalRuns> before = typical_intervals(practice::kDefaultParameters, retention);
  const std::array<int, kTypicalRuns> after = typical_intervals(fit.fitted, retention);
  for (std::size_t k = 0; k < kTypicalRuns; ++k) {
    const std::string label = formatted("  interval after %s:", typical_runs()[k].after);
    lines.push_back(formatted("%-52s %s -> %s", label.c_str(), days(before[k]).c_str(), days(after[k]).c_str()));
  }
  return lines;
}

}  // namespace fitting
