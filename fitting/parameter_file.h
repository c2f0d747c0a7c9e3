// SPDX-License-Identifier: MIT
#pragma once
// A fit kept in a file, for every later practice run to schedule with. The file is text:
//
//     talvorine parameters 1
//     fitted TIME
//     reviews N
//     held_out_log_loss FIT DEFAULTS
//     w W0 W1 ... W20
//
// TIME when the fit was made (seconds since 1970 UTC), N the predicted reviews it was made
// from, FIT and DEFAULTS the log loss of the fit and of the defaults on the held-out
// reviews, and the 21 parameters, each written so that it reads back as the same double.
// Lines of other names are skipped (a later version may add some); the `w` line is the one
// that must be there, with every parameter within its range.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fitting/fit.h"

namespace fitting {

inline constexpr std::string_view kParametersHeading = "talvorine parameters 1";

struct KeptFit {
  Parameters<double> parameters = practice::kDefaultParameters;
  std::int64_t fitted = 0;  // UTC seconds; 0 when the file does not say
  std::size_t reviews = 0;  // 0 when the file does not say
  double log_loss = 0;
  double defaults_log_loss = 0;
};

// The file's text for `fit`.
std::string parameter_file_text(const KeptFit& fit);
// The fit that `text` holds; nothing, with `problem` set to what is wrong with it (for
// example "w7 is 0.9, out of its range 0.001 to 0.75"), when it holds none that can be used.
std::optional<KeptFit> parse_parameter_file(std::string_view text, std::string& problem);

// What reading a parameter file found: a fit, or nothing (no file there, no folder for it,
// or `problem` says why the file there cannot be used).
struct ReadFit {
  std::optional<KeptFit> fit;
  std::string problem;  // "cannot use the fitted parameters PATH (WHAT)"; empty when the file is
                        // used or there is none
};
ReadFit read_parameter_file(const std::string& path);

// Writes `fit` to `path` as a new file renamed into place (files::replace_file: no link
// but one of the user's own or root's followed, mode 0600 for a new file); false, with
// `problem` set, when it cannot.
bool write_parameter_file(const std::string& path, const KeptFit& fit, std::string& problem);

// Removes the file at `path`, and flushes its folder; true when it is gone (or never was),
// else false with `problem` set. A link there is removed, never what it points to, and a
// link on the way is followed only by the link rule (never another user's).
bool remove_parameter_file(const std::string& path, std::string& problem);

}  // namespace fitting
