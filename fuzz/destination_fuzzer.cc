// Reads arbitrary bytes as a PAGITOR_LPTn value and checks what the
// destination checks make of it: a socket printer's host and port are ones
// a connection can be made to, and say the same when written out again; a
// path or URI taken is one the host and libcups can hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/printers/destination.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkSocket(std::string_view value) {
  const std::optional<pagitor::NetworkAddress> address = pagitor::parseSocketUri(value);
  if (!address) return;
  check(address->port >= 1 && address->port <= 65535);
  check(!address->host.empty() && address->host.size() <= 253);
  check(address->host.find_first_of(" \t\r\n/?#@[]") == std::string::npos);
  check(value.starts_with("socket://"));
  // Written out again, it is the same printer.
  const bool v6 = address->host.find(':') != std::string::npos;
  const std::string again = "socket://" + (v6 ? "[" + address->host + "]" : address->host) + ":" +
                            std::to_string(address->port);
  const std::optional<pagitor::NetworkAddress> reread = pagitor::parseSocketUri(again);
  check(reread && reread->host == address->host && reread->port == address->port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::string_view scheme : {"", "socket://", "ipp://", "cups:"}) {
    const std::string value = std::string(scheme) + std::string(bytes);
    checkSocket(value);
    if (pagitor::isIppValue(value)) {
      check(value.size() <= pagitor::kLongestUri + std::string_view("?format=raw").size());
      check(value.find_first_of(" \t\r\n") == std::string::npos);
    }
    if (pagitor::isPrinterPath(value)) {
      check(!value.empty() && value.size() <= pagitor::kLongestPath);
      check(value.find('\0') == std::string::npos);
    }
  }
  return 0;
}
