#include "host/printers/socket_printer.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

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

// A name being looked up: what the lookup reads and writes, kept whole
// while it runs (and left so, should it not stop when asked).
struct Lookup {
  std::string host;
  std::string port;
  addrinfo hints{};
  gaicb request{};
};

// The addresses of |address| (null when there are none), looked up within
// |wait|: a name server that does not answer is a printer not there.
addrinfo* addressesOf(const NetworkAddress& address, const PrinterWait& wait) {
  auto lookup = std::make_unique<Lookup>();
  lookup->host = address.host;
  lookup->port = std::to_string(address.port);
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->port.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[] = {&lookup->request};
  if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) return nullptr;
  for (;;) {
    const int state = ::gai_error(&lookup->request);
    if (state == 0) return lookup->request.ar_result;
    if (state != EAI_INPROGRESS) return nullptr;
    if (wait.pause(std::chrono::milliseconds(10)) != PrinterWait::Outcome::kReady) break;
  }
  if (::gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
    (void)lookup.release();  // still in use by the lookup's thread: left to it
  } else if (::gai_error(&lookup->request) == 0) {
    ::freeaddrinfo(lookup->request.ar_result);
  }
  return nullptr;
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
  addrinfo* found = addressesOf(address_, wait);
  if (found == nullptr) return -1;
  int fd = -1;
  for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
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
  ::freeaddrinfo(found);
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
  // side after that. Progress: fewer bytes unacknowledged, or bytes of the
  // printer's back channel (read and left aside).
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
      if (got > 0) wait.progressed();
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
