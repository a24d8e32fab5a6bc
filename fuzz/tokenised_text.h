#ifndef PAGITOR_FUZZ_TOKENISED_TEXT_H_
#define PAGITOR_FUZZ_TOKENISED_TEXT_H_

// A tokenised program's text form, read straight from its bytes, for the
// fuzzers' expectations.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "errors/error_code.h"
#include "input/tokenised_program.h"
#include "platform/file_system.h"

namespace pagitor::fuzzing {

/// The bytes of a file, of which the host holds |held| records at a time
/// (0: it reads each one on its own), and whose record |failing| fails once.
class BytesFile : public HostFile {
 public:
  BytesFile(const std::string& bytes, std::size_t held, std::uint32_t failing = UINT32_MAX)
      : bytes_(bytes), held_(held), failing_(failing) {}
  std::size_t readRecord(std::uint32_t index, std::uint8_t* buffer) override {
    if (index == failing_) {
      failing_ = UINT32_MAX;
      throw DiskError{DiskFailure::kMedia};
    }
    const std::size_t start = std::size_t{index} * 128;
    if (start >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(128, bytes_.size() - start);
    std::copy_n(bytes_.data() + start, n, buffer);
    return n;
  }
  std::span<const std::uint8_t> heldRecords(std::uint32_t index) override {
    const std::size_t whole = bytes_.size() / 128;
    std::size_t count = index < whole ? std::min(held_, whole - index) : 0;
    if (failing_ >= index && failing_ != UINT32_MAX) {
      count = std::min<std::size_t>(count, failing_ - index);
    }
    if (count == 0) return {};
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()) + std::size_t{index} * 128,
            count * 128};
  }

 private:
  const std::string& bytes_;
  std::size_t held_;
  std::uint32_t failing_;
};

/// The text form of the tokenised program |file| up to its Ctrl+Z, or up
/// to its damage (then |code| is 62); a failing record is read again.
inline std::string tokenisedText(const std::string& file, std::size_t held, int& code,
                                 std::uint32_t failing = UINT32_MAX) {
  BytesFile bytes(file, held, failing);
  TokenisedProgram program(bytes);
  std::string text;
  code = 0;
  while (text.empty() || text.back() != '\x1a') {
    try {
      const std::span<const std::uint8_t> part = program.nextText();
      text.append(part.begin(), part.end());
    } catch (const DiskError&) {
      continue;
    } catch (const Error& error) {
      code = error.code();
      break;
    }
  }
  return text;
}

}  // namespace pagitor::fuzzing

#endif  // PAGITOR_FUZZ_TOKENISED_TEXT_H_
