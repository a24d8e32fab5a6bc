#include "host/printers/socket_printer.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "host/printers/name_lookup.h"

namespace pagitor {
namespace {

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

SocketPrinter::SocketPrinter(NetworkAddress address, std::chrono::milliseconds limit)
    : address_(std::move(address)), limit_(limit) {}

SocketPrinter::~SocketPrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool SocketPrinter::present() {
  PrinterFault fault = PrinterFault::kNone;
  if (fd_ < 0) fd_ = connectToPrinter(std::min(kPresenceLimit, limit_), fault);
  return fd_ >= 0;
}

int SocketPrinter::connectToPrinter(std::chrono::milliseconds limit, PrinterFault& fault) const {
  fault = PrinterFault::kIoError;
  const PrinterWait wait(limit);
  // A name server that does not answer is the wait's time-out.
  const FoundAddresses found = lookUpHost(address_.host, address_.port, wait);
  if (found.outcome != PrinterWait::Outcome::kReady) fault = PrinterWait::faultOf(found.outcome);
  int fd = -1;
  for (const addrinfo* at = found.addresses.get(); at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    const bool started = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0 || errno == EINPROGRESS;
    if (started) {
      const PrinterWait::Outcome outcome = wait.poll(fd, POLLOUT);
      if (outcome != PrinterWait::Outcome::kReady) {
        fault = PrinterWait::faultOf(outcome);
        ::close(fd);
        fd = -1;
        break;
      }
      if (pendingError(fd) == 0) break;
    }
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0) fault = PrinterFault::kNone;
  return fd;
}

bool SocketPrinter::keptConnectionStands() const {
  // A printer that closed the connection meanwhile (or reset it) has
  // left it readable: at its end, or with an error.
  pollfd connection{fd_, POLLIN, 0};
  if (::poll(&connection, 1, 0) <= 0) return pendingError(fd_) == 0;
  if ((connection.revents & (POLLERR | POLLHUP)) != 0) return false;
  char byte = 0;
  const ssize_t peeked = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked > 0;  // a printer's message on the back channel
}

PrinterFault SocketPrinter::write(std::string_view bytes) {
  if (fault_ != PrinterFault::kNone) return fault_;
  if (!begun_) {
    begun_ = true;
    if (fd_ >= 0 && !keptConnectionStands()) {
      ::close(std::exchange(fd_, -1));
    }
    if (fd_ < 0 && (fd_ = connectToPrinter(limit_, fault_)) < 0) return fault_;
  }
  PrinterWait wait(limit_);
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      wait.progressed();
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const PrinterWait::Outcome outcome = wait.poll(fd_, POLLOUT);
      if (outcome != PrinterWait::Outcome::kReady) return fault_ = PrinterWait::faultOf(outcome);
    } else if (sent < 0 && errno != EINTR) {
      return fault_ = PrinterFault::kIoError;
    }
  }
  return PrinterFault::kNone;
}

PrinterFault SocketPrinter::awaitPrinterClose() {
  // Taken means acknowledged by the printer; done when it has closed its
  // side after that. Progress: fewer bytes unacknowledged. The printer's
  // back channel is read and left aside: a printer that keeps telling its
  // status (as one out of paper may) while it takes nothing has stalled.
  PrinterWait wait(limit_);
  int queued = unacknowledged(fd_);
  bool closed = false;
  std::array<char, 4096> backChannel;
  for (;;) {
    if (pendingError(fd_) != 0 || queued < 0) return PrinterFault::kIoError;  // a reset
    if (closed && queued == 0) return PrinterFault::kNone;
    const PrinterWait::Outcome outcome = wait.poll(fd_, closed ? 0 : POLLIN, 5);
    if (outcome == PrinterWait::Outcome::kBroken) return PrinterWait::faultOf(outcome);
    if (outcome == PrinterWait::Outcome::kExpired) {
      // A printer that keeps the connection open after taking every byte
      // has the job; one that stopped taking bytes has not.
      if (closed) return PrinterFault::kIoError;  // closed before it took every byte
      return queued == 0 ? PrinterFault::kNone : PrinterFault::kTimeout;
    }
    if (!closed) {
      const ssize_t got = ::recv(fd_, backChannel.data(), backChannel.size(), MSG_DONTWAIT);
      if (got == 0) closed = true;
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return PrinterFault::kIoError;
      }
    }
    const int now = unacknowledged(fd_);
    if (now >= 0 && now < queued) wait.progressed();
    queued = now;
  }
}

PrinterFault SocketPrinter::endJob() {
  if (fd_ < 0 || fault_ != PrinterFault::kNone) return fault_;
  if (::shutdown(fd_, SHUT_WR) != 0) {
    fault_ = PrinterFault::kIoError;
  } else {
    fault_ = awaitPrinterClose();
  }
  ::close(std::exchange(fd_, -1));
  return fault_;
}

}  // namespace pagitor
