#ifndef PAGITOR_HOST_PRINTERS_SOCKET_PRINTER_H_
#define PAGITOR_HOST_PRINTERS_SOCKET_PRINTER_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/printer_transport.h"

namespace pagitor {

/// A network printer that takes the raw byte stream on a TCP port
/// (AppSocket/JetDirect, socket://HOST[:PORT]), as a parallel printer would.
///
/// The printer is asked for a connection at start-up to see that it is
/// there; the job is a connection of its own, opened by the first write and
/// closed when every byte has been taken.
class SocketPrinter : public PrinterTransport {
 public:
  static constexpr std::chrono::milliseconds kHandOverLimit{10'000};
  static constexpr std::size_t kGatherBytes = 256 * 1024;
  static constexpr const char* kDefaultPort = "9100";

  /// A printer at |uri| (socket://HOST[:PORT], a numeric IPv6 host in
  /// brackets). A connection or a send that makes no progress for |limit|
  /// is a time-out.
  explicit SocketPrinter(std::string_view uri, std::chrono::milliseconds limit = kHandOverLimit);
  /// Closes the job's connection.
  ~SocketPrinter() override;
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  /// Whether the printer accepts a connection; the connection is closed again.
  bool present() override;
  /// Pieces of 256 KiB, as for the IPP printers.
  std::size_t gatherBytes() const override { return kGatherBytes; }
  /// Sends |bytes| in full on the job's connection, opened by the first write.
  PrinterFault write(std::string_view bytes) override;
  /// Waits until the printer has taken every byte sent, then closes the connection.
  PrinterFault endJob() override;

 private:
  /// A new connection to the printer, or -1; |fault| says why there is none.
  int connectToPrinter(PrinterFault& fault) const;
  /// Waits until |fd| is ready for |events| or the limit passes; false on a time-out.
  bool waitFor(int fd, short events) const;

  std::string host_;
  std::string port_;
  std::chrono::milliseconds limit_;
  int fd_ = -1;
  PrinterFault fault_ = PrinterFault::kNone;  // the connection's fault, once it had one
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_SOCKET_PRINTER_H_
