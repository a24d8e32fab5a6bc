#include "host/real_printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pagitor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kNoRoom = printer_status::kOutOfPaper | printer_status::kIoError;

// A broken pipe must come back from write() as EPIPE, not end the program.
// Ignoring SIGPIPE is process-wide but needs no state of our own; a handler
// that someone installed on purpose is left alone.
void ignoreBrokenPipe() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// Whether |status| refuses the byte it answers (out of paper alone does not).
bool refused(std::uint8_t status) {
  return (status & (printer_status::kIoError | printer_status::kTimeout)) != 0;
}

std::uint8_t statusOfFailure(int error) {
  return error == ENOSPC || error == EDQUOT ? kNoRoom : printer_status::kIoError;
}

// Milliseconds until |deadline|, rounded up, for poll().
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::uint8_t pcStatusFromLinux(int raw) { return static_cast<std::uint8_t>((raw & 0xF8) ^ 0x48); }

RealPrinterPort::RealPrinterPort(const std::string& path, std::chrono::milliseconds limit)
    : limit_(limit) {
  if (path.empty()) return;
  // Non-blocking: a FIFO without a reader fails to open, and no write can
  // block beyond the limit. Regular files are created and appended to.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  struct stat info {};
  characterDevice_ = ::fstat(fd_, &info) == 0 && S_ISCHR(info.st_mode);
  ignoreBrokenPipe();
  buffer_ = std::make_unique<char[]>(kBufferBytes);
  offer({buffer_.get(), kBufferBytes});
}

RealPrinterPort::~RealPrinterPort() {
  if (fd_ < 0) return;
  if (held() != 0) deliver();
  ::close(fd_);
}

bool RealPrinterPort::present() { return fd_ >= 0; }

void RealPrinterPort::initialise() {
  if (characterDevice_) ::ioctl(fd_, LPRESET);  // drivers other than lp do not answer it
}

std::uint8_t RealPrinterPort::send(std::string_view bytes) {
  if (fd_ < 0) return printer_status::kIoError;
  std::uint8_t status = printer_status::kReady;
  while (!bytes.empty()) {
    const std::span<char> free = room();
    const std::size_t taken = bytes.size() < free.size() ? bytes.size() : free.size();
    std::memcpy(free.data(), bytes.data(), taken);
    offer(free.subspan(taken));
    bytes.remove_prefix(taken);
    if (room().empty()) {
      status = deliver();
      if (refused(status)) return status;
    }
  }
  return status;
}

std::uint8_t RealPrinterPort::handOver() {
  if (fd_ < 0 || held() == 0) return printer_status::kReady;
  return deliver();
}

std::uint8_t RealPrinterPort::deliver() {
  const std::uint8_t status = writeAll(std::string_view(buffer_.get(), held()));
  offer({buffer_.get(), kBufferBytes});
  return status;
}

std::uint8_t RealPrinterPort::writeAll(std::string_view bytes) {
  std::uint8_t status = printer_status::kReady;
  auto deadline = Clock::now() + limit_;
  bool readyButRefused = false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      status = statusAfterWrite();
      if (refused(status)) return status;
      deadline = Clock::now() + limit_;
      readyButRefused = false;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return statusOfFailure(errno);
    // Nothing taken: wait for the port until the limit.
    if (Clock::now() >= deadline) return printer_status::kTimeout;
    // A driver without poll support reports ready at once: do not spin.
    if (readyButRefused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pollfd port{fd_, POLLOUT, 0};
    readyButRefused = ::poll(&port, 1, millisecondsUntil(deadline)) > 0;
  }
  return status;
}

std::uint8_t RealPrinterPort::statusAfterWrite() {
  int raw = 0;
  if (characterDevice_ && ::ioctl(fd_, LPGETSTATUS, &raw) == 0) return pcStatusFromLinux(raw);
  return printer_status::kReady;
}

std::unique_ptr<PrinterPort> openHostPrinter(int number) {
  if (number < 1 || number > 3) return std::make_unique<RealPrinterPort>("");
  const std::string variable = "PAGITOR_LPT" + std::to_string(number);
  if (const char* bound = std::getenv(variable.c_str())) {
    return std::make_unique<RealPrinterPort>(bound);
  }
  const std::string minor = std::to_string(number - 1);
  for (const std::string& path : {"/dev/usb/lp" + minor, "/dev/lp" + minor}) {
    if (exists(path)) return std::make_unique<RealPrinterPort>(path);
  }
  return std::make_unique<RealPrinterPort>("");
}

}  // namespace pagitor
