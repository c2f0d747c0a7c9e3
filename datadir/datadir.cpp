// SPDX-License-Identifier: MIT
#include "datadir/datadir.h"

#include <filesystem>
#include <system_error>

namespace datadir {

namespace {

namespace fs = std::filesystem;

bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// The data directory as it stands beside the running program: the program's directory
// followed by the relative path from the installed bin/ to the installed data directory.
// Empty when the program's own path cannot be read.
fs::path beside_program() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (program.parent_path() / TALV_DATA_DIR_FROM_BIN).lexically_normal();
}

}  // namespace

std::string installed() { return TALV_INSTALLED_DATA_DIR; }

std::vector<std::string> directories() {
  std::vector<std::string> dirs{installed()};
  const fs::path beside = beside_program();
  if (!beside.empty() && beside != fs::path(installed()).lexically_normal()) dirs.push_back(beside.string());
  return dirs;
}

std::string find_in_directories(std::string_view name) {
  for (const std::string& dir : directories()) {
    const fs::path path = fs::path(dir) / name;
    if (present(path)) return path.string();
  }
  return {};
}

std::string find(std::string_view name) {
  if (present(name)) return std::string(name);
  const std::string found = find_in_directories(name);
  return found.empty() ? std::string(name) : found;
}

}  // namespace datadir
