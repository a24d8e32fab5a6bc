#include "output/print_channel.h"

#include <string>

#include "errors/error_code.h"
#include "output/printer_device.h"
#include "output/text_screen.h"

namespace pagitor {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlank = 32;
constexpr int kUnlimited = 255;

// Enough blanks for any tabulation: the target never exceeds a width of 255.
constexpr std::string_view kBlanks =
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "               ";
static_assert(kBlanks.size() == 255);

bool isPrintable(char c) { return static_cast<std::uint8_t>(c) >= kBlank; }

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

void PrintChannel::tabTo(int n) {
  checkReady();
  const int target = n <= 1 ? 1 : (n - 1) % width() + 1;
  if (target < column()) newLine();
  const int blanks = target - column();
  if (blanks > 0) putBytes(kBlanks.substr(0, static_cast<std::size_t>(blanks)));
}

void PrintChannel::printText(std::string_view text, ItemEnding ending) {
  checkReady();
  fitTest(text.size());
  putBytes(text);
  if (ending == ItemEnding::kEndLine) newLine();
}

void PrintChannel::printNumber(long value, ItemEnding ending) {
  checkReady();
  const std::string text = formatNumber(value) + ' ';
  fitTest(text.size());
  putBytes(text);
  if (ending == ItemEnding::kEndLine) newLine();
}

void PrintChannel::putBytes(std::string_view bytes) {
  for (char c : bytes) putByte(static_cast<std::uint8_t>(c));
}

void PrintChannel::fitTest(std::size_t length) {
  if (width() == kUnlimited || column() == 1) return;
  const std::size_t used = static_cast<std::size_t>(column() - 1);
  if (used + length > static_cast<std::size_t>(width())) newLine();
}

int ScreenChannel::column() const { return screen_.cursorColumn(); }

int ScreenChannel::width() const { return screen_.width(); }

void ScreenChannel::putByte(std::uint8_t byte) { screen_.output(byte); }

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

void PrinterChannel::handOver() { device_.handOver(); }

void PrinterChannel::checkReady() {
  if (!device_.isPresent(1)) raiseError(codes::kDeviceUnavailable);
}

void PrinterChannel::putBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!isPrintable(bytes.front())) {
      putByte(static_cast<std::uint8_t>(bytes.front()));
      bytes.remove_prefix(1);
      continue;
    }
    // The longest run of printable bytes that ends at the latest in column 80.
    const std::size_t room = static_cast<std::size_t>(kWidth - column_ + 1);
    const std::size_t limit = bytes.size() < room ? bytes.size() : room;
    std::size_t run = 1;
    while (run < limit && isPrintable(bytes[run])) ++run;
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
