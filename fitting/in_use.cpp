// SPDX-License-Identifier: MIT
#include "fitting/in_use.h"

#include <time.h>

#include "practice/calendar.h"
#include "practice/keys.h"

namespace fitting {

namespace {

constexpr std::int64_t kDay = 86400;

// "Tue 5 Jan 2027": the calendar day of `time` in local time.
std::string date_of(std::int64_t time) {
  practice::Calendar calendar(time);
  // The calendar's day number is already local, so midday of that day is read back with gmtime_r,
  // which applies no second time zone shift. Only the year is taken from the result.
  const time_t midday = static_cast<time_t>(static_cast<std::int64_t>(calendar.today()) * kDay + kDay / 2);
  struct tm date {};
  ::gmtime_r(&midday, &date);
  return practice::Calendar::date_text(calendar.today()) + " " + std::to_string(date.tm_year + 1900);
}

const char* what_is_used(Source source) {
  return source == Source::kAll ? "the parameters fitted to all your reviews are used" : "the default parameters are used";
}

}  // namespace

std::string own_parameters_path(const std::string& dir, const std::string& verse_path) {
  return dir + "/" + practice::path_tag(verse_path) + ".parameters";
}

std::string all_parameters_path(const std::string& dir) { return dir + "/all.parameters"; }

InUse parameters_in_use(const std::string& dir, const std::string& verse_path) {
  InUse in_use;
  if (dir.empty()) return in_use;
  std::vector<std::string> passed_over;
  const std::pair<std::string, Source> places[] = {{own_parameters_path(dir, verse_path), Source::kOwn},
                                                   {all_parameters_path(dir), Source::kAll}};
  // The verse file's own fit is tried first and the first file that yields a fit ends the search.
  // If neither does, the defaults that in_use was built with stand.
  for (const auto& [path, source] : places) {
    ReadFit read = read_parameter_file(path);
    if (!read.problem.empty()) passed_over.push_back(std::move(read.problem));
    if (!read.fit) continue;
    // The parameters are copied out before the fit is moved from on the way into in_use.
    in_use.parameters = read.fit->parameters;
    in_use.source = source;
    in_use.fit = std::move(read.fit);
    break;
  }
  // Worded only after the loop, since what is used instead is not known until the search ends: an
  // unusable own file is followed by the fit to all if that one reads, else by the defaults.
  for (const std::string& problem : passed_over) in_use.problems.push_back(problem + "; " + what_is_used(in_use.source));
  return in_use;
}

std::string in_use_line(const InUse& in_use) {
  if (in_use.source == Source::kDefaults || !in_use.fit) return "Parameters: the defaults";
  std::string line = in_use.source == Source::kOwn ? "Parameters: fitted to this verse file's " : "Parameters: fitted to all your ";
  line += std::to_string(in_use.fit->reviews) + " reviews";
  // A fit whose time is zero or less is named without a date.
  if (in_use.fit->fitted > 0) line += " on " + date_of(in_use.fit->fitted);
  return line;
}

}  // namespace fitting
