// SPDX-License-Identifier: MIT
#include "fitting/parameter_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "files/files.h"

namespace fitting {

namespace {

// std::to_chars without a precision writes the fewest digits that read back as the same double,
// whatever the locale: 0.1 + 0.2 becomes 0.30000000000000004 and 0.9 stays 0.9. The longest such
// text has 24 characters, so 32 are enough. No terminating null is written, so the returned end
// sets the length.
std::string shortest(double x) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, x).ptr;
  return std::string(text, end);
}

// The words are views into `line`, good only as long as the text behind it lives. Only a space
// separates them: a tab or a carriage return stays part of its word.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    // After the last word find gives npos, which the minimum turns into the end of the line.
    const std::size_t end = std::min(line.find(' '), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return words;
}

// The whole word must be the number, so "12x" fails although from_chars would stop after 12; so
// does a value too large for `to`. For a double, "nan" and "inf" do pass and are left to the range
// check.
template <class Number>
bool read_number(std::string_view word, Number& to) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), to);
  return error == std::errc() && end == word.data() + word.size();
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", the folder that a relative name is
// looked up in.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The first parameter of `w` out of its range, told as "w7 is 0.9, out of its range 0.001
// to 0.75"; empty when there is none.
std::string out_of_range(const Parameters<double>& w) {
  // within_bounds judges a whole set, so each value is tried alone among the defaults to learn
  // which one is at fault. This relies on the defaults being within their ranges.
  for (std::size_t i = 0; i < practice::kParameterCount; ++i) {
    Parameters<double> one = practice::kDefaultParameters;
    one[i] = w[i];
    if (!within_bounds(one))
      return "w" + std::to_string(i) + " is " + shortest(w[i]) + ", out of its range " +
             shortest(kLowestParameters[i]) + " to " + shortest(kHighestParameters[i]);
  }
  return {};
}

}  // namespace

std::string parameter_file_text(const KeptFit& fit) {
  std::string text(kParametersHeading);
  text += "\nfitted " + std::to_string(fit.fitted) + "\nreviews " + std::to_string(fit.reviews) +
          "\nheld_out_log_loss " + shortest(fit.log_loss) + " " + shortest(fit.defaults_log_loss) + "\nw";
  for (const double x : fit.parameters) text += " " + shortest(x);
  return text + "\n";
}

// Lines after the heading may come in any order, and of two with the same name the later one
// counts. `problem` is set only on failure.
std::optional<KeptFit> parse_parameter_file(std::string_view text, std::string& problem) {
  const std::size_t first_end = text.find('\n');
  if (text.substr(0, first_end) != kParametersHeading) {
    problem = text.starts_with("talvorine parameters ") ? "is of another version" : "is not a parameter file";
    return std::nullopt;
  }
  KeptFit fit;
  bool has_parameters = false;
  std::string_view rest = first_end == std::string_view::npos ? std::string_view{} : text.substr(first_end + 1);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::vector<std::string_view> words = words_of(rest.substr(0, end));
    // The last line may lack its line feed; without the minimum, end + 1 would then go past the
    // end of `rest`, which remove_prefix does not allow.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (words.empty()) continue;
    const std::string_view name = words[0];
    bool good = true;
    if (name == "w") {
      // The name is itself a word, so 21 parameters make 22 words. The count is checked first,
      // which keeps words[i + 1] within the vector.
      good = words.size() == practice::kParameterCount + 1;
      for (std::size_t i = 0; good && i < practice::kParameterCount; ++i) good = read_number(words[i + 1], fit.parameters[i]);
      has_parameters = good;
    } else if (name == "fitted") {
      good = words.size() == 2 && read_number(words[1], fit.fitted);
    } else if (name == "reviews") {
      good = words.size() == 2 && read_number(words[1], fit.reviews);
    } else if (name == "held_out_log_loss") {
      good = words.size() == 3 && read_number(words[1], fit.log_loss) && read_number(words[2], fit.defaults_log_loss);
    }
    if (!good) {
      problem = "has a damaged line \"" + std::string(name) + " ...\"";
      return std::nullopt;
    }
  }
  if (!has_parameters) {
    problem = "holds no parameters";
    return std::nullopt;
  }
  if (std::string range = out_of_range(fit.parameters); !range.empty()) {
    problem = range;
    return std::nullopt;
  }
  return fit;
}

ReadFit read_parameter_file(const std::string& path) {
  ReadFit read;
  const std::optional<std::string> text = files::read_file(path);
  // errno tells a missing file from an unreadable one, so no call that could change it may come
  // between the read and this check.
  if (!text) {
    // No file there, or no folder for it (which the practice itself tells of): no fit.
    if (errno != ENOENT && errno != ENOTDIR)
      read.problem = "cannot read the fitted parameters " + path + " (" + std::strerror(errno) + ")";
    return read;
  }
  std::string problem;
  read.fit = parse_parameter_file(*text, problem);
  if (!read.fit) read.problem = "cannot use the fitted parameters " + path + " (" + problem + ")";
  return read;
}

bool write_parameter_file(const std::string& path, const KeptFit& fit, std::string& problem) {
  files::Replacement how;
  how.new_mode = 0600;
  files::WriteFailure why;
  if (files::replace_file(path, parameter_file_text(fit), how, &why)) return true;
  problem = "cannot write the fitted parameters " + path + " (" + why.message() + ")";
  return false;
}

bool remove_parameter_file(const std::string& path, std::string& problem) {
  files::WriteFailure why;
  if (!files::remove_for_writing(path, &why)) {
    // A file already gone counts as removed, so removing twice succeeds. A refused link is still
    // told, even when the error is ENOENT.
    if (why.error == ENOENT && !why.link_refused()) return true;
    problem = "cannot remove the fitted parameters " + path + " (" + why.message() + ")";
    return false;
  }
  // The file is already gone here; without the flush, a crash could bring its folder entry back.
  if (!files::sync_directory(folder_of(path))) {
    problem = "removed the fitted parameters " + path + ", but cannot flush their folder (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace fitting
