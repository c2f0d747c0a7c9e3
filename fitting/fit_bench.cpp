// SPDX-License-Identifier: MIT
// What fitting the parameters to one learner costs: the whole fit of a made-up history of
// 10^4 and 10^5 predicted reviews (reviews per second per iteration, the figure that tells
// how a longer history or more iterations would cost), and one pass of each kind over it:
// the log loss in doubles (each trial step) and its derivatives (each iteration).

#include <benchmark/benchmark.h>

#include <vector>

#include "fitting/fit.h"
#include "fitting/objective.h"
#include "fitting/simulated_learner.h"

namespace {

std::vector<fitting::VerseHistory> history_of(std::size_t predicted) {
  fitting::simulation::Learner learner;
  learner.memory = fitting::simulation::strong_memory();  // unlike the defaults: the fit has far to go
  return fitting::simulation::practise(learner, predicted);
}

void BM_Fit(benchmark::State& state) {
  const auto history = history_of(static_cast<std::size_t>(state.range(0)));
  double reviews_times_iterations = 0;
  fitting::Fit fit;
  for (auto _ : state) {
    fit = fitting::fit_parameters(history);
    benchmark::DoNotOptimize(fit);
    reviews_times_iterations += static_cast<double>(fit.reviews.predicted) * fit.iterations;
  }
  state.counters["reviews"] = static_cast<double>(fit.reviews.predicted);
  state.counters["iterations"] = fit.iterations;
  state.counters["reviews/s/iteration"] = benchmark::Counter(reviews_times_iterations, benchmark::Counter::kIsRate);
  state.counters["held_out_gain"] = fit.defaults.log_loss - fit.fit.log_loss;
}
BENCHMARK(BM_Fit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LossPass(benchmark::State& state) {
  const auto history = history_of(static_cast<std::size_t>(state.range(0)));
  const auto split = fitting::objective::split_by_time(history);
  for (auto _ : state)
    benchmark::DoNotOptimize(fitting::objective::log_loss(history, split, fitting::objective::Part::kFittedOn,
                                                          practice::kDefaultParameters));
  state.counters["reviews/s"] = benchmark::Counter(static_cast<double>(split.counts.fitted_on) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LossPass)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DerivativesPass(benchmark::State& state) {
  const auto history = history_of(static_cast<std::size_t>(state.range(0)));
  const auto split = fitting::objective::split_by_time(history);
  for (auto _ : state)
    benchmark::DoNotOptimize(fitting::objective::derivatives(history, split, practice::kDefaultParameters));
  state.counters["reviews/s"] = benchmark::Counter(static_cast<double>(split.counts.fitted_on) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DerivativesPass)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
