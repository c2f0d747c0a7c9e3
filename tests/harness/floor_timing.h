// SPDX-License-Identifier: MIT
#pragma once
// Benchmarks that set the programs against a floor or a peer measured in the same run (cat
// of the same file, grep, a script, another program): the wall time of a command, rounds of
// times kept to report their minimum and median, and the ratios of ours to theirs.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace floortest {

// What a command run to its end took.
struct Ran {
  double seconds = 0;  // wall time from the fork to its end
  int status = -1;     // its exit status; -1 when it did not exit by itself
  long peak_kb = 0;    // its peak resident set (ru_maxrss), in kilobytes
};

// Runs `argv` (argv[0] looked up in PATH) with standard input from `in` and standard output
// to `out` (files; /dev/null by default), standard error left as it is, and waits for it.
Ran run(const std::vector<std::string>& argv, const std::string& in = "/dev/null",
        const std::string& out = "/dev/null");

// A program's terminal output with each blank that a screen writer skips over (a cell
// already blank on the terminal, passed by moving the cursor one column on) written as the
// blank it is, so that a text is found however its blanks were sent. Only whole moves are
// replaced, so the text before a move cut off by a read stays where it was.
std::string blanks_written(const std::string& output);

// Whether `program` is a command found in PATH.
bool installed(const std::string& program);

// The times of a benchmark's rounds, in seconds.
class Rounds {
 public:
  void add(double seconds) { seconds_.push_back(seconds); }
  double min() const;
  double median() const;
  bool empty() const { return seconds_.empty(); }

 private:
  std::vector<double> seconds_;
};

// Reports our rounds as the counters ms_min and ms_median, `floor`'s as NAME_ms_min and
// NAME_ms_median, and ours over theirs as x_NAME_min (minimum over minimum) and
// x_NAME_median. A floor without rounds is left out.
void report(benchmark::State& state, const Rounds& ours);
void report_against(benchmark::State& state, const Rounds& ours, const std::string& name, const Rounds& floor);

}  // namespace floortest
