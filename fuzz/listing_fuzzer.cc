// Whole runs of the program over arbitrary file bytes.
//
// Input: byte 0 picks the size of the string store (0: the full store),
// byte 1 a printer byte to refuse (1-199) or how many bytes the printer's
// port gathers before it writes them (200-255; 0: neither), the rest is the
// listed file. A port that gathers notices a refusal only when it writes,
// so the two are not mixed.
// Checked: the printed stream has CR LF line ends and at most 80 printable
// bytes to a line; a finished listing is the one the plain model gives and
// ends with the form feed; a failure leaves a prefix of it. Built with
// PAGITOR_BASELINE_SOURCE, it also runs the program of that tree and wants
// the same bytes on paper, the same screen and the same code.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "errors/error_code.h"
#include "errors/string_store.h"
#include "listing/reference_listing.h"
#include "tokenised_text.h"
#include "whole_run.h"

#if defined(PAGITOR_FUZZ_BASELINE)
namespace pagitor_baseline::fuzzing {
void runWholeProgram(const std::string& file, std::size_t storeBytes, std::size_t refusedAt,
                     std::size_t printerGathers, std::string& printed, std::string& screen,
                     int& code);
}  // namespace pagitor_baseline::fuzzing
#endif

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// CR LF line ends and the wrap: every CR is followed by LF (unless the LF
// itself was refused at the very end) and every LF follows a CR; no line
// holds more than 80 printable bytes.
void checkLines(const std::string& printed, bool failed) {
  int printable = 0;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(printed[i]);
    if (byte == '\r') {
      require(i + 1 < printed.size() ? printed[i + 1] == '\n' : failed);
      printable = 0;
    } else if (byte == '\n') {
      require(i > 0 && printed[i - 1] == '\r');
    } else if (byte >= 32) {
      require(++printable <= 80);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace codes = pagitor::codes;
  if (size < 2) return 0;
  const std::size_t storeBytes = data[0] == 0 ? pagitor::StringStore::kCapacity
                                              : pagitor::StringStore::kMinimum + 8u * data[0];
  constexpr std::uint8_t kFirstGathering = 200;
  const std::size_t refused =
      data[1] == 0 || data[1] >= kFirstGathering ? std::string::npos : 4u * data[1];
  // From a little more than a line and its blanks to several lines.
  const std::size_t gathers =
      data[1] < kFirstGathering ? 0 : 170u + 64u * (data[1] - kFirstGathering);
  const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::string printed, screen;
  int code = 0;
  pagitor::fuzzing::runWholeProgram(file, storeBytes, refused, gathers, printed, screen, code);

  // A tokenised program is listed as its text form, a protected one not at all.
  int damage = 0;
  const bool tokenised = !file.empty() && file[0] == '\xff';
  const std::string expected = pagitor::testing::referenceListing(
      tokenised ? pagitor::fuzzing::tokenisedText(file, 1000, damage) : file, "F.BAS");
  checkLines(printed, code != 0);
  if (!file.empty() && file[0] == '\xfe') {
    require(code == codes::kBadFileMode || code == codes::kOutOfMemory);
    require(printed.empty());
  } else if (damage != 0 && code == damage) {
    require(expected.compare(0, printed.size(), printed) == 0);
  } else if (code == 0) {
    require(printed == expected);
  } else {
    // Only a refused byte, a store too small for a statement, or a store
    // too small for the file's block can stop it.
    require(code == codes::kDeviceTimeout || code == codes::kOutOfStringSpace ||
            code == codes::kOutOfMemory);
    require(code != codes::kDeviceTimeout || printed.size() == refused);
    require(code == codes::kDeviceTimeout || storeBytes < pagitor::StringStore::kCapacity);
    require(expected.compare(0, printed.size(), printed) == 0);
  }

#if defined(PAGITOR_FUZZ_BASELINE)
  std::string printedBefore, screenBefore;
  int codeBefore = 0;
  pagitor_baseline::fuzzing::runWholeProgram(file, storeBytes, refused, gathers, printedBefore,
                                             screenBefore, codeBefore);
  require(printed == printedBefore);
  require(screen == screenBefore);
  require(code == codeBefore);
#endif
  return 0;
}
