#ifndef PAGITOR_TESTS_SUPPORT_DOS_TEXT_H_
#define PAGITOR_TESTS_SUPPORT_DOS_TEXT_H_

#include <string>
#include <string_view>

namespace pagitor::testing {

/// |text|, whose lines end in a line feed alone, as a DOS editor saves it:
/// each line ended by CR LF, and the end byte (Ctrl+Z) after the last.
inline std::string dosSaved(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 1);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out + '\x1a';
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_DOS_TEXT_H_
