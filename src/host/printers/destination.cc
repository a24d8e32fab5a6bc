#include "host/printers/destination.h"

#include <arpa/inet.h>
#include <limits.h>

#include <algorithm>
#include <array>

namespace pagitor {
namespace {

constexpr std::size_t kLongestLabel = 63;
constexpr std::size_t kLongestHostName = 253;
constexpr std::size_t kLongestQueue = 127;
constexpr int kSocketPort = 9100;
constexpr int kIppPort = 631;

bool isLabelByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool isHostName(std::string_view name) {
  if (name.empty() || name.size() > kLongestHostName) return false;
  if (name.back() == '.') name.remove_suffix(1);  // a rooted name
  while (true) {
    const std::size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > kLongestLabel) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), isLabelByte)) return false;
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

bool isAddress(int family, std::string_view text) {
  std::array<char, INET6_ADDRSTRLEN + 1> copy{};
  if (text.size() >= copy.size()) return false;
  // inet_pton reads to the first NUL: every byte must be one of an address.
  const std::string_view bytes = family == AF_INET6 ? "0123456789abcdefABCDEF:." : "0123456789.";
  if (text.find_first_not_of(bytes) != std::string_view::npos) return false;
  std::copy(text.begin(), text.end(), copy.begin());
  std::array<unsigned char, 16> address{};
  return ::inet_pton(family, copy.data(), address.data()) == 1;
}

// The authority of |value| after |scheme|, and the rest from the first '/'
// or '?'.
std::pair<std::string_view, std::string_view> splitAfter(std::string_view value,
                                                         std::string_view scheme) {
  value.remove_prefix(scheme.size());
  const std::size_t end = value.find_first_of("/?");
  if (end == std::string_view::npos) return {value, {}};
  return {value.substr(0, end), value.substr(end)};
}

}  // namespace

bool isPrinterHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return isAddress(AF_INET6, host.substr(1, host.size() - 2));
  }
  // Digits and dots alone are an IPv4 address or nothing.
  if (!host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos) {
    return isAddress(AF_INET, host);
  }
  return isHostName(host);
}

std::optional<int> portNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::optional<NetworkAddress> parseAuthority(std::string_view authority, int defaultPort) {
  std::string_view host = authority;
  std::optional<std::string_view> port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!isPrinterHost(host)) return std::nullopt;
  NetworkAddress address;
  address.port = defaultPort;
  if (port) {
    const std::optional<int> number = portNumber(*port);
    if (!number) return std::nullopt;
    address.port = *number;
  }
  address.host =
      host.front() == '[' ? std::string(host.substr(1, host.size() - 2)) : std::string(host);
  return address;
}

std::optional<NetworkAddress> parseSocketUri(std::string_view value) {
  constexpr std::string_view kScheme = "socket://";
  if (!value.starts_with(kScheme) || value.size() > kLongestUri) return std::nullopt;
  const auto [authority, rest] = splitAfter(value, kScheme);
  // Nothing but an empty path and a query (options of other programs) may follow.
  if (!rest.empty() && !rest.starts_with("?") && !rest.starts_with("/?") && rest != "/") {
    return std::nullopt;
  }
  return parseAuthority(authority, kSocketPort);
}

bool isPrinterUri(std::string_view value) {
  if (value.size() > kLongestUri) return false;
  std::string_view scheme;
  for (std::string_view known : {"ipp://", "ipps://"}) {
    if (value.starts_with(known)) scheme = known;
  }
  if (scheme.empty()) return false;
  const auto [authority, rest] = splitAfter(value, scheme);
  if (!rest.starts_with("/")) return false;  // a printer is a resource on its server
  if (rest.find_first_of(" \t\r\n\"<>\\^`{|}") != std::string_view::npos) return false;
  if (std::any_of(rest.begin(), rest.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return false;
  }
  return parseAuthority(authority, kIppPort).has_value();
}

bool isQueueValue(std::string_view value) {
  constexpr std::string_view kPrefix = "cups:";
  if (!value.starts_with(kPrefix)) return false;
  std::string_view name = value.substr(kPrefix.size());
  if (name.empty()) return true;  // the default destination
  // A queue, or an instance of one (NAME/INSTANCE, as lpoptions makes them).
  const std::size_t slash = name.find('/');
  const std::string_view queue = name.substr(0, slash);
  const std::string_view instance =
      slash == std::string_view::npos ? std::string_view("x") : name.substr(slash + 1);
  auto sound = [](std::string_view part) {
    return !part.empty() && part.size() <= kLongestQueue &&
           std::all_of(part.begin(), part.end(), [](char c) {
             const auto byte = static_cast<unsigned char>(c);
             return byte > 0x20 && byte < 0x7F &&
                    std::string_view("/#?\\'\"").find(c) == std::string_view::npos;
           });
  };
  return sound(queue) && sound(instance);
}

bool isIppValue(std::string_view value) {
  constexpr std::string_view kRaw = "?format=raw";
  if (value.ends_with(kRaw)) value.remove_suffix(kRaw.size());
  return isQueueValue(value) || isPrinterUri(value);
}

bool isPrinterPath(std::string_view value) {
  if (value.empty() || value.size() > kLongestPath) return false;
  if (value.find('\0') != std::string_view::npos) return false;
  const std::size_t slash = value.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? value : value.substr(slash + 1);
  return last.size() <= NAME_MAX;
}

}  // namespace pagitor
