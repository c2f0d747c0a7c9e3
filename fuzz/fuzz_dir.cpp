// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {
namespace {

// Empty until the directory exists, which is how scratch_directory knows to make it only once.
std::string scratch;

void remove_scratch() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of an exit handler, which
  // would end in std::terminate.
  std::filesystem::remove_all(scratch, ignored);
}

const std::string& scratch_directory() {
  if (!scratch.empty()) return scratch;
  const bool tmpfs = ::access("/dev/shm", W_OK) == 0;
  // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string.
  std::string pattern = std::string(tmpfs ? "/dev/shm" : "/tmp") + "/talv_fuzz.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("fuzz: scratch directory");
    std::exit(1);
  }
  scratch = pattern;
  std::atexit(remove_scratch);
  return scratch;
}

// libFuzzer's options that take a path.
constexpr std::string_view kPathOptions[] = {
    "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-seed_inputs=", "-merge_control_file=", "-features_dir="};

std::string absolute(std::string_view path) { return std::filesystem::absolute(std::string(path)).string(); }

// An argument with its path made absolute; other arguments as they are.
std::string with_absolute_path(std::string_view argument) {
  if (!argument.starts_with('-')) return absolute(argument);
  for (const std::string_view option : kPathOptions) {
    // An option with an empty value stays as it is: there is no path to resolve.
    if (!argument.starts_with(option) || argument.size() == option.size()) continue;
    // Started in /work, "-artifact_prefix=out/crash-" becomes
    // "-artifact_prefix=/work/./out/crash-".
    const std::string_view path = argument.substr(option.size());
    // An artifact prefix is a prefix ("out/crash-"): only its directory part is resolved.
    return std::string(option) + (path.starts_with('/') ? std::string(path) : absolute(".") + "/" + std::string(path));
  }
  return std::string(argument);
}

}  // namespace

std::string scratch_path(const char* name) { return scratch_directory() + "/" + name; }

void enter_scratch_directory(int& argc, char**& argv) {
  // Static because argv points into both vectors after the return.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  bool artifact_prefix = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    artifact_prefix = artifact_prefix || argument.starts_with("-artifact_prefix=");
    arguments.push_back(i == 0 ? std::string(argument) : with_absolute_path(argument));
  }
  if (!artifact_prefix) arguments.push_back("-artifact_prefix=" + absolute(".") + "/");
  // Pointers are taken only once the last argument is in: a later push_back could move the strings
  // and leave them dangling.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  // The closing null that argv must have; argc does not count it.
  pointers.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  argv = pointers.data();
  // Comes last, since absolute() resolves against the current directory.
  if (::chdir(scratch_directory().c_str()) != 0) {
    std::perror("fuzz: scratch directory");
    std::exit(1);
  }
}

}  // namespace fuzz
