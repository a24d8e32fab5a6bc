// The one wait of every printer transport: a deadline that moves on with
// progress, the pause, and the break (Ctrl+C) that ends it at once.

#include "host/printers/printer_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace pagitor {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

TEST(PrinterWait, TheDeadlineMovesOnWithProgress) {
  PrinterWait wait(milliseconds(150));
  std::this_thread::sleep_for(milliseconds(100));
  wait.progressed();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(wait.expired());  // 200 ms in all, 100 since the progress
  std::this_thread::sleep_for(milliseconds(80));
  EXPECT_TRUE(wait.expired());
  EXPECT_EQ(wait.millisecondsLeft(), 0);
}

TEST(PrinterWait, PollEndsWhenTheFileIsReadyOrAtTheDeadline) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
  const PrinterWait wait(milliseconds(200));
  auto start = SteadyClock::now();
  EXPECT_EQ(wait.poll(pipe[1], POLLOUT), PrinterWait::Outcome::kReady);
  EXPECT_LT(secondsSince(start), 0.1);
  // Nothing to read: at most the cap, then the deadline.
  start = SteadyClock::now();
  EXPECT_EQ(wait.poll(pipe[0], POLLIN, 50), PrinterWait::Outcome::kReady);
  EXPECT_GE(secondsSince(start), 0.045);
  EXPECT_EQ(wait.poll(pipe[0], POLLIN), PrinterWait::Outcome::kExpired);
  EXPECT_GE(secondsSince(start), 0.19);
  EXPECT_EQ(wait.pause(), PrinterWait::Outcome::kExpired);
  ::close(pipe[0]);
  ::close(pipe[1]);
}

TEST(PrinterWait, PauseSleepsNoLongerThanAsked) {
  const PrinterWait wait(milliseconds(10'000));
  const auto start = SteadyClock::now();
  EXPECT_EQ(wait.pause(milliseconds(30)), PrinterWait::Outcome::kReady);
  EXPECT_GE(secondsSince(start), 0.029);
  EXPECT_LT(secondsSince(start), 1.0);
}

volatile std::sig_atomic_t interrupts = 0;
void countInterrupt(int) { interrupts = interrupts + 1; }

// A break ends the wait at once, and is taken by the program's own handler
// (as the break it is) only when the wait goes.
TEST(PrinterWait, ABreakEndsTheWaitAndIsTakenAfterIt) {
  struct sigaction counting {};
  counting.sa_handler = countInterrupt;
  sigemptyset(&counting.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGINT, &counting, &previous), 0);
  interrupts = 0;
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  {
    const PrinterWait wait(milliseconds(10'000));
    std::thread interrupter([] {
      std::this_thread::sleep_for(milliseconds(100));
      ::kill(::getpid(), SIGINT);
    });
    const auto start = SteadyClock::now();
    EXPECT_EQ(wait.poll(pipe[0], POLLIN), PrinterWait::Outcome::kBroken);
    interrupter.join();
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_TRUE(wait.broken());
    EXPECT_EQ(wait.pause(), PrinterWait::Outcome::kBroken);
    EXPECT_EQ(interrupts, 0);  // held back while the wait lives
  }
  EXPECT_EQ(interrupts, 1);
  EXPECT_FALSE(breakWaiting());
  ::close(pipe[0]);
  ::close(pipe[1]);
  ::sigaction(SIGINT, &previous, nullptr);
}

TEST(FaultOfErrno, NoRoomIsOutOfPaper) {
  for (int error : {ENOSPC, EDQUOT, EFBIG})
    EXPECT_EQ(faultOfErrno(error), PrinterFault::kOutOfPaper);
  for (int error : {EIO, EPIPE, EACCES, ENXIO})
    EXPECT_EQ(faultOfErrno(error), PrinterFault::kIoError);
}

}  // namespace
}  // namespace pagitor
