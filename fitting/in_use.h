// SPDX-License-Identifier: MIT
#pragma once
// Which parameters a verse file's practice schedules with. A fit is kept in the state
// folder: a verse file's own ("TAG.parameters", TAG the verse file's path_tag, as its other
// files in the folder), and the fit to every verse file's reviews ("all.parameters"). A
// verse file uses its own fit, else the fit to all, else the defaults; a parameter file
// that cannot be used is told and passed over, and left as it is.

#include <optional>
#include <string>
#include <vector>

#include "fitting/parameter_file.h"

namespace fitting {

// The file of the verse file `verse_path`'s own fit in the state folder `dir`, and of the
// fit to all.
std::string own_parameters_path(const std::string& dir, const std::string& verse_path);
std::string all_parameters_path(const std::string& dir);

enum class Source { kDefaults, kOwn, kAll };

struct InUse {
  Parameters<double> parameters = practice::kDefaultParameters;
  Source source = Source::kDefaults;
  std::optional<KeptFit> fit;         // the fit used, as its file keeps it
  std::vector<std::string> problems;  // a line each: a file passed over, and what is used
};

// The parameters a practice run of `verse_path` schedules with (the defaults when there is no
// state folder, `dir` empty).
InUse parameters_in_use(const std::string& dir, const std::string& verse_path);

// One line that names them, for the statistics: "Parameters: the defaults", or "Parameters:
// fitted to this verse file's 1234 reviews on Tue 5 Jan 2027" (or "to all your 1234 reviews").
std::string in_use_line(const InUse& in_use);

}  // namespace fitting
