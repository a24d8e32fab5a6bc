#ifndef PAGITOR_TESTS_E2E_PTY_CHECKS_H_
#define PAGITOR_TESTS_E2E_PTY_CHECKS_H_

// Checks of a program run in a PtySession, shared by the tests of the real binary.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "e2e/pty_session.h"
#include "support/case_names.h"
#include "support/header_moment.h"

namespace pagitor::e2e {

// The program's texts on the screen that the tests wait for.
constexpr std::string_view kPressAnyKey = "Press any key to continue";
constexpr std::string_view kRequest = "ENTER THE NAME OF THE FILE THAT YOU WISH TO PRINT.";
constexpr std::string_view kNotFound = "FILE WAS NOT FOUND.  GET A DIRECTORY AND TRY AGAIN.";
constexpr std::string_view kPrinterNotReady = "PRINTER NOT READY.  CHECK IT AND TRY AGAIN.";

using testing::ByName;

/// Shows |bytes| with control bytes spelled out, for failure messages.
inline std::string visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n\n";
    } else if (b < 32 || b >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

/// The terminal's modes are those it had before the program started.
inline ::testing::AssertionResult modesRestored(const PtySession& s) {
  const termios now = s.modes();
  const termios& before = s.initialModes();
  constexpr tcflag_t kLineModes = ICANON | ECHO | ISIG;
  if ((now.c_lflag & kLineModes) != kLineModes) {
    return ::testing::AssertionFailure()
           << "ICANON, ECHO or ISIG left off: c_lflag " << std::hex << now.c_lflag;
  }
  if (now.c_iflag != before.c_iflag || now.c_oflag != before.c_oflag ||
      now.c_cflag != before.c_cflag || now.c_lflag != before.c_lflag ||
      now.c_cc[VMIN] != before.c_cc[VMIN] || now.c_cc[VTIME] != before.c_cc[VTIME]) {
    return ::testing::AssertionFailure()
           << std::hex << "modes changed: iflag " << before.c_iflag << " -> " << now.c_iflag
           << ", oflag " << before.c_oflag << " -> " << now.c_oflag << ", cflag " << before.c_cflag
           << " -> " << now.c_cflag << ", lflag " << before.c_lflag << " -> " << now.c_lflag;
  }
  return ::testing::AssertionSuccess();
}

/// The program ends by itself with exit status |expected|.
inline ::testing::AssertionResult exitsWith(PtySession& s, int expected) {
  const std::optional<int> status = s.waitForExit();
  if (!status) return ::testing::AssertionFailure() << "the program did not end\n" << s.dump();
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != expected) {
    return ::testing::AssertionFailure() << "the program " << describeStatus(*status)
                                         << ", expected exit status " << expected << "\n"
                                         << s.dump();
  }
  return ::testing::AssertionSuccess();
}

// HELLO.BAS as printed under its header: one statement a line, the
// statements after a colon from column 7, the closing form feed.
inline constexpr std::string_view kHelloListing =
    "10 REM HELLO -- A SMALL PROGRAM TO TRY THE LISTER ON\r\n"
    "20 CLS:\r\n"
    "      KEY OFF:\r\n"
    "      PRINT \"HELLO: WORLD\"\r\n"
    "30 FOR I=1 TO 10:\r\n"
    "      PRINT I;:\r\n"
    "      NEXT I:\r\n"
    "      PRINT\r\n"
    "40 INPUT \"YOUR NAME\";N$:\r\n"
    "      IF N$=\"\" THEN 40\r\n"
    "50 PRINT \"GLAD TO MEET YOU, \";N$;\"!\":\r\n"
    "      END\f\r\n";

/// The header of page 1 for a name of 9 bytes: date, time, name, and
/// "PAGE  1 " from column 70, then an empty line.
inline const std::regex kHeaderOfPage1("^" + testing::headerPattern(R"(\S{9})", 9, " 1"));

/// |printed| is the listing of HELLO.BAS under the header of page 1, and nothing else.
inline ::testing::AssertionResult isTheHelloListing(const std::string& printed) {
  std::smatch header;
  if (!std::regex_search(printed, header, kHeaderOfPage1) ||
      printed.substr(static_cast<std::size_t>(header.length(0))) != kHelloListing) {
    return ::testing::AssertionFailure() << "printed:\n" << visible(printed);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace pagitor::e2e

#endif  // PAGITOR_TESTS_E2E_PTY_CHECKS_H_
