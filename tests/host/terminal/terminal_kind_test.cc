#include "host/terminal/terminal_kind.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/terminal/terminal_sequences.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

TEST(TerminalKind, ByTheNameAndTheEntryOfTheTerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(kindOfTerminal("dumb", slave), TerminalKind::kLines);
  // The VT100's family, whose cursor addressing begins with CSI.
  for (const char* name : {"xterm", "vt100", "vt220", "screen", "linux", "rxvt", "ansi"}) {
    EXPECT_EQ(kindOfTerminal(name, slave), TerminalKind::kScreen) << name;
  }
  // Unknown, unset or empty: the terminals of today.
  EXPECT_EQ(kindOfTerminal("no-such-terminal-at-all", slave), TerminalKind::kScreen);
  EXPECT_EQ(kindOfTerminal(nullptr, slave), TerminalKind::kScreen);
  EXPECT_EQ(kindOfTerminal("", slave), TerminalKind::kScreen);
  ::close(master);
  ::close(slave);
}

// Entries of a database of its own, read through ncurses' library: one
// without cursor addressing is plain lines, one with it a screen.
TEST(TerminalKind, AnEntryWithoutCursorAddressingIsPlainLines) {
  const TempFolder folder("pagitor-terminfo");
  writeFile(folder / "entries.src",
            "pagitor-lines|plain lines,\n\tcols#80, lines#25, cr=\\r,\n"
            "pagitor-screen|cursor addressing,\n\tcols#80, lines#25, cr=\\r,"
            " cup=\\E[%i%p1%d;%p2%dH,\n");
  const std::string compile =
      "tic -o '" + folder.path().string() + "' '" + (folder / "entries.src").string() + "' 2>&1";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  const char* before = std::getenv("TERMINFO");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TERMINFO", folder.path().c_str(), 1);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(kindOfTerminal("pagitor-lines", slave), TerminalKind::kLines);
  EXPECT_EQ(kindOfTerminal("pagitor-screen", slave), TerminalKind::kScreen);
  ::close(master);
  ::close(slave);
  if (before != nullptr) {
    ::setenv("TERMINFO", kept.c_str(), 1);
  } else {
    ::unsetenv("TERMINFO");
  }
}

// The Linux console has the PC's cursor shapes, told in a way of its own.
TEST(TerminalKind, TheLinuxConsoleHasCursorShapesOfItsOwn) {
  for (const char* name : {"linux", "linux-16color", "linux-vt"}) {
    EXPECT_EQ(&dialectOf(name), &kLinuxConsoleDialect) << name;
  }
  for (const char* name : {"xterm", "xterm-256color", "screen", "vt100", "rxvt", "", "lin"}) {
    EXPECT_EQ(&dialectOf(name), &kXtermDialect) << name;
  }
  EXPECT_EQ(&dialectOf(nullptr), &kXtermDialect);
}

TEST(TerminalKind, APipeIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(terminalKind(fds[1]), TerminalKind::kNone);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace pagitor::testing
