// SPDX-License-Identifier: MIT
#include "tests/harness/floor_timing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace floortest {

// Times commands run as child processes and turns the times into benchmark counters. run()
// measures one command, a Rounds gathers the seconds of many, and the two report functions write
// minimum, median and ratios into the benchmark's state. The other two functions stand apart: one
// restores skipped blanks in captured terminal output, one looks for a program in PATH.
Ran run(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int input = ::open(in.c_str(), O_RDONLY);
    const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the parent's exit handlers and copied stdio buffers alone in the child. As in
    // the shell, 127 tells of a program that could not be started; 126 here means its files could
    // not be set up.
    if (input < 0 || output < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0) ::_exit(126);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // wait4 gives the usage of this child alone, so the peak is not mixed with that of earlier runs.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Ran ran;
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.peak_kb = usage.ru_maxrss;
  return ran;
}

std::string blanks_written(const std::string& output) {
  static const std::string kOneColumnOn = "\x1b[C";
  std::string text;
  text.reserve(output.size());
  for (std::size_t k = 0; k < output.size();) {
    // Near the end compare sees fewer bytes and finds them unequal, so a cut-off move is copied as
    // it is.
    if (output.compare(k, kOneColumnOn.size(), kOneColumnOn) == 0) {
      text += ' ';
      k += kOneColumnOn.size();
    } else {
      text += output[k++];
    }
  }
  return text;
}

bool installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

double Rounds::min() const { return seconds_.empty() ? 0 : *std::min_element(seconds_.begin(), seconds_.end()); }

double Rounds::median() const {
  if (seconds_.empty()) return 0;
  std::vector<double> sorted = seconds_;
  std::sort(sorted.begin(), sorted.end());
  // Times 1, 2, 9 give 2; times 1, 2, 4, 9 give (2 + 4) / 2 = 3.
  const std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

void report(benchmark::State& state, const Rounds& ours) {
  state.counters["ms_min"] = ours.min() * 1000;
  state.counters["ms_median"] = ours.median() * 1000;
}

void report_against(benchmark::State& state, const Rounds& ours, const std::string& name, const Rounds& floor) {
  // A minimum above zero means the median is too, so neither division below is by zero. With
  // minimums of 0.03 and 0.01 seconds the ratio is 3: ours took three times as long.
  if (floor.empty() || floor.min() <= 0) return;
  state.counters[name + "_ms_min"] = floor.min() * 1000;
  state.counters[name + "_ms_median"] = floor.median() * 1000;
  state.counters["x_" + name + "_min"] = ours.min() / floor.min();
  state.counters["x_" + name + "_median"] = ours.median() / floor.median();
}

}  // namespace floortest
