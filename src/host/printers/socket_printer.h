#ifndef PAGITOR_HOST_PRINTERS_SOCKET_PRINTER_H_
#define PAGITOR_HOST_PRINTERS_SOCKET_PRINTER_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "host/printers/destination.h"
#include "host/printers/printer_wait.h"
#include "platform/printer_transport.h"

namespace pagitor {

/// A network printer that takes the raw byte stream on a TCP port
/// (AppSocket/JetDirect, socket://HOST[:PORT]), as a parallel printer would.
///
/// A printer of this kind takes one connection at a time and prints what
/// each brings. The connection made at start-up, to see that the printer is
/// there, is kept for the job: the printer is not asked again until the
/// first write, which makes a new one only when the printer has closed it
/// meanwhile. The job ends as such printers expect: the sending side closed
/// (half-close), then a wait for the printer's own close.
class SocketPrinter : public PrinterTransport {
 public:
  /// How long start-up waits for the printer's connection.
  static constexpr std::chrono::milliseconds kPresenceLimit{1'000};

  /// A printer at |address|. A connection, a send or the end of the job
  /// that makes no progress for |limit| is a time-out.
  explicit SocketPrinter(NetworkAddress address, std::chrono::milliseconds limit = printerLimit());
  /// Closes the connection.
  ~SocketPrinter() override;
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  /// Whether the printer accepts a connection within kPresenceLimit; the
  /// connection is the job's.
  bool present() override;
  /// Pieces of kPrinterPieceBytes.
  std::size_t gatherBytes() const override { return kPrinterPieceBytes; }
  /// Sends |bytes| in full on the job's connection.
  PrinterFault write(std::string_view bytes) override;
  /// Closes the sending side and waits for the printer to close its own
  /// once it has taken every byte; a reset, or a close before the printer
  /// took every byte, is an I/O error.
  PrinterFault endJob() override;

 private:
  /// A new connection to the printer within |limit|, or -1; |fault| says
  /// why there is none.
  int connectToPrinter(std::chrono::milliseconds limit, PrinterFault& fault) const;
  /// Whether the connection kept since start-up still stands.
  bool keptConnectionStands() const;
  /// The fault, if any, of the connection once the printer has closed it
  /// or everything sent was taken.
  PrinterFault awaitPrinterClose();

  NetworkAddress address_;
  std::chrono::milliseconds limit_;
  int fd_ = -1;
  bool begun_ = false;
  PrinterFault fault_ = PrinterFault::kNone;  // the connection's fault, once it had one
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_SOCKET_PRINTER_H_
