#ifndef PAGITOR_TESTS_OUTPUT_PRINTER_RIG_H_
#define PAGITOR_TESTS_OUTPUT_PRINTER_RIG_H_

// The real printer channel and device on a fake first printer.

#include <functional>
#include <string>

#include "errors/error_code.h"
#include "output/print_channel.h"
#include "output/printer_device.h"
#include "support/code_raised.h"
#include "support/fake_host.h"

namespace pagitor::testing {

inline const std::string kCrLf = "\r\n";

/// |n| blanks.
inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

/// |n| bytes that differ from their neighbours, so that a lost or moved byte shows.
inline std::string textOf(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

struct PrinterRig {
  FakePrinter printer;
  PrinterDevice device{{&printer, nullptr, nullptr}};
  PrinterChannel channel{device};

  explicit PrinterRig(bool present = true) {
    printer.isPresent = present;
    device.startUp();
  }

  /// Brings the column to |column| with printable bytes, then forgets them.
  void moveTo(int column) {
    for (int c = 1; c < column; ++c) channel.putByte('x');
    printer.received.clear();
  }
};

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_OUTPUT_PRINTER_RIG_H_
