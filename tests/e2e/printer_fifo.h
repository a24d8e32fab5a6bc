#ifndef PAGITOR_TESTS_E2E_PRINTER_FIFO_H_
#define PAGITOR_TESTS_E2E_PRINTER_FIFO_H_

// A FIFO that stands for the printer of a program run in a PtySession.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "e2e/pty_session.h"

namespace pagitor::e2e {

/// The FIFO that stands for the printer, with the test as its reader.
class PrinterFifo {
 public:
  explicit PrinterFifo(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Opened before the program starts, so that its printer port finds a reader.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("opening the FIFO failed");
  }
  ~PrinterFifo() { close(); }
  PrinterFifo(const PrinterFifo&) = delete;
  PrinterFifo& operator=(const PrinterFifo&) = delete;

  /// Reads until |count| bytes have come, keeping the terminal read
  /// meanwhile; false after |timeout|.
  bool readAtLeast(std::size_t count, PtySession& s,
                   std::chrono::milliseconds timeout = kDefaultTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received_.size() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 10);
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) received_.append(buffer, static_cast<std::size_t>(n));
      s.pump();
    }
    return true;
  }
  /// Takes the bytes that come until |done| holds, keeping the terminal
  /// read meanwhile; false after |timeout|. A printer takes every byte: a
  /// job ends only once its reader has them all.
  bool takeUntil(PtySession& s, const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = kDefaultTimeout) {
    return s.waitUntil(
        [&] {
          char buffer[4096];
          for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            received_.append(buffer, static_cast<std::size_t>(n));
          }
          return done();
        },
        timeout);
  }
  /// The bytes in the pipe that the reader has not taken.
  std::size_t unread() const {
    int unread = 0;
    return fd_ >= 0 && ioctl(fd_, FIONREAD, &unread) == 0 ? static_cast<std::size_t>(unread) : 0;
  }
  /// The reader leaves.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::string& received() const { return received_; }

 private:
  int fd_ = -1;
  std::string received_;
};

}  // namespace pagitor::e2e

#endif  // PAGITOR_TESTS_E2E_PRINTER_FIFO_H_
