// SPDX-License-Identifier: MIT
#pragma once
// talvquiz run through pipes with no terminal at all: a session leader of its own (setsid),
// so that it has no controlling terminal to open, its standard input, output and error
// pipes held by the test. A test that includes this defines TALVQUIZ_PATH, the program run
// unless it names another.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/tmux_session.h"

namespace tmuxtest {

// One run of `talvquiz ARGS` in `dir`, with the extra environment `env` ("NAME=value").
class PlainRun {
 public:
  PlainRun(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
           const std::string& program = TALVQUIZ_PATH) {
    int in[2];
    int out[2];
    int err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = env;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (std::string& e : env_text) ::putenv(e.data());
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }

  ~PlainRun() {
    close_input();
    if (status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  PlainRun(const PlainRun&) = delete;
  PlainRun& operator=(const PlainRun&) = delete;

  void send(const std::string& text) {
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "write";
  }

  // Ends the program at once (SIGKILL) and reads what it wrote before.
  void kill() {
    ::kill(pid_, SIGKILL);
    wait_exit();
  }

  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // Reads the output until it holds `text` `times` times; false after `timeout_ms`.
  bool wait_for(const std::string& text, int times = 1, int timeout_ms = tmuxtest::kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (occurrences(output_, text) < times) {
      if (std::chrono::steady_clock::now() >= deadline || !read_some(deadline)) return false;
    }
    return true;
  }

  // Waits for the end and reads the rest of the output; the exit status, or -1.
  int wait_exit(int timeout_ms = tmuxtest::kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (read_some(deadline)) {}
    while (status_ == kRunning && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        ::usleep(10000);
      }
    }
    return status_ == kRunning ? -1 : status_;
  }

  const std::string& output() const { return output_; }
  const std::string& error_output() const { return error_; }

  static int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

 private:
  static constexpr int kRunning = -1000;

  // Reads what has come on standard output or error; false when both have ended or the
  // deadline has passed.
  bool read_some(std::chrono::steady_clock::time_point deadline) {
    std::vector<pollfd> fds;
    if (out_open_) fds.push_back({out_, POLLIN, 0});
    if (err_open_) fds.push_back({err_, POLLIN, 0});
    if (fds.empty()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) return false;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      std::string& into = p.fd == out_ ? output_ : error_;
      if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
      } else {
        (p.fd == out_ ? out_open_ : err_open_) = false;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool out_open_ = true;
  bool err_open_ = true;
  int status_ = kRunning;
  std::string output_;
  std::string error_;
};

}  // namespace tmuxtest
