#ifndef PAGITOR_HOST_PRINTER_PORT_H_
#define PAGITOR_HOST_PRINTER_PORT_H_

#include <cstdint>
#include <string_view>

namespace pagitor {

/// Bits of the PC parallel-printer status byte.
namespace printer_status {
inline constexpr std::uint8_t kTimeout = 0x01;
inline constexpr std::uint8_t kIoError = 0x08;
inline constexpr std::uint8_t kSelected = 0x10;
inline constexpr std::uint8_t kOutOfPaper = 0x20;
inline constexpr std::uint8_t kAcknowledge = 0x40;
inline constexpr std::uint8_t kNotBusy = 0x80;
/// The status of a printer that took its bytes.
inline constexpr std::uint8_t kReady = kSelected | kNotBusy;
}  // namespace printer_status

/// One parallel printer port of the host, abstracted so it can be mocked out for tests.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  /// Whether the port exists; asked once, at start-up.
  virtual bool present() = 0;
  /// Sends the initialise request (the reset of the interface); its status is ignored.
  virtual void initialise() = 0;
  /// Hands |bytes| to the printer in order and returns the status after them.
  /// Where a byte is refused, the bytes before it stay sent, the rest are
  /// dropped, and the status returned is the one of the refused byte.
  /// The port may hold bytes back in a buffer of its own until handOver().
  virtual std::uint8_t send(std::string_view bytes) = 0;
  /// Delivers every byte held back and returns the status of that delivery.
  virtual std::uint8_t handOver() = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTER_PORT_H_
