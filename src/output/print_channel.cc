#include "output/print_channel.h"

#include <bit>
#include <string>

#include "errors/error_code.h"
#include "output/printer_device.h"
#include "output/text_screen.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagitor {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlank = 32;

bool isPrintable(char c) { return static_cast<std::uint8_t>(c) >= kBlank; }

// The length of the run of printable bytes that |bytes| starts with.
// (Sixteen bytes at a time where the processor compares them at once.)
std::size_t printableRun(std::string_view bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lastControl = _mm_set1_epi8(kBlank - 1);
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    // A control byte is the smaller of itself and 31.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, lastControl), block);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(control));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  while (i < bytes.size() && isPrintable(bytes[i])) ++i;
  return i;
}

}  // namespace

std::string formatNumber(long value) {
  // The magnitude as unsigned, so that the most negative value has one too.
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return (value < 0 ? "-" : " ") + digits;
}

int ScreenChannel::column() const { return screen_.cursorColumn(); }

int ScreenChannel::width() const { return screen_.width(); }

void ScreenChannel::putByte(std::uint8_t byte) { screen_.output(byte); }

void ScreenChannel::putBytes(std::string_view bytes) {
  for (char c : bytes) putByte(static_cast<std::uint8_t>(c));
}

void ScreenChannel::newLine() { screen_.output(kCarriageReturn); }

void PrinterChannel::putByte(std::uint8_t byte) {
  device_.send(byte);
  if (byte >= kBlank) {
    advance(1);
  } else if (byte == kCarriageReturn) {
    column_ = 1;
  }
}

void PrinterChannel::newLine() { putByte(kCarriageReturn); }

void PrinterChannel::endJob() { device_.endJob(); }

void PrinterChannel::checkReady() {
  if (!device_.isPresent(1)) raiseError(codes::kDeviceUnavailable);
}

void PrinterChannel::putBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    // The longest run of printable bytes that ends at the latest in column 80.
    const std::size_t room = static_cast<std::size_t>(kWidth - column_ + 1);
    const std::size_t run = printableRun(bytes.substr(0, room));
    if (run == 0) {  // a control byte
      putByte(static_cast<std::uint8_t>(bytes.front()));
      bytes.remove_prefix(1);
      continue;
    }
    device_.sendRun(bytes.substr(0, run));
    bytes.remove_prefix(run);
    advance(static_cast<int>(run));
  }
}

void PrinterChannel::advance(int count) {
  column_ += count - 1;  // the column of the last byte taken
  if (column_ == kWidth) {
    // The wrap; should its CR be refused, the column stays at 80.
    device_.send(kCarriageReturn);
    column_ = 1;
  } else {
    ++column_;
  }
}

}  // namespace pagitor
