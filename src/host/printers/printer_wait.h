#ifndef PAGITOR_HOST_PRINTERS_PRINTER_WAIT_H_
#define PAGITOR_HOST_PRINTERS_PRINTER_WAIT_H_

#include <signal.h>

#include <chrono>
#include <cstddef>

#include "platform/printer_transport.h"

namespace pagitor {

/// How long a printer may go without progress before its wait is a time-out.
inline constexpr std::chrono::milliseconds kPrinterLimit{10'000};
/// The pieces in which the ports gather bytes for the transports that want
/// large writes.
inline constexpr std::size_t kPrinterPieceBytes = 256 * 1024;
/// How long a wait that has nothing to watch sleeps between two looks.
inline constexpr std::chrono::milliseconds kPrinterPause{50};

/// The limit of the printer waits: kPrinterLimit, or, in a build with
/// PAGITOR_TEST_LIMITS, PAGITOR_TEST_PRINTER_LIMIT_MS where it is set, so
/// that the tests of a time-out need not wait 10 s each.
std::chrono::milliseconds printerLimit();

/// Milliseconds until |deadline|, rounded up, 0 when it has passed: for poll().
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

/// The fault that a failed write's |error| (an errno) stands for: no room on
/// the disk, in the quota or under the file-size limit is out of paper,
/// every other failure an I/O error.
PrinterFault faultOfErrno(int error);

/// Whether the break request (SIGINT) is waiting to be taken; it is blocked
/// while a PrinterWait lives, so it waits rather than being taken.
bool breakWaiting();

/// One wait for a printer: a deadline |limit| ahead that moves on with
/// every progress, and the break request (Ctrl+C) that ends it at once.
/// While it lives SIGINT is held back (blocked); it is let in again, and so
/// taken as the break it is, when the wait goes.
class PrinterWait {
 public:
  enum class Outcome { kReady, kExpired, kBroken };

  explicit PrinterWait(std::chrono::milliseconds limit);
  ~PrinterWait();
  PrinterWait(const PrinterWait&) = delete;
  PrinterWait& operator=(const PrinterWait&) = delete;

  /// Moves the deadline to |limit| from now.
  void progressed();
  /// Whether the deadline has passed.
  bool expired() const;
  /// Whether a break came.
  bool broken() const { return breakWaiting(); }
  /// Milliseconds until the deadline, for poll().
  int millisecondsLeft() const { return millisecondsUntil(deadline_); }
  /// The deadline as it stands.
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }

  /// Waits until |fd| is ready for |events|, no longer than the deadline
  /// nor |at most| milliseconds (-1: the deadline alone); kReady also when
  /// only |atMost| passed.
  Outcome poll(int fd, short events, int atMost = -1) const;
  /// Sleeps |pause| (no longer than the deadline); kBroken at a break,
  /// kExpired once the deadline has passed.
  Outcome pause(std::chrono::milliseconds pause = kPrinterPause) const;
  /// The fault that an |outcome| other than kReady stands for: a time-out.
  static PrinterFault faultOf(Outcome /*outcome*/) { return PrinterFault::kTimeout; }

 private:
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point deadline_;
  sigset_t saved_{};
  bool held_ = false;  // this wait blocked SIGINT
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_PRINTER_WAIT_H_
