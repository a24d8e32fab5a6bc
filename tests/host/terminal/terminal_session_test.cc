#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>

namespace pagitor::testing {
namespace {

// A pseudo-terminal of 80x25 in cooked mode.
class Pty {
 public:
  Pty() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty");
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  termios modes() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  void resize(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master, TIOCSWINSZ, &size);
  }
  // What was written to the terminal so far.
  std::string output() const {
    std::string out;
    char buffer[256];
    pollfd ready{master, POLLIN, 0};
    while (::poll(&ready, 1, 100) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  int master = -1;
  int slave = -1;
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(TerminalSession, RawModesForTheRunAndTheOldOnesAfterIt) {
  Pty pty;
  const termios before = pty.modes();
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    TerminalSession session(pty.slave, pty.slave, "bye");
    EXPECT_TRUE(session.active());
    const termios raw = pty.modes();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP));
    // A line's break (the Break key of a serial terminal, Ctrl+Break on the
    // Linux console) sends SIGINT, the break request, and flushes nothing;
    // without BRKINT it would come as the byte 0, the key Ctrl+@.
    EXPECT_TRUE(raw.c_iflag & BRKINT);
    EXPECT_FALSE(raw.c_iflag & IGNBRK);
    EXPECT_TRUE(raw.c_lflag & NOFLSH);
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
  }
  EXPECT_TRUE(sameModes(pty.modes(), before));
  // A normal end writes no restore bytes: the display's finish does that.
  EXPECT_EQ(pty.output(), "");
}

TEST(TerminalSession, AnOutputTerminalAloneLosesOnlyEchoAndOutputProcessing) {
  Pty pty;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const termios before = pty.modes();
  {
    TerminalSession session(pipeFds[0], pty.slave, "bye");
    EXPECT_TRUE(session.active());
    const termios t = pty.modes();
    EXPECT_FALSE(t.c_lflag & ECHO);
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_TRUE(t.c_lflag & ISIG);
  }
  EXPECT_TRUE(sameModes(pty.modes(), before));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(TerminalSession, WithoutATerminalNothingIsTaken) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  {
    TerminalSession session(pipeFds[0], pipeFds[1], "bye");
    EXPECT_FALSE(session.active());
    EXPECT_FALSE(session.takeResize());
    // A second session may follow an inactive one.
    TerminalSession other(pipeFds[0], pipeFds[1], "bye");
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(TerminalSession, OneSessionAtATime) {
  Pty pty;
  TerminalSession session(pty.slave, pty.slave, "");
  EXPECT_THROW(TerminalSession(pty.slave, pty.slave, ""), std::logic_error);
}

TEST(TerminalSession, AResizeIsTakenOnce) {
  Pty pty;
  TerminalSession session(pty.slave, pty.slave, "");
  EXPECT_FALSE(session.takeResize());
  ::raise(SIGWINCH);
  EXPECT_TRUE(session.takeResize());
  EXPECT_FALSE(session.takeResize());
}

TEST(TerminalSession, SignalHandlersAreGoneAfterTheSession) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    Pty pty;
    TerminalSession session(pty.slave, pty.slave, "");
    struct sigaction during {};
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The child of a death test shares the pseudo-terminal (the "fast" style
// forks without running the test again).
void endBySignal(int slave, int signal) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  TerminalSession session(slave, slave, "<restored>");
  ::raise(signal);
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, PutsTheTerminalBackAndEndsAsItsDefaultAction) {
  Pty pty;
  const termios before = pty.modes();
  const int signal = GetParam();
  EXPECT_EXIT(endBySignal(pty.slave, signal), ::testing::KilledBySignal(signal), "");
  EXPECT_TRUE(sameModes(pty.modes(), before));
  EXPECT_NE(pty.output().find("<restored>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(TerminalSession, EndingSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGUSR1, SIGALRM,
                                           SIGPROF, SIGRTMIN, SIGRTMAX));

// A crash signal goes on to the handler it had before (a sanitizer's, which
// reports and exits) or to its default action.
bool crashed(int status) {
  return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

class CrashSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashSignal, PutsTheTerminalBack) {
  Pty pty;
  const termios before = pty.modes();
  EXPECT_EXIT(endBySignal(pty.slave, GetParam()), crashed, "");
  EXPECT_TRUE(sameModes(pty.modes(), before));
  EXPECT_NE(pty.output().find("<restored>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(TerminalSession, CrashSignal,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL));

// A stack overflow: the handler runs on a stack of its own.
volatile int deepest = 0;
int recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  deepest = depth;
  return depth < 0 ? 0 : recurse(depth + 1) + frame[0];
}

void overflowTheStack(int slave) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const rlimit smallStack{1 << 20, 1 << 20};
  ::setrlimit(RLIMIT_STACK, &smallStack);
  TerminalSession session(slave, slave, "<restored>");
  recurse(1);
}

TEST(TerminalSession, AStackOverflowPutsTheTerminalBack) {
  Pty pty;
  const termios before = pty.modes();
  EXPECT_EXIT(overflowTheStack(pty.slave), crashed, "");
  EXPECT_TRUE(sameModes(pty.modes(), before));
  EXPECT_NE(pty.output().find("<restored>"), std::string::npos);
}

// Continued after a stop (here without one): the terminal taken again, the
// screen to be drawn again, and a wait for a key woken.
TEST(TerminalSession, AContinuationTakesTheTerminalAgainAndWakesTheKeys) {
  Pty pty;
  const termios before = pty.modes();
  TerminalSession session(pty.slave, pty.slave, "");
  const termios raw = pty.modes();
  ::tcsetattr(pty.slave, TCSANOW, &before);  // as a shell leaves it
  EXPECT_FALSE(session.takeContinue());
  ::raise(SIGCONT);
  pollfd wake{session.wakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 0), 1);
  // This pseudo-terminal is not the test's own: it counts as the background,
  // and the key-reading path takes it.
  EXPECT_TRUE(session.takeContinue());
  EXPECT_TRUE(sameModes(pty.modes(), raw));
  EXPECT_FALSE(session.takeContinue());
}

TEST(TerminalSession, AResizeWakesTheKeys) {
  Pty pty;
  TerminalSession session(pty.slave, pty.slave, "");
  pollfd wake{session.wakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 0), 0);
  ::raise(SIGWINCH);
  EXPECT_EQ(::poll(&wake, 1, 0), 1);
}

TEST(TerminalSession, AnIgnoredSignalStaysIgnored) {
  Pty pty;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGHUP, &ignore, &previous);
  {
    TerminalSession session(pty.slave, pty.slave, "");
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
  ::sigaction(SIGHUP, &previous, nullptr);
}

TEST(TerminalSession, TheSizeOfTheTerminal) {
  Pty pty;
  const auto size = terminalSize(pty.slave);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->columns, 80);
  EXPECT_EQ(size->rows, 25);
  pty.resize(60, 20);
  EXPECT_EQ(terminalSize(pty.slave)->columns, 60);
  EXPECT_EQ(terminalSize(pty.slave)->rows, 20);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_FALSE(terminalSize(pipeFds[1]).has_value());
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(TerminalSession, ASmallTerminalIsComplainedAbout) {
  EXPECT_EQ(sizeComplaint({80, 25}), "");
  EXPECT_EQ(sizeComplaint({200, 60}), "");
  EXPECT_EQ(sizeComplaint({60, 20}), "PAGITOR needs a terminal of 80x25; this one is 60x20");
  EXPECT_EQ(sizeComplaint({79, 40}), "PAGITOR needs a terminal of 80x25; this one is 79x40");
  EXPECT_EQ(sizeComplaint({132, 24}), "PAGITOR needs a terminal of 80x25; this one is 132x24");
}

}  // namespace
}  // namespace pagitor::testing
