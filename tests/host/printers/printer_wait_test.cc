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

// The deadline is read from the wait and the clock around it: a sleep that
// a busy machine stretches cannot make these fail.
TEST(PrinterWait, TheDeadlineMovesOnWithProgress) {
  auto before = SteadyClock::now();
  PrinterWait wait(milliseconds(150));
  auto after = SteadyClock::now();
  const SteadyClock::time_point first = wait.deadline();
  EXPECT_GE(first, before + milliseconds(150));
  EXPECT_LE(first, after + milliseconds(150));
  std::this_thread::sleep_for(milliseconds(100));
  before = SteadyClock::now();
  wait.progressed();
  after = SteadyClock::now();
  // The limit again, from the progress: past the first deadline.
  EXPECT_GE(wait.deadline(), before + milliseconds(150));
  EXPECT_LE(wait.deadline(), after + milliseconds(150));
  EXPECT_GE(wait.deadline(), first + milliseconds(100));
  std::this_thread::sleep_until(wait.deadline());
  EXPECT_TRUE(wait.expired());
  EXPECT_EQ(wait.millisecondsLeft(), 0);
}

TEST(PrinterWait, IsNotExpiredBeforeItsDeadline) {
  const PrinterWait wait(milliseconds(10'000));
  EXPECT_FALSE(wait.expired());
  EXPECT_GT(wait.millisecondsLeft(), 5'000);
  EXPECT_LE(wait.millisecondsLeft(), 10'000);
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
