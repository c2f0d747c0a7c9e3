// SPDX-License-Identifier: MIT
#include "fitting/command.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "fitting/in_use.h"
#include "fitting/parameter_file.h"
#include "practice/history.h"

namespace fitting {

namespace {

// Fits memory-model parameters to the recorded reviews of one verse file or of all of them, keeps
// the result only when it predicts better than the defaults, or on request removes what was kept.
// run_fit drives it: the review folder is read into a sorted index and a list of taken-over
// copies, histories_of turns these into one history a verse, and the fit to them decides whether
// the parameter file is written or removed. One Told passes through the steps and gathers the
// lines and the status, so nothing is printed here.
std::string whose_reviews(const FitCommand& c) { return c.all ? "all your reviews" : c.verse_name + "'s reviews"; }

std::string parameters_path(const FitCommand& c) {
  return c.all ? all_parameters_path(c.dir) : own_parameters_path(c.dir, c.verse_path);
}

// What practice on the verse file schedules with now, as the end of a sentence.
std::string now_scheduled_with(const FitCommand& c) {
  if (c.all) return "practice on a verse file without a fit of its own schedules with the defaults";
  // Looks up what is in use at the time of the call, so callers remove the verse file's own
  // parameters first; what is left is the fit to all or the defaults.
  const InUse in_use = parameters_in_use(c.dir, c.verse_path);
  return "practice on " + c.verse_name + " schedules with " +
         (in_use.source == Source::kAll ? "the parameters fitted to all your reviews" : "the defaults");
}

Told reset(const FitCommand& c) {
  Told told;
  std::string problem;
  if (!remove_parameter_file(parameters_path(c), problem)) {
    told.err.push_back(problem);
    told.status = 1;
    return told;
  }
  told.out.push_back("The parameters fitted to " + whose_reviews(c) + " are gone:");
  told.out.push_back(now_scheduled_with(c) + ".");
  return told;
}

std::vector<VerseHistory> read_histories(const FitCommand& c, Told& told) {
  practice::ReviewFolder folder(c.dir);
  practice::ReviewIndex index;
  std::vector<TakenOver> taken;
  folder.read([&](const practice::ReviewView& review) {
    index.add(review);
    // A copy goes into the index under its new verse as well; its entry here serves to drop the
    // old verse's review later.
    if (std::optional<TakenOver> copy = taken_over(review)) taken.push_back(*copy);
  });
  // Reading problems are told but do not stop the fit, so err can hold lines while the status
  // stays 0.
  for (const std::string& problem : folder.problems()) told.err.push_back(problem);
  // histories_of takes neighbouring entries of one verse as its whole history, so the index must
  // be sorted before it gets there.
  index.sort();
  practice::Calendar calendar(c.now);
  return histories_of(index, calendar, c.all ? nullptr : c.keys, taken);
}

// Binary search for the first key not below `verse`, so `keys` must be sorted. With keys 5, 7, 9
// and verse 8, low ends at 2, where 9 is not 8: false.
bool has_key(const practice::VerseKeys& keys, practice::VerseKey verse) {
  std::size_t low = 0, high = keys.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (keys.key(middle) < verse)
      low = middle + 1;
    else
      high = middle;
  }
  // low equals the size when every key is smaller; the size test must come first.
  return low < keys.size() && keys.key(low) == verse;
}

}  // namespace

std::optional<TakenOver> taken_over(const practice::ReviewView& review) {
  if (review.fields.empty()) return std::nullopt;
  const std::optional<std::string> from = review.field("from");
  practice::VerseKey old_verse = 0;
  if (!from || !practice::key_from_text(*from, old_verse)) return std::nullopt;
  return TakenOver{old_verse, review.verse, review.time, review.grade};
}

std::vector<VerseHistory> histories_of(const practice::ReviewIndex& index, practice::Calendar& calendar,
                                       const practice::VerseKeys* keys, const std::vector<TakenOver>& taken) {
  // The reviews left out of their old verses' histories: those an edited verse of the fit took over.
  using Review = std::tuple<practice::VerseKey, std::int64_t, int>;
  // With 5 edited into 6 and 6 into 8, asking for 5 and 6 alone drops 5's copied reviews but keeps
  // 6's, as 8 is not asked for.
  std::vector<Review> left_out;
  for (const TakenOver& t : taken)
    if (keys == nullptr || has_key(*keys, t.new_verse)) left_out.emplace_back(t.old_verse, t.time, t.grade);
  std::sort(left_out.begin(), left_out.end());
  const auto is_left_out = [&](const practice::ReviewIndex::Entry& review) {
    return std::binary_search(left_out.begin(), left_out.end(), Review{review.verse, review.time(), review.grade()});
  };
  std::vector<VerseHistory> histories;
  const std::span<const practice::ReviewIndex::Entry> all = index.all();
  for (std::size_t e = 0; e < all.size();) {
    const practice::VerseKey verse = all[e].verse;
    std::size_t end = e;
    while (end < all.size() && all[end].verse == verse) ++end;
    if (keys == nullptr || has_key(*keys, verse)) {
      VerseHistory steps;
      steps.reserve(end - e);
      for (std::size_t r = e; r < end; ++r) {
        const practice::ReviewIndex::Entry& review = all[r];
        if (is_left_out(review)) continue;
        const double day = calendar.day_of(std::min(review.time(), calendar.now()));
        // Box 3 gives 1 << 2 = 4; box 0 gives 0 and must not reach the shift, whose count would be
        // negative.
        const double carried = review.box() > 0 ? static_cast<double>(1 << (review.box() - 1)) : 0;
        steps.push_back({day, review.grade(), carried});
      }
      // A verse whose reviews were all taken over adds no history, so positions in the result do
      // not match verses.
      if (!steps.empty()) histories.push_back(std::move(steps));
    }
    e = end;
  }
  return histories;
}

Told run_fit(const FitCommand& c) {
  Told told;
  if (c.dir.empty()) {
    told.err.push_back("no place for the practice state (neither XDG_STATE_HOME nor HOME is set); nothing to fit");
    told.status = 1;
    return told;
  }
  if (c.reset) return reset(c);
  const std::vector<VerseHistory> histories = read_histories(c, told);
  const Fit fit = fit_parameters(histories);
  // Returns before any parameter file is touched, so a fit kept earlier stays in use.
  if (!fit.enough) {
    told.err.push_back("too few reviews to fit the parameters to " + whose_reviews(c) + ": " +
                       std::to_string(fit.reviews.predicted) + " reviews a day or more after the one before, " +
                       "and a fit needs at least " + std::to_string(kLeastReviews));
    told.status = 1;
    return told;
  }
  told.out.push_back("The memory model fitted to " + whose_reviews(c) + ", checked on the latest fifth:");
  for (std::string& line : report_lines(fit, c.retention)) told.out.push_back(std::move(line));
  const std::string path = parameters_path(c);
  std::string problem;
  if (fit.better()) {
    const KeptFit kept{fit.fitted, c.now, fit.reviews.predicted, fit.fit.log_loss, fit.defaults.log_loss};
    if (!write_parameter_file(path, kept, problem)) {
      told.err.push_back(problem + "; the fit is not kept");
      told.status = 1;
      return told;
    }
    told.out.push_back("The fit predicts the held-out reviews better than the defaults, so it is kept");
    told.out.push_back("(" + path + "):");
    told.out.push_back((c.all ? "practice on a verse file without a fit of its own schedules with it"
                              : "practice on " + c.verse_name + " schedules with it") +
                       " from now on.");
    return told;
  }
  // A fit kept earlier goes too, and before the last line looks up what practice now uses.
  if (!remove_parameter_file(path, problem)) {
    told.err.push_back(problem);
    told.status = 1;
  }
  told.out.push_back("The fit predicts the held-out reviews no better than the defaults; it is not kept:");
  told.out.push_back(now_scheduled_with(c) + ".");
  return told;
}

}  // namespace fitting
