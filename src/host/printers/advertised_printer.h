#ifndef PAGITOR_HOST_PRINTERS_ADVERTISED_PRINTER_H_
#define PAGITOR_HOST_PRINTERS_ADVERTISED_PRINTER_H_

#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/printers/printer_wait.h"

namespace pagitor {

/// How long a look for a printer that DNS-SD advertises may take, all told
/// (as long as libcups gives its own look for a destination by name).
inline constexpr std::chrono::milliseconds kAdvertisedLook{1'000};

/// An IPP printer that DNS-SD advertises, as its service record and the
/// address of its host give it.
struct AdvertisedPrinter {
  std::string host;  ///< the name of its host ("NAME.local")
  int port = 0;
  std::string resource;        ///< "/" and the record's "rp"; "/" without one
  bool secure = false;         ///< advertised as _ipps._tcp (IPP over TLS)
  sockaddr_storage address{};  ///< its host's address, as the daemon found it
  socklen_t addressLength = 0;
};

/// What a look for an advertised printer came to.
struct AdvertisedLook {
  /// kReady when the look ended by itself (with or without the printer),
  /// else how the wait ended first: its deadline, or a break.
  PrinterWait::Outcome outcome = PrinterWait::Outcome::kReady;
  std::optional<AdvertisedPrinter> printer;
};

/// The destination name that CUPS gives a printer advertised as
/// |serviceName| (the name `lpstat -e` lists and lp takes): its letters and
/// digits, every other run of bytes one '_', no '_' at its end.
std::string queueNameOfService(std::string_view serviceName);

/// Looks, through the Avahi daemon, for the IPP printer (_ipp._tcp or
/// _ipps._tcp, over TLS where it offers both, as lp takes it) whose
/// destination name is |name| (letters' case aside). The look ends when the
/// printer is found, when the daemon has told all it knows and nothing
/// matched, or at |wait|'s deadline or a break, whichever comes first. The
/// daemon is asked on a thread of the look's own, since some of its calls
/// wait up to 25 s for a daemon or a bus that does not answer: a look that
/// the wait ends is left to end there by itself, and waits for nothing more.
AdvertisedLook lookForAdvertisedPrinter(const std::string& name, const PrinterWait& wait);

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_ADVERTISED_PRINTER_H_
