// SPDX-License-Identifier: MIT
// A fit kept in the state folder, as practice reads it: the input is the verse file's
// parameter file. Reading it never crashes and never changes it; what it takes is within
// every parameter's range, and written again reads back as the same fit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/files.h"
#include "fitting/in_use.h"
#include "fitting/parameter_file.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_dir.h"

namespace {

constexpr const char* kVersePath = "/v/TALVO.TXT";

FUZZ_NOT_COVERED bool same_fit(const fitting::KeptFit& a, const fitting::KeptFit& b) {
  for (std::size_t i = 0; i < practice::kParameterCount; ++i)
    if (!(a.parameters[i] == b.parameters[i])) return false;
  const auto same = [](double x, double y) { return x == y || (x != x && y != y); };  // NaN alike
  return a.fitted == b.fitted && a.reviews == b.reviews && same(a.log_loss, b.log_loss) &&
         same(a.defaults_log_loss, b.defaults_log_loss);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = fuzz::scratch_path("state");
  static const std::string own = fitting::own_parameters_path(folder, kVersePath);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(own, std::ios::binary | std::ios::trunc) << text;

  const fitting::InUse in_use = fitting::parameters_in_use(folder, kVersePath);
  FUZZ_CHECK(files::read_file(own).value_or("") == text);
  FUZZ_CHECK(fitting::within_bounds(in_use.parameters));
  FUZZ_CHECK((in_use.source == fitting::Source::kOwn) == in_use.fit.has_value());
  FUZZ_CHECK(in_use.fit.has_value() == in_use.problems.empty());
  if (in_use.source != fitting::Source::kOwn) {
    FUZZ_CHECK(in_use.parameters == practice::kDefaultParameters);
    return 0;
  }
  std::string problem;
  const auto again = fitting::parse_parameter_file(fitting::parameter_file_text(*in_use.fit), problem);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(same_fit(*again, *in_use.fit));
  return 0;
}
