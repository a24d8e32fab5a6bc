#include "host/printers/socket_printer.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace pagitor {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kScheme = "socket://";

// Milliseconds until |deadline|, rounded up, for poll().
int millisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The bytes that |fd| has sent and the peer not yet acknowledged, or -1.
int unacknowledged(int fd) {
  int queued = 0;
  return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

int pendingError(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace

SocketPrinter::SocketPrinter(std::string_view uri, std::chrono::milliseconds limit)
    : port_(kDefaultPort), limit_(limit) {
  if (uri.substr(0, kScheme.size()) == kScheme) uri.remove_prefix(kScheme.size());
  uri = uri.substr(0, uri.find_first_of("/?"));
  std::size_t portAt = uri.rfind(':');
  if (!uri.empty() && uri.front() == '[') {  // [IPv6]:PORT
    const std::size_t close = uri.find(']');
    host_ = uri.substr(1, close == std::string_view::npos ? close : close - 1);
    portAt = close == std::string_view::npos ? close : uri.find(':', close);
  } else {
    host_ = uri.substr(0, portAt);
  }
  if (portAt != std::string_view::npos && portAt + 1 < uri.size()) port_ = uri.substr(portAt + 1);
}

SocketPrinter::~SocketPrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool SocketPrinter::present() {
  PrinterFault fault = PrinterFault::kNone;
  const int fd = connectToPrinter(fault);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int SocketPrinter::connectToPrinter(PrinterFault& fault) const {
  fault = PrinterFault::kIoError;
  if (host_.empty()) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    const bool started = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0 || errno == EINPROGRESS;
    if (started && !waitFor(fd, POLLOUT)) {
      fault = PrinterFault::kTimeout;
    } else if (started && pendingError(fd) == 0) {
      break;
    }
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd >= 0) fault = PrinterFault::kNone;
  return fd;
}

bool SocketPrinter::waitFor(int fd, short events) const {
  const auto deadline = SteadyClock::now() + limit_;
  for (;;) {
    pollfd port{fd, events, 0};
    const int ready = ::poll(&port, 1, millisecondsUntil(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

PrinterFault SocketPrinter::write(std::string_view bytes) {
  if (fault_ != PrinterFault::kNone) return fault_;
  if (fd_ < 0 && (fd_ = connectToPrinter(fault_)) < 0) return fault_;
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd_, POLLOUT)) return fault_ = PrinterFault::kTimeout;
    } else if (sent < 0 && errno != EINTR) {
      return fault_ = PrinterFault::kIoError;
    }
  }
  return PrinterFault::kNone;
}

PrinterFault SocketPrinter::endJob() {
  if (fd_ < 0 || fault_ != PrinterFault::kNone) return fault_;
  // Taken means acknowledged by the printer: wait while the queue of
  // unacknowledged bytes shrinks, and no longer than the limit when it stalls.
  auto deadline = SteadyClock::now() + limit_;
  int queued = unacknowledged(fd_);
  int error = 0;
  while (queued > 0 && (error = pendingError(fd_)) == 0) {
    if (SteadyClock::now() >= deadline) {
      fault_ = PrinterFault::kTimeout;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int now = unacknowledged(fd_);
    if (now < queued) deadline = SteadyClock::now() + limit_;
    queued = now;
  }
  if (error == 0) error = pendingError(fd_);
  if (fault_ == PrinterFault::kNone && (queued < 0 || error != 0)) {
    fault_ = PrinterFault::kIoError;
  }
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
  fd_ = -1;
  return fault_;
}

}  // namespace pagitor
