#ifndef PAGITOR_PLATFORM_PRINTER_TRANSPORT_H_
#define PAGITOR_PLATFORM_PRINTER_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/file_identity.h"

namespace pagitor {

/// Why a printer did not take its bytes.
enum class PrinterFault : std::uint8_t {
  kNone,        ///< every byte was taken
  kTimeout,     ///< the printer took nothing in time
  kIoError,     ///< the printer or the way to it failed
  kOutOfPaper,  ///< no paper (or no room) to print on
};

/// Where one printer's bytes go: a device file, a FIFO or a spool file, a
/// PDF file, a network printer. Abstracted so it can be mocked out for tests.
///
/// A run is one job: the bytes written from the first write() to endJob().
class PrinterTransport {
 public:
  virtual ~PrinterTransport() = default;

  /// Whether the destination is there to print on; asked once, at start-up.
  virtual bool present() = 0;
  /// Sends the initialise request (the reset of the interface), where the
  /// destination has one; its outcome is ignored.
  virtual void initialise() {}
  /// How many bytes the port may gather before it writes them, so that the
  /// destination gets large pieces; 0: every piece is written as it comes.
  virtual std::size_t gatherBytes() const { return 0; }
  /// Prints |bytes| in order as part of the job; the first write begins it.
  /// On a fault the bytes before the refused one stay printed and the rest
  /// are dropped.
  virtual PrinterFault write(std::string_view bytes) = 0;
  /// Ends the job, so that everything written is printed (a file completed,
  /// a network job closed). Called once, and only after a write().
  virtual PrinterFault endJob() = 0;
  /// Keeps the job off |file|, a file that is being read: no byte is ever
  /// written to it. False when the destination is that very file.
  virtual bool keepOff(const FileIdentity& /*file*/) { return true; }
};

}  // namespace pagitor

#endif  // PAGITOR_PLATFORM_PRINTER_TRANSPORT_H_
