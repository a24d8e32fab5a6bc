#ifndef PAGITOR_HOST_REAL_PRINTER_PORT_H_
#define PAGITOR_HOST_REAL_PRINTER_PORT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/printer_port.h"

namespace pagitor {

/// The PC status byte for the status register that the Linux lp driver's
/// LPGETSTATUS reads: the active-low nError and nAck lines turned round as
/// the PC BIOS does (XOR 0x48), bits 0-2 cleared (a time-out is only ever
/// reported by the port's own wait).
std::uint8_t pcStatusFromLinux(int raw);

/// A printer port of the host: a printer device file, a FIFO or a spool file
/// (created when missing and only ever appended to). Bytes are held in a
/// buffer of the port's own, offered to put(), and written when it is full
/// and at handOver().
class RealPrinterPort : public PrinterPort {
 public:
  static constexpr std::chrono::milliseconds kHandOverLimit{10'000};
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  /// Opens |path| for writing; the empty path, or one that cannot be opened
  /// (a FIFO without a reader among them), makes a port that is not present.
  /// A write that makes no progress for |limit| is a time-out.
  explicit RealPrinterPort(const std::string& path,
                           std::chrono::milliseconds limit = kHandOverLimit);
  /// Writes whatever is still held back (its failure is dropped) and closes.
  ~RealPrinterPort() override;
  RealPrinterPort(const RealPrinterPort&) = delete;
  RealPrinterPort& operator=(const RealPrinterPort&) = delete;

  /// Whether the path could be opened for writing.
  bool present() override;
  /// LPRESET to a character device that answers it; nothing otherwise.
  void initialise() override;
  /// Appends to the buffer, writing it whenever it is full.
  std::uint8_t send(std::string_view bytes) override;
  /// Writes the buffer out.
  std::uint8_t handOver() override;

 private:
  /// The bytes held back in the buffer while the port is open (put() adds to them).
  std::size_t held() const { return kBufferBytes - room().size(); }
  /// Writes the buffer and empties it; the bytes after a refusal are dropped.
  std::uint8_t deliver();
  /// Writes |bytes| in full, waiting for the port where it is not ready.
  std::uint8_t writeAll(std::string_view bytes);
  /// The status after bytes were taken: LPGETSTATUS where the driver answers it.
  std::uint8_t statusAfterWrite();

  int fd_ = -1;
  bool characterDevice_ = false;
  std::chrono::milliseconds limit_;
  // kBufferBytes while the port is open; the part after the bytes held is offered to put().
  std::unique_ptr<char[]> buffer_;
};

/// The host's printer |number| (1-3): the path in PAGITOR_LPT<number> (the
/// empty value: not present); when unset, the first of /dev/usb/lp<n> and
/// /dev/lp<n> (n = number - 1) that exists, else not present.
std::unique_ptr<PrinterPort> openHostPrinter(int number);

}  // namespace pagitor

#endif  // PAGITOR_HOST_REAL_PRINTER_PORT_H_
