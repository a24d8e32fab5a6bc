#ifndef PAGITOR_HOST_PRINTERS_NAME_LOOKUP_H_
#define PAGITOR_HOST_PRINTERS_NAME_LOOKUP_H_

#include <netdb.h>

#include <memory>
#include <string>

#include "host/printers/printer_wait.h"

namespace pagitor {

/// The addresses that a lookup found, freed with them.
struct AddressesFree {
  void operator()(addrinfo* addresses) const { ::freeaddrinfo(addresses); }
};
using Addresses = std::unique_ptr<addrinfo, AddressesFree>;

/// What a lookup of a printer's host came to.
struct FoundAddresses {
  /// kReady when the lookup ended (with or without addresses), else how the
  /// wait ended first: its deadline, or a break.
  PrinterWait::Outcome outcome = PrinterWait::Outcome::kReady;
  Addresses addresses;  ///< the TCP addresses of the host; null when none
};

/// Looks up the TCP addresses of |host| (a name or a numeric address) on
/// |port| within |wait|: a name server that does not answer never keeps a
/// printer waiting past its wait's deadline, and a break ends the lookup at
/// once. A lookup that the wait ends is cancelled, or, where it cannot be,
/// left to finish on the resolver's own thread.
FoundAddresses lookUpHost(const std::string& host, int port, const PrinterWait& wait);

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_NAME_LOOKUP_H_
