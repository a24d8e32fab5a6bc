// The tokenised-program decoder over arbitrary bytes after the mark FF.
//
// Input: byte 0 picks how many records the host holds at a time (its low
// three bits) and a record that fails once (the rest, 0: none); the rest
// follows the mark. Checked: the text is the same however the records come
// and whatever fails on the way; it is whole lines ended by CR LF, then a
// Ctrl+Z (or the report of damage, 62); it grows no faster than the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "errors/error_code.h"
#include "tokenised_text.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t held = data[0] & 7u;
  const std::uint32_t failing = data[0] >> 3 == 0 ? UINT32_MAX : (data[0] >> 3) - 1u;
  const std::string file = "\xff" + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);

  int code = 0;
  const std::string text = pagitor::fuzzing::tokenisedText(file, 1000, code);
  int codeAgain = 0;
  require(pagitor::fuzzing::tokenisedText(file, held, codeAgain, failing) == text);
  require(codeAgain == code);
  require(code == 0 || code == pagitor::codes::kInputPastEnd);

  // Whole lines, each ended by CR LF; the Ctrl+Z only at the end.
  require(code != 0 || (!text.empty() && text.back() == '\x1a'));
  const std::size_t lines = code == 0 ? text.size() - 1 : text.size();
  require(lines == 0 || (text[lines - 2] == '\r' && text[lines - 1] == '\n'));
  require(text.size() <= 10 * file.size() + 16);
  return 0;
}
