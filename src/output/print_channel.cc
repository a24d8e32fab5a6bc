#include "output/print_channel.h"

#include <algorithm>
#include <string>

#include "base/byte_scan.h"
#include "base/control_bytes.h"
#include "errors/error_code.h"
#include "output/printer_device.h"
#include "output/text_screen.h"

namespace pagitor {

std::size_t formatNumber(long value, char* text) {
  // The magnitude as unsigned, so that the most negative value has one too.
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  char digits[24];
  char* first = std::end(digits);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  text[0] = value < 0 ? '-' : ' ';
  const char* last = std::copy(first, std::end(digits), text + 1);
  return static_cast<std::size_t>(last - text);
}

std::string formatNumber(long value) {
  char text[24];
  return std::string(text, formatNumber(value, text));
}

int ScreenChannel::column() const { return screen_.cursorColumn(); }

int ScreenChannel::width() const { return screen_.width(); }

void ScreenChannel::putByte(std::uint8_t byte) { screen_.output(byte); }

void ScreenChannel::putBytes(std::string_view bytes) {
  for (char c : bytes) putByte(static_cast<std::uint8_t>(c));
}

void ScreenChannel::newLine() { screen_.output(control_byte::kCarriageReturn); }

void PrinterChannel::putByte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  putBytes(std::string_view(&c, 1));
}

void PrinterChannel::endJob() { device_.endJob(); }

void PrinterChannel::putBytesAndWrap(std::string_view bytes) {
  // The column moves with every printable byte; a control byte takes none,
  // and a CR brings it back to 1. The bytes go to the device in pieces
  // that end at the byte printed in column 80, each followed by the wrap.
  int column = column_;
  std::size_t counted = 0;  // bytes whose columns are counted
  while (counted < bytes.size()) {
    const std::size_t control = counted + findStop<kControlBytes>(bytes.substr(counted));
    const auto room = static_cast<std::size_t>(kWidth - column + 1);
    if (control - counted >= room) {
      // Should the wrap's CR be refused, the column stays at 80.
      device_.send(bytes.substr(0, counted + room));
      column_ = kWidth;
      device_.sendCarriageReturn();
      column_ = column = 1;
      bytes.remove_prefix(counted + room);
      counted = 0;
      continue;
    }
    column += static_cast<int>(control - counted);
    if (control == bytes.size()) break;
    if (static_cast<std::uint8_t>(bytes[control]) == control_byte::kCarriageReturn) column = 1;
    counted = control + 1;
  }
  if (!bytes.empty()) device_.send(bytes);
  column_ = column;
}

}  // namespace pagitor
