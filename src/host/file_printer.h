#ifndef PAGITOR_HOST_FILE_PRINTER_H_
#define PAGITOR_HOST_FILE_PRINTER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/printer_transport.h"

namespace pagitor {

/// The fault that the Linux lp driver's status register (as LPGETSTATUS
/// reads it) reports: the active-low nError line asserted is an I/O error,
/// with paper out an out-of-paper fault; paper out alone is none.
PrinterFault faultFromLinuxStatus(int raw);

/// A printer on a file of the host: a printer device file, a FIFO or a
/// spool file (created when missing and only ever appended to).
class FilePrinter : public PrinterTransport {
 public:
  static constexpr std::chrono::milliseconds kHandOverLimit{10'000};
  static constexpr std::size_t kGatherBytes = 64 * 1024;

  /// Opens |path| for writing; one that cannot be opened (a FIFO without a
  /// reader among them) makes a printer that is not present. A write that
  /// makes no progress for |limit| is a time-out.
  explicit FilePrinter(const std::string& path, std::chrono::milliseconds limit = kHandOverLimit);
  /// Closes the file.
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  /// Whether the path could be opened for writing.
  bool present() override;
  /// LPRESET to a character device that answers it; nothing otherwise.
  void initialise() override;
  /// Pieces of 64 KiB: one write() each.
  std::size_t gatherBytes() const override { return kGatherBytes; }
  /// Writes |bytes| in full, waiting for the file where it is not ready.
  PrinterFault write(std::string_view bytes) override;
  /// Nothing more to do: every byte was written.
  PrinterFault endJob() override { return PrinterFault::kNone; }

 private:
  /// One write() of |bytes|, with a broken pipe reported as EPIPE only.
  ssize_t writeSome(std::string_view bytes);
  /// The fault after bytes were taken: LPGETSTATUS where the driver answers it.
  PrinterFault faultAfterWrite();

  int fd_ = -1;
  bool characterDevice_ = false;
  bool pipe_ = false;
  std::chrono::milliseconds limit_;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_FILE_PRINTER_H_
