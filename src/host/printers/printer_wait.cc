#include "host/printers/printer_wait.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace pagitor {
namespace {

using SteadyClock = std::chrono::steady_clock;

sigset_t interruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

std::chrono::milliseconds printerLimit() {
#ifdef PAGITOR_TEST_LIMITS
  if (const char* value = std::getenv("PAGITOR_TEST_PRINTER_LIMIT_MS")) {
    char* end = nullptr;
    const long milliseconds = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && milliseconds > 0 && milliseconds <= kPrinterLimit.count()) {
      return std::chrono::milliseconds(milliseconds);
    }
  }
#endif
  return kPrinterLimit;
}

int millisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

PrinterFault faultOfErrno(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? PrinterFault::kOutOfPaper
                                                              : PrinterFault::kIoError;
}

bool breakWaiting() {
  sigset_t pending;
  sigemptyset(&pending);
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

PrinterWait::PrinterWait(std::chrono::milliseconds limit)
    : limit_(limit), deadline_(SteadyClock::now() + limit) {
  const sigset_t interrupt = interruptSet();
  if (::pthread_sigmask(SIG_BLOCK, &interrupt, &saved_) == 0) {
    held_ = sigismember(&saved_, SIGINT) == 0;
  }
}

PrinterWait::~PrinterWait() {
  // A break that came is taken now, by the program's own handler.
  if (held_) {
    const sigset_t interrupt = interruptSet();
    ::pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  }
}

void PrinterWait::progressed() { deadline_ = SteadyClock::now() + limit_; }

bool PrinterWait::expired() const { return SteadyClock::now() >= deadline_; }

PrinterWait::Outcome PrinterWait::poll(int fd, short events, int atMost) const {
  // The break request, held back, is watched beside the printer: pending,
  // it makes the signalfd readable (and stays pending, for the program).
  const sigset_t interrupt = interruptSet();
  const int breaks = ::signalfd(-1, &interrupt, SFD_NONBLOCK | SFD_CLOEXEC);
  const auto until = atMost >= 0 ? SteadyClock::now() + std::chrono::milliseconds(atMost)
                                 : SteadyClock::time_point::max();
  Outcome outcome = Outcome::kReady;
  for (;;) {
    if (breakWaiting()) {
      outcome = Outcome::kBroken;
      break;
    }
    if (expired()) {
      outcome = Outcome::kExpired;
      break;
    }
    if (SteadyClock::now() >= until) break;
    int wait = std::min(millisecondsLeft(), millisecondsUntil(until));
    if (breaks < 0) wait = std::min(wait, 100);  // no signalfd: look for the break often
    pollfd watched[2] = {{fd, events, 0}, {breaks, POLLIN, 0}};
    const int ready = ::poll(watched, 2, wait);
    if (ready < 0 && errno != EINTR) break;  // the caller meets the failure itself
    if (ready > 0 && watched[0].revents != 0) break;
  }
  if (breaks >= 0) ::close(breaks);
  return outcome;
}

PrinterWait::Outcome PrinterWait::pause(std::chrono::milliseconds pause) const {
  return poll(-1, 0, static_cast<int>(pause.count()));
}

}  // namespace pagitor
