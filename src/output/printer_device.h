#ifndef PAGITOR_OUTPUT_PRINTER_DEVICE_H_
#define PAGITOR_OUTPUT_PRINTER_DEVICE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_scan.h"
#include "base/control_bytes.h"
#include "output/printer_port.h"
#include "platform/host.h"

namespace pagitor {

class PrinterTransport;

/// The machine's line printers (LPT1-LPT3) and the raising of their status
/// as failures. Only the first one is printed on.
class PrinterDevice {
 public:
  static constexpr int kPrinters = kPrinterPorts;
  /// What a CR is sent as.
  static constexpr std::string_view kLineEnd = "\r\n";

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
  /// Sends |bytes| to the first printer in order, each CR followed by an LF.
  /// Raises kOutOfPaper, kDeviceFault or kDeviceTimeout from the status (the
  /// bytes before the refused one stay sent); kDeviceUnavailable when the
  /// printer is absent.
  void send(std::string_view bytes);
  /// Sends |bytes|, which hold no CR, as send() would: without a look for one.
  void sendWithoutCr(std::string_view bytes);
  /// Sends a CR, as send() would: with its LF.
  void sendCarriageReturn();
  /// The free part of the first printer's buffer: bytes placed there, each
  /// CR as kLineEnd, are sent by gather() as send() of them would be where
  /// they fit. Empty when the printer is absent or gathers nothing.
  std::span<char> room() { return isPresent(1) ? ports_[0].room() : std::span<char>(); }
  /// Sends the first |count| bytes placed in room().
  void gather(std::size_t count) { ports_[0].gather(count); }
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
  /// send() through port.put(): the bytes up to each CR, then CR and LF,
  /// each piece checked.
  void sendInPieces(PrinterPort& port, std::string_view bytes);
  /// Raises kOutOfPaper, kDeviceFault or kDeviceTimeout as |status| says;
  /// out of paper alone passes.
  void check(std::uint8_t status);
  /// Raises kOutOfPaper, kDeviceFault or kDeviceTimeout for |status|, which
  /// refuses a byte.
  [[noreturn]] static void raiseRefusal(std::uint8_t status);
  /// The first printer's port; raises kDeviceUnavailable when it is not present.
  PrinterPort& firstPort();
  /// Raises kDeviceUnavailable.
  [[noreturn]] static void raiseAbsent();

  static constexpr StopBytes kCarriageReturn{.values = {control_byte::kCarriageReturn}, .count = 1};

  std::array<PrinterPort, kPrinters> ports_;
  std::array<bool, kPrinters> present_{};
};

// The listing sends a few pieces for every statement. In the common case,
// a present printer with room in its buffer, each is copied there and
// scanned for CRs in one pass.
inline void PrinterDevice::send(std::string_view bytes) {
  PrinterPort& port = firstPort();
  while (!bytes.empty()) {
    const std::span<char> room = port.room();
    if (room.size() <= bytes.size()) {  // no room for the bytes and an LF
      sendInPieces(port, bytes);
      return;
    }
    const std::size_t cr = copyUntilStop<kCarriageReturn>(bytes, room.data());
    if (cr == bytes.size()) {
      port.gather(cr);
      return;
    }
    room[cr] = kLineEnd[0];
    room[cr + 1] = kLineEnd[1];
    port.gather(cr + kLineEnd.size());
    bytes.remove_prefix(cr + 1);
  }
}

inline void PrinterDevice::sendWithoutCr(std::string_view bytes) {
  PrinterPort& port = firstPort();
  const std::span<char> room = port.room();
  if (room.size() < bytes.size()) {
    sendInPieces(port, bytes);
    return;
  }
  copyBytes(bytes, room.data());
  port.gather(bytes.size());
}

inline void PrinterDevice::sendCarriageReturn() {
  PrinterPort& port = firstPort();
  const std::span<char> room = port.room();
  if (room.size() < kLineEnd.size()) {
    sendInPieces(port, kLineEnd.substr(0, 1));
    return;
  }
  room[0] = kLineEnd[0];
  room[1] = kLineEnd[1];
  port.gather(kLineEnd.size());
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
