#ifndef PAGITOR_OUTPUT_PRINTER_PORT_H_
#define PAGITOR_OUTPUT_PRINTER_PORT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "platform/printer_transport.h"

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

/// The PC status byte that reports |fault|.
std::uint8_t statusOf(PrinterFault fault);

/// The fault that the PC status byte |status| reports, if any: out of paper
/// counts only together with the I/O error, as the PC's printer rules test it.
PrinterFault faultOf(std::uint8_t status);

/// One parallel printer port: its presence, the initialise request and the
/// status byte, over the transport that carries its bytes. The port holds
/// the one buffer on the way: it gathers as many bytes as the transport
/// asks for before writing them, and ends the run's job once. One byte of
/// the buffer is always kept free: the LF of a CR placed last.
class PrinterPort {
 public:
  /// A port on |transport|; none (null) is a machine without this port.
  explicit PrinterPort(PrinterTransport* transport) : transport_(transport) {}
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  /// Whether the port exists; asked once, at start-up.
  bool present();
  /// Sends the initialise request; its status is ignored.
  void initialise();
  /// Hands |bytes| to the printer in order and returns the status after
  /// them; where a byte is refused, the bytes before it stay printed, the
  /// rest are dropped, and the status is the refusal's.
  std::uint8_t put(std::string_view bytes);
  /// The free part of the buffer, where bytes may be placed for commit(),
  /// less the byte kept free: a CR placed at its end may have its LF in the
  /// byte after it. Empty for a transport that gathers nothing.
  std::span<char> reserve() {
    return capacity_ == gathered_
               ? std::span<char>()
               : std::span<char>(buffer_.get() + gathered_, capacity_ - gathered_ - 1);
  }
  /// Gathers the first |count| bytes placed in reserve() (one more, where
  /// the last is the LF in the byte kept free), as put() of them would.
  void commit(std::size_t count) { gathered_ += count; }
  /// Writes what is gathered; the status of that (ready when nothing was).
  std::uint8_t flush() { return writeOut({}); }
  /// Writes what is gathered and ends the job, the first time only; the
  /// status the job reports. The one place that decides it: a fault
  /// already reported is not reported again, and a refused write comes
  /// before a failed end.
  std::uint8_t endJob();
  /// Keeps the printer off |file|, a file being read; false when it prints
  /// on that file. A port the machine does not have prints on nothing.
  bool keepOff(const FileIdentity& file) {
    return transport_ == nullptr || transport_->keepOff(file);
  }

 private:
  /// Writes what is gathered and then |bytes|, or gathers |bytes| when they fit.
  std::uint8_t writeOut(std::string_view bytes);
  /// Writes |bytes| to the transport and notes a fault.
  std::uint8_t write(std::string_view bytes);

  PrinterTransport* transport_;
  std::unique_ptr<char[]> buffer_;  // gatherBytes() of the transport, made at start-up
  std::size_t capacity_ = 0;
  std::size_t gathered_ = 0;
  bool written_ = false;  // bytes reached the transport: there is a job to end
  bool faulted_ = false;  // a fault was reported
  bool ended_ = false;
};

// The listing puts a few pieces for every statement: in the common case,
// room in the buffer, each costs a test and a copy.
inline std::uint8_t PrinterPort::put(std::string_view bytes) {
  // Within reserve(): the byte kept free stays free.
  if (bytes.size() < capacity_ - gathered_) {
    std::memcpy(buffer_.get() + gathered_, bytes.data(), bytes.size());
    gathered_ += bytes.size();
    return printer_status::kReady;
  }
  return writeOut(bytes);
}

}  // namespace pagitor

#endif  // PAGITOR_OUTPUT_PRINTER_PORT_H_
