#ifndef PAGITOR_OUTPUT_PRINTER_DEVICE_H_
#define PAGITOR_OUTPUT_PRINTER_DEVICE_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "output/printer_port.h"

namespace pagitor {

class PrinterTransport;

/// The machine's line printers (LPT1-LPT3) and the raising of their status
/// as failures. Only the first one is printed on.
class PrinterDevice {
 public:
  static constexpr int kPrinters = 3;

  /// Ports on |transports| for LPT1, LPT2 and LPT3; a null transport is a
  /// port the machine does not have.
  explicit PrinterDevice(std::array<PrinterTransport*, kPrinters> transports)
      : ports_{PrinterPort(transports[0]), PrinterPort(transports[1]), PrinterPort(transports[2])} {
  }

  /// Marks each printer present or not and initialises those present, the
  /// third first. Sends nothing else.
  void startUp();
  /// Whether printer |number| (1-3) was present at start-up.
  bool isPresent(int number = 1) const { return present_[number - 1]; }
  /// Sends one byte to the first printer; a CR is followed by an LF.
  /// Raises 27, 25 or 24 from the status; 68 when the printer is absent.
  void send(std::uint8_t byte);
  /// Sends |bytes|, none of which is a CR, as send() would one by one.
  void sendRun(std::string_view bytes);
  /// Ends the first printer's job: everything sent is printed. Raises the
  /// failure of that; later calls do nothing.
  void endJob();
  /// Ends the job as endJob() does; a failure is dropped.
  void endJobQuietly() noexcept;
  /// Keeps the first printer off |file|, a file being read, so that the
  /// listing never lands on its own source; false when that printer prints
  /// on |file| already. One that is not present prints on nothing.
  bool keepOff(const FileIdentity& file) { return !isPresent(1) || ports_[0].keepOff(file); }

 private:
  /// Raises 27, 25 or 24 as |status| says; out of paper alone passes.
  void check(std::uint8_t status);
  /// Raises 27, 25 or 24 for |status|, which refuses a byte.
  [[noreturn]] static void raiseRefusal(std::uint8_t status);
  /// The first printer's port; raises 68 when it is not present.
  PrinterPort& firstPort();
  /// Raises 68.
  [[noreturn]] static void raiseAbsent();

  static constexpr char kCarriageReturn = 13;
  static constexpr char kLineFeed = 10;

  std::array<PrinterPort, kPrinters> ports_;
  std::array<bool, kPrinters> present_{};
};

// The listing sends a few pieces for every statement: in the common case, a
// present printer with room in its buffer, each costs a copy and three tests.

inline void PrinterDevice::send(std::uint8_t byte) {
  PrinterPort& port = firstPort();
  const char c = static_cast<char>(byte);
  check(port.put(std::string_view(&c, 1)));
  if (byte == kCarriageReturn) check(port.put(std::string_view(&kLineFeed, 1)));
}

inline void PrinterDevice::sendRun(std::string_view bytes) {
  PrinterPort& port = firstPort();
  if (!bytes.empty()) check(port.put(bytes));
}

inline void PrinterDevice::check(std::uint8_t status) {
  if ((status & (printer_status::kIoError | printer_status::kTimeout)) != 0) raiseRefusal(status);
}

inline PrinterPort& PrinterDevice::firstPort() {
  if (!isPresent(1)) raiseAbsent();
  return ports_[0];
}

}  // namespace pagitor

#endif  // PAGITOR_OUTPUT_PRINTER_DEVICE_H_
