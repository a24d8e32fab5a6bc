#ifndef PAGITOR_TESTS_SUPPORT_HEADER_MOMENT_H_
#define PAGITOR_TESTS_SUPPORT_HEADER_MOMENT_H_

// The page header as tests of a real run find it, and the moment it shows
// (the date and time the run started), which they make the fixed one of
// the model listings before they compare.

#include <cstddef>
#include <regex>
#include <string>
#include <string_view>

namespace pagitor::testing {

/// The moment of the model listings and of the fake clock: 7 March 1980,
/// 14:05:09, as a header prints it.
inline constexpr std::string_view kModelMoment = "Mar 07, 1980     14:05:09";

/// A header's moment as a regular expression, with four groups: the date,
/// the hours, the minutes and the seconds.
inline constexpr std::string_view kMomentPattern =
    R"(([A-Z][a-z]{2} [0-3]\d, \d{4})     ([0-2]\d):([0-5]\d):([0-6]\d))";

/// A page header as a regular expression: the moment (groups 1 to 4), the
/// file name |name| (a regular expression for |nameLength| bytes) from
/// column 31, "PAGE " from column 70 and the page number |page| (a regular
/// expression for what stands between "PAGE " and the last blank), then the
/// empty line.
inline std::string headerPattern(std::string_view name, std::size_t nameLength,
                                 std::string_view page) {
  const std::size_t blanks = nameLength < 39 ? 39 - nameLength : 1;
  return std::string(kMomentPattern) + "     " + std::string(name) + " {" + std::to_string(blanks) +
         "}PAGE " + std::string(page) + " \\r\\n\\r\\n";
}

/// The moment the first header of |printed| shows; empty when none does.
inline std::string firstMoment(const std::string& printed) {
  static const std::regex kMoment{std::string(kMomentPattern)};
  std::smatch found;
  if (!std::regex_search(printed, found, kMoment)) return {};
  return found.str(0);
}

/// |printed| with the moment of its first header made |moment| wherever it
/// stands (every header of one run shows the same).
inline std::string withMoment(std::string printed, std::string_view moment = kModelMoment) {
  const std::string shown = firstMoment(printed);
  if (shown.empty()) return printed;
  for (std::size_t at = 0; (at = printed.find(shown, at)) != std::string::npos;
       at += moment.size()) {
    printed.replace(at, shown.size(), moment);
  }
  return printed;
}

/// |text| with the moment of every header in it made |moment|: the runs of
/// several files need not start in one second.
inline std::string withOneMoment(const std::string& text, std::string_view moment = kModelMoment) {
  static const std::regex kMoment{std::string(kMomentPattern)};
  return std::regex_replace(text, kMoment, std::string(moment));
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_HEADER_MOMENT_H_
