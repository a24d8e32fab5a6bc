#ifndef PAGITOR_HOST_PRINTERS_DESTINATION_H_
#define PAGITOR_HOST_PRINTERS_DESTINATION_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pagitor {

/// The longest PAGITOR_LPTn value that names a file (PATH_MAX less its end).
inline constexpr std::size_t kLongestPath = 4095;
/// The longest network printer value: a URI as libcups takes it.
inline constexpr std::size_t kLongestUri = 1023;

/// Where a network printer is: a host (a name, an IPv4 address or an IPv6
/// address without its brackets) and a port.
struct NetworkAddress {
  std::string host;
  int port = 0;
};

/// Whether |host| is a host a printer can be at: an IPv4 address, an IPv6
/// address in brackets, or a name of dot-separated labels of letters,
/// digits, '-' and '_' (1-63 bytes each, 253 in all, no '-' at a label's
/// ends).
bool isPrinterHost(std::string_view host);

/// The port that |digits| names: 1-5 decimal digits (no sign, no blank)
/// whose value is 1-65535; none otherwise.
std::optional<int> portNumber(std::string_view digits);

/// The host and port of "HOST[:PORT]" (|defaultPort| without PORT); none
/// when either is not one a printer can be at.
std::optional<NetworkAddress> parseAuthority(std::string_view authority, int defaultPort);

/// The printer of a socket:// value: socket://HOST[:PORT] (port 9100 by
/// default), optionally followed by "/" and a "?..." query, which are left
/// alone; none when the value is anything else.
std::optional<NetworkAddress> parseSocketUri(std::string_view value);

/// Whether an ipp:// or ipps:// value can name a printer: HOST[:PORT] as
/// above, then a path of at least "/" (with an optional "?query"), no
/// longer than kLongestUri. |value| is without its "?format=raw".
bool isPrinterUri(std::string_view value);

/// Whether a cups: value can name a queue: "cups:" alone (the default
/// destination), a name of up to 127 printable bytes without blanks, '/',
/// '#', '?', '\\' or quotes, or such a name, '/' and an instance named so.
bool isQueueValue(std::string_view value);

/// Whether an IPP printer's value (ipp://, ipps:// or cups:, with an
/// optional "?format=raw" at its end) can name a printer or queue.
bool isIppValue(std::string_view value);

/// Whether a file printer's or PDF printer's value can name a file: not
/// empty, no longer than kLongestPath, without a NUL, its last part no
/// longer than NAME_MAX (255 bytes).
bool isPrinterPath(std::string_view value);

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_DESTINATION_H_
