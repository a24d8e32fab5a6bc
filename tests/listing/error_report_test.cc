// The error report as the whole machine shows it, for every kind of message.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/machine_fixture.h"

namespace pagitor::testing {
namespace {

constexpr char kProgram[] = "10 PRINT \"HI\"\r\n20 END\r\n\x1a";

struct ReportCase {
  const char* label;
  void (*setUp)(FakeHost&);
  const char* typed;  // the file name as typed
  int code;
  const char* message;             // the message row
  const char* keysAfterName = "";  // read as data from KYBD:
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.label; }

class ErrorReportTest : public MachineTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ErrorReportTest, ShowsTheMessageOfTheCode) {
  const ReportCase& c = GetParam();
  host.files.add("PROG.BAS", kProgram);
  c.setUp(host);
  host.keys.type(" ");  // the notice screen
  host.keys.type(c.typed);
  host.keys.type("\r");
  host.keys.type(c.keysAfterName);
  host.keys.type("x");  // the report's key
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(machine->trap.currentErrorCode(), c.code);
  // The program's last line end scrolled rows 1-24 up by one: the request
  // that stood on row 1 is gone, the typed name is on row 2, the message on 4.
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), c.typed) << screenDump();
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), c.message) << screenDump();
  for (int r = 5; r <= 21; ++r) EXPECT_EQ(row(r), "") << r;
  EXPECT_EQ(row(22), "Press any key to continue") << screenDump();
  EXPECT_EQ(row(23), "");
  EXPECT_EQ(machine->screen.cursorRow(), 24);
  EXPECT_EQ(machine->screen.cursorColumn(), 1);
  EXPECT_TRUE(host.keys.queue.empty());
  EXPECT_FALSE(host.keys.exhausted);
  EXPECT_EQ(machine->termination.statusByte(), 0);
}

void nothing(FakeHost&) {}
void noPrinter(FakeHost& h) { h.lpt1.isPresent = false; }
void printerTimesOut(FakeHost& h) {
  h.lpt1.failAt = 40;
  h.lpt1.failFault = PrinterFault::kTimeout;
}
void printerFaults(FakeHost& h) {
  h.lpt1.failAt = 40;
  h.lpt1.failFault = PrinterFault::kIoError;
}
void printerOutOfPaper(FakeHost& h) {
  h.lpt1.failAt = 40;
  h.lpt1.failFault = PrinterFault::kOutOfPaper;
}
void driveNotReady(FakeHost& h) {
  h.files.files["PROG.BAS"].failingRecord = 0;
  h.files.files["PROG.BAS"].failure = DiskFailure::kNotReady;
}
void badSector(FakeHost& h) {
  h.files.files["PROG.BAS"].failingRecord = 0;
  h.files.files["PROG.BAS"].failure = DiskFailure::kMedia;
}

const ReportCase kCases[] = {
    {"NotFound", nothing, "MISSING.BAS", 53, "FILE WAS NOT FOUND.  GET A DIRECTORY AND TRY AGAIN."},
    {"NoPrinter", noPrinter, "PROG.BAS", 68, "PRINTER NOT READY.  CHECK IT AND TRY AGAIN."},
    {"Timeout", printerTimesOut, "PROG.BAS", 24, "PRINTER NOT READY.  CHECK IT AND TRY AGAIN."},
    {"OutOfPaper", printerOutOfPaper, "PROG.BAS", 27,
     "PRINTER NOT READY.  CHECK IT AND TRY AGAIN."},
    {"DeviceFault", printerFaults, "PROG.BAS", 25, "ERROR NUMBER  25  HAS OCCURED CONTACT QUENBY."},
    {"DriveNotReady", driveNotReady, "PROG.BAS", 71,
     "DISK DRIVE DOOR NOT CLOSED.  CHECK IT AND TRY AGAIN."},
    {"BadSector", badSector, "PROG.BAS", 72, "BAD DISKETTE."},
    {"BadName", nothing, "AB:X", 52, "ERROR NUMBER  52  HAS OCCURED CONTACT QUENBY."},
    {"KeyboardEndTest", nothing, "KYBD:", 5, "ERROR NUMBER  5  HAS OCCURED CONTACT QUENBY.", ":"},
    {"ScreenDevice", nothing, "SCRN:", 54, "ERROR NUMBER  54  HAS OCCURED CONTACT QUENBY."},
};

INSTANTIATE_TEST_SUITE_P(Codes, ErrorReportTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.label); });

// The layout while the report waits for its key, before the program's end.
TEST_F(MachineTest, ReportLayoutWhileWaiting) {
  host.keys.type(" MISSING.BAS\rx");
  run();
  // The image shown when the report's key was read: the last but one.
  ASSERT_GE(host.display.history.size(), 2u);
  const ScreenImage& waiting = host.display.history[host.display.history.size() - 2];
  auto text = [&](int r) {
    std::string s;
    for (const Cell& cell : waiting.cells[r - 1]) s.push_back(static_cast<char>(cell.glyph));
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(text(1), "ENTER THE NAME OF THE FILE THAT YOU WISH TO PRINT.");
  EXPECT_EQ(text(3), "MISSING.BAS");
  EXPECT_EQ(text(5), "FILE WAS NOT FOUND.  GET A DIRECTORY AND TRY AGAIN.");
  EXPECT_EQ(text(23), "Press any key to continue");
  EXPECT_EQ(waiting.cursorRow, 23);
  EXPECT_EQ(waiting.cursorColumn, 26);
  EXPECT_EQ(waiting.cursor, CursorShape::kHidden);
  EXPECT_TRUE(host.lpt1.received.empty());
}

// Nothing is sent to the printer by the report or by the end after a
// failure cut a printed line off.
TEST_F(MachineTest, ReportSendsNothingToThePrinter) {
  host.files.add("PROG.BAS", kProgram);
  host.lpt1.failAt = 100;  // in the middle of the first statement's line
  host.keys.type(" PROG.BAS\rx");
  run();
  EXPECT_EQ(machine->trap.currentErrorCode(), 25);
  EXPECT_EQ(host.lpt1.received.size(), 100u);
}

// A break requested while the listing prints ends the report's wait at once.
TEST_F(MachineTest, BreakDuringTheListingEndsTheReportWait) {
  struct BreakingPort : FakePrinter {
    FakeKeys* keys = nullptr;
    PrinterFault write(std::string_view bytes) override {
      if (received.size() + bytes.size() > 90) keys->requestBreak();
      return FakePrinter::write(bytes);
    }
  };
  BreakingPort port;
  port.keys = &host.keys;
  port.failAt = 98;
  host.files.add("PROG.BAS", kProgram);
  host.keys.type(" PROG.BAS\r");
  Host h = host.host();
  h.printers[0] = &port;
  machine = std::make_unique<Machine>(h);
  EXPECT_EQ(machine->run(), 0);
  EXPECT_EQ(machine->trap.currentErrorCode(), 25);
  EXPECT_FALSE(host.keys.exhausted);  // no key was waited for
  EXPECT_EQ(row(22), "Press any key to continue");
}

}  // namespace
}  // namespace pagitor::testing
