#include "host/file_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <thread>

namespace pagitor {
namespace {

using Clock = std::chrono::steady_clock;

PrinterFault faultOfFailure(int error) {
  return error == ENOSPC || error == EDQUOT ? PrinterFault::kOutOfPaper : PrinterFault::kIoError;
}

// Milliseconds until |deadline|, rounded up, for poll().
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// SIGPIPE blocked for as long as the object lives: a write to a pipe
// whose reader left then fails with EPIPE instead of ending the program.
// A SIGPIPE that such a write leaves pending is taken before it goes.
class BrokenPipeGuard {
 public:
  BrokenPipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe, &saved_);
  }
  ~BrokenPipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&saved_, SIGPIPE) == 0) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec now{};
      sigtimedwait(&pipe, nullptr, &now);
    }
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

PrinterFault faultFromLinuxStatus(int raw) {
  const bool error = (raw & LP_PERRORP) == 0;  // nError is active low
  if (!error) return PrinterFault::kNone;
  return (raw & LP_POUTPA) != 0 ? PrinterFault::kOutOfPaper : PrinterFault::kIoError;
}

FilePrinter::FilePrinter(const std::string& path, std::chrono::milliseconds limit) : limit_(limit) {
  if (path.empty()) return;
  // Non-blocking: a FIFO without a reader fails to open, and no write can
  // block beyond the limit. Regular files are created and appended to.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  struct stat info {};
  if (::fstat(fd_, &info) == 0) {
    characterDevice_ = S_ISCHR(info.st_mode);
    pipe_ = S_ISFIFO(info.st_mode);
  }
}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool FilePrinter::present() { return fd_ >= 0; }

void FilePrinter::initialise() {
  if (characterDevice_) ::ioctl(fd_, LPRESET);  // drivers other than lp do not answer it
}

PrinterFault FilePrinter::write(std::string_view bytes) {
  if (fd_ < 0) return PrinterFault::kIoError;
  auto deadline = Clock::now() + limit_;
  bool readyButRefused = false;
  while (!bytes.empty()) {
    const ssize_t written = writeSome(bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      const PrinterFault fault = faultAfterWrite();
      if (fault != PrinterFault::kNone) return fault;
      deadline = Clock::now() + limit_;
      readyButRefused = false;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return faultOfFailure(errno);
    // Nothing taken: wait for the file until the limit.
    if (Clock::now() >= deadline) return PrinterFault::kTimeout;
    // A driver without poll support reports ready at once: do not spin.
    if (readyButRefused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pollfd port{fd_, POLLOUT, 0};
    readyButRefused = ::poll(&port, 1, millisecondsUntil(deadline)) > 0;
  }
  return PrinterFault::kNone;
}

ssize_t FilePrinter::writeSome(std::string_view bytes) {
  if (!pipe_) return ::write(fd_, bytes.data(), bytes.size());
  const BrokenPipeGuard guard;
  return ::write(fd_, bytes.data(), bytes.size());
}

PrinterFault FilePrinter::faultAfterWrite() {
  int raw = 0;
  if (characterDevice_ && ::ioctl(fd_, LPGETSTATUS, &raw) == 0) return faultFromLinuxStatus(raw);
  return PrinterFault::kNone;
}

}  // namespace pagitor
