#include "output/printer_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/printer_rig.h"

namespace pagitor::testing {
namespace {

namespace st = printer_status;

// --- The status byte ---

struct StatusCase {
  const char* name;
  std::uint8_t status;
  PrinterFault fault;  // kNone: the byte is taken
};

TEST(PrinterStatus, ReportsAFaultByTheBitsInTheirOrder) {
  const std::vector<StatusCase> cases = {
      {"Ready", st::kReady, PrinterFault::kNone},
      {"NothingSet", 0x00, PrinterFault::kNone},  // busy, not selected, no acknowledge
      {"OnlyUnlookedAtBits", 0xD6, PrinterFault::kNone},
      {"OutOfPaperAlone", st::kReady | st::kOutOfPaper, PrinterFault::kNone},
      {"OutOfPaperAndIoError", st::kOutOfPaper | st::kIoError, PrinterFault::kOutOfPaper},
      {"IoError", st::kIoError, PrinterFault::kIoError},
      {"TimeOut", st::kTimeout, PrinterFault::kTimeout},
      {"TimeOutAndOutOfPaper", st::kTimeout | st::kOutOfPaper, PrinterFault::kTimeout},
      {"TimeOutAndIoError", st::kTimeout | st::kIoError, PrinterFault::kIoError},
      {"Everything", 0xFF, PrinterFault::kOutOfPaper},
  };
  for (const StatusCase& c : cases) EXPECT_EQ(faultOf(c.status), c.fault) << c.name;
  for (PrinterFault f : {PrinterFault::kNone, PrinterFault::kTimeout, PrinterFault::kIoError,
                         PrinterFault::kOutOfPaper}) {
    EXPECT_EQ(faultOf(statusOf(f)), f) << static_cast<int>(f);
  }
}

struct FaultCase {
  const char* name;
  PrinterFault fault;
  ErrorCode raised;
};

class PrinterFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PrinterFaultTest, RaisesTheCodeOfTheFault) {
  const FaultCase& c = GetParam();
  for (bool run : {false, true}) {  // a single byte and a run
    PrinterRig rig;
    rig.printer.failAt = 0;
    rig.printer.failFault = c.fault;
    EXPECT_EQ(codeRaisedBy([&] { run ? rig.device.send("BC") : rig.device.send("A"); }), c.raised);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, PrinterFaultTest,
                         ::testing::ValuesIn(std::vector<FaultCase>{
                             {"None", PrinterFault::kNone, 0},
                             {"OutOfPaper", PrinterFault::kOutOfPaper, codes::kOutOfPaper},
                             {"IoError", PrinterFault::kIoError, codes::kDeviceFault},
                             {"TimeOut", PrinterFault::kTimeout, codes::kDeviceTimeout},
                         }),
                         [](const auto& test) { return std::string(test.param.name); });

// --- CR and its LF ---

TEST(PrinterDevice, FollowsEveryCrWithAnLf) {
  PrinterRig rig;
  rig.device.send("\r");
  rig.device.send("\n");
  rig.device.send("ab");
  EXPECT_EQ(rig.printer.received, "\r\n\nab");
}

TEST(PrinterDevice, RefusedCrOfALineEndLeavesTheLfUnsent) {
  PrinterRig rig;
  rig.printer.failAt = 1;
  rig.printer.failFault = PrinterFault::kOutOfPaper;
  rig.device.send("A");
  EXPECT_EQ(codeRaisedBy([&] { rig.device.send("\r"); }), codes::kOutOfPaper);
  EXPECT_EQ(rig.printer.received, "A");
}

TEST(PrinterDevice, RefusedLfRaisesAfterTheCr) {
  PrinterRig rig;
  rig.printer.failAt = 1;
  rig.printer.failFault = PrinterFault::kTimeout;
  EXPECT_EQ(codeRaisedBy([&] { rig.device.send("\r"); }), codes::kDeviceTimeout);
  EXPECT_EQ(rig.printer.received, "\r");
}

TEST(PrinterDevice, BytesBeforeARefusalStaySent) {
  PrinterRig rig;
  rig.printer.failAt = 3;
  EXPECT_EQ(codeRaisedBy([&] { rig.device.send("ABCDEF"); }), codes::kDeviceFault);
  EXPECT_EQ(rig.printer.received, "ABC");
}

// --- The port's buffer and the job ---

// A printer that asks the port to gather |size| bytes and notes every
// piece that reaches it.
class GatheringPrinter : public FakePrinter {
 public:
  explicit GatheringPrinter(std::size_t size) : size_(size) {}
  std::vector<std::string> pieces;
  std::size_t gatherBytes() const override { return size_; }
  PrinterFault write(std::string_view bytes) override {
    pieces.emplace_back(bytes);
    return FakePrinter::write(bytes);
  }

 private:
  std::size_t size_;
};

TEST(PrinterDevice, FollowsTheCrsInsideARunWithAnLfWhereverTheBufferEnds) {
  // Unbuffered, and gathered in buffers that fill before, on and after each CR.
  const std::string run = "A\rBC\r\rD" + std::string(20, 'E') + "\r";
  const std::string printed = "A\r\nBC\r\n\r\nD" + std::string(20, 'E') + "\r\n";
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 16u, 64u}) {
    GatheringPrinter printer(size);
    PrinterDevice device({&printer, nullptr, nullptr});
    device.startUp();
    device.send("x");
    device.send(run);
    device.endJob();
    EXPECT_EQ(printer.received, "x" + printed) << size;
  }
}

TEST(PrinterDevice, ARefusedCrInsideARunLeavesItsLfAndTheRestUnsent) {
  PrinterRig rig;
  rig.printer.failAt = 5;  // the second CR
  rig.printer.failFault = PrinterFault::kOutOfPaper;
  EXPECT_EQ(codeRaisedBy([&] { rig.device.send("A\rBC\rD"); }), codes::kOutOfPaper);
  EXPECT_EQ(rig.printer.received, "A\r\nBC");
}

TEST(PrinterPort, GathersWhatTheTransportAsksForAndWritesItWhenFull) {
  GatheringPrinter printer(8);
  PrinterDevice device({&printer, nullptr, nullptr});
  device.startUp();
  device.send("abc");
  device.send("\r");  // and its LF
  device.send("de");
  EXPECT_TRUE(printer.pieces.empty());  // 7 of 8 bytes gathered
  device.send("f");                     // it would fill the buffer
  EXPECT_EQ(printer.pieces, (std::vector<std::string>{"abc\r\nde"}));
  device.send("0123456789");  // more than the buffer holds: written as it is
  device.send("g");
  EXPECT_EQ(printer.pieces, (std::vector<std::string>{"abc\r\nde", "f", "0123456789"}));
  EXPECT_EQ(printer.jobsEnded, 0);
  device.endJob();
  EXPECT_EQ(printer.received, "abc\r\ndef0123456789g");
  EXPECT_EQ(printer.jobsEnded, 1);
}

TEST(PrinterPort, EndsTheJobOnceAndOnlyWhenSomethingWasPrinted) {
  GatheringPrinter idle(8);
  PrinterDevice quiet({&idle, nullptr, nullptr});
  quiet.startUp();
  quiet.endJob();
  EXPECT_EQ(idle.jobsEnded, 0);  // nothing printed: no job

  GatheringPrinter busy(8);
  PrinterDevice device({&busy, nullptr, nullptr});
  device.startUp();
  device.send("ab");
  device.endJob();
  device.endJobQuietly();
  device.endJob();
  EXPECT_EQ(busy.received, "ab");
  EXPECT_EQ(busy.jobsEnded, 1);
}

TEST(PrinterPort, AFaultAtTheEndOfTheJobIsRaisedOrQuietlyDropped) {
  for (bool quietly : {false, true}) {
    PrinterRig rig;
    rig.printer.endFault = PrinterFault::kIoError;
    rig.device.send("A");
    const ErrorCode code = codeRaisedBy([&] {
      if (quietly) {
        rig.device.endJobQuietly();
      } else {
        rig.device.endJob();
      }
    });
    EXPECT_EQ(code, quietly ? 0 : codes::kDeviceFault);
    EXPECT_EQ(rig.printer.jobsEnded, 1);
  }
}

TEST(PrinterPort, AJobThatFaultedStillEndsButIsNotReportedTwice) {
  GatheringPrinter printer(4);
  printer.failAt = 5;
  printer.endFault = PrinterFault::kOutOfPaper;
  PrinterDevice device({&printer, nullptr, nullptr});
  device.startUp();
  device.send("abc");
  EXPECT_EQ(codeRaisedBy([&] { device.send("defgh"); }), codes::kDeviceFault);
  EXPECT_EQ(printer.received, "abcde");  // the bytes before the refused one
  EXPECT_EQ(codeRaisedBy([&] { device.endJob(); }), 0);
  EXPECT_EQ(printer.jobsEnded, 1);  // the sheets so far are kept
}

TEST(PrinterPort, AFaultWritingTheGatheredBytesAtTheEndIsRaised) {
  GatheringPrinter printer(64);
  printer.failAt = 2;
  printer.failFault = PrinterFault::kTimeout;
  PrinterDevice device({&printer, nullptr, nullptr});
  device.startUp();
  device.send("abcd");
  EXPECT_EQ(codeRaisedBy([&] { device.endJob(); }), codes::kDeviceTimeout);
  EXPECT_EQ(printer.received, "ab");
  EXPECT_EQ(printer.jobsEnded, 1);
}

// A device started up on a printer that gathers |size| bytes.
struct GatheringRig {
  explicit GatheringRig(std::size_t size) : printer(size) { device.startUp(); }
  GatheringPrinter printer;
  PrinterDevice device{{&printer, nullptr, nullptr}};
};

TEST(PrinterPort, FlushWritesWhatIsGatheredAndRaisesItsFault) {
  GatheringRig rig(64);
  GatheringPrinter& printer = rig.printer;
  PrinterDevice& device = rig.device;
  printer.failAt = 6;
  printer.failFault = PrinterFault::kOutOfPaper;
  device.flush();  // nothing gathered: nothing written, no job begun
  EXPECT_TRUE(printer.pieces.empty());
  device.send("abc");
  device.flush();
  EXPECT_EQ(printer.pieces, (std::vector<std::string>{"abc"}));
  device.send("defgh");
  EXPECT_EQ(codeRaisedBy([&] { device.flush(); }), codes::kOutOfPaper);
  EXPECT_EQ(printer.received, "abcdef");
  EXPECT_EQ(codeRaisedBy([&] { device.flush(); }), 0);   // nothing left to write
  EXPECT_EQ(codeRaisedBy([&] { device.endJob(); }), 0);  // reported once
  EXPECT_EQ(printer.jobsEnded, 1);
}

struct JobEndCase {
  const char* name;
  std::size_t failAt;  // the gathered byte refused, or none
  PrinterFault endFault;
  ErrorCode reported;  // after a failure 53 elsewhere
};

TEST(PrinterPort, TheJobEndedAfterAFailureReportsARefusalOfTheBytesBeforeIt) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::vector<JobEndCase> cases = {
      {"AllTaken", kNone, PrinterFault::kNone, codes::kFileNotFound},
      {"GatheredBytesRefused", 1, PrinterFault::kNone, codes::kDeviceTimeout},
      {"EndFailsToo", 1, PrinterFault::kIoError, codes::kDeviceTimeout},
      {"OnlyTheEndFails", kNone, PrinterFault::kIoError, codes::kDeviceFault},
  };
  for (const JobEndCase& c : cases) {
    GatheringRig rig(64);
    rig.printer.failAt = c.failAt;
    rig.printer.failFault = PrinterFault::kTimeout;
    rig.printer.endFault = c.endFault;
    rig.device.send("abc");
    EXPECT_EQ(rig.device.endJobAfter(codes::kFileNotFound), c.reported) << c.name;
    EXPECT_EQ(rig.device.endJobAfter(codes::kFileNotFound), codes::kFileNotFound) << c.name;
    EXPECT_EQ(rig.printer.jobsEnded, 1) << c.name;
  }
}

// --- Start-up and presence ---

// Records the start-up calls of three ports in one journal.
class JournalPrinter : public PrinterTransport {
 public:
  JournalPrinter(std::vector<std::string>& journal, int number, bool isPresent)
      : journal_(journal), number_(number), isPresent_(isPresent) {}
  bool present() override {
    journal_.push_back("present " + std::to_string(number_));
    return isPresent_;
  }
  void initialise() override { journal_.push_back("initialise " + std::to_string(number_)); }
  PrinterFault write(std::string_view bytes) override {
    journal_.push_back("write " + std::string(bytes));
    return PrinterFault::kNone;
  }
  PrinterFault endJob() override {
    journal_.push_back("end job " + std::to_string(number_));
    return PrinterFault::kNone;
  }

 private:
  std::vector<std::string>& journal_;
  int number_;
  bool isPresent_;
};

TEST(PrinterDevice, StartUpInitialisesThePresentPrintersThirdFirstAndSendsNothing) {
  std::vector<std::string> journal;
  JournalPrinter lpt1(journal, 1, true);
  JournalPrinter lpt2(journal, 2, false);
  JournalPrinter lpt3(journal, 3, true);
  PrinterDevice device({&lpt1, &lpt2, &lpt3});
  device.startUp();
  EXPECT_EQ(journal, (std::vector<std::string>{"present 3", "initialise 3", "present 2",
                                               "present 1", "initialise 1"}));
  EXPECT_TRUE(device.isPresent(1));
  EXPECT_FALSE(device.isPresent(2));
  EXPECT_TRUE(device.isPresent(3));
}

TEST(PrinterDevice, PresenceIsFixedAtStartUp) {
  PrinterRig rig;
  rig.printer.isPresent = false;  // unplugged later: still present, its status tells
  rig.device.send("A");
  EXPECT_EQ(rig.printer.received, "A");

  PrinterRig absent(/*present=*/false);
  absent.printer.isPresent = true;  // plugged in later: still absent
  EXPECT_EQ(codeRaisedBy([&] { absent.device.send("A"); }), codes::kDeviceUnavailable);
}

TEST(PrinterDevice, AbsentFirstPrinterRaises68ForEverySendAndNothingGoesOut) {
  for (bool nullPort : {false, true}) {
    FakePrinter lpt1;
    lpt1.isPresent = false;
    FakePrinter lpt2;
    PrinterDevice device({nullPort ? nullptr : &lpt1, &lpt2, nullptr});
    device.startUp();
    EXPECT_FALSE(device.isPresent(1));
    EXPECT_EQ(lpt1.initialised, 0);
    EXPECT_EQ(codeRaisedBy([&] { device.send("A"); }), codes::kDeviceUnavailable);
    EXPECT_EQ(codeRaisedBy([&] { device.send("AB"); }), codes::kDeviceUnavailable);
    EXPECT_EQ(codeRaisedBy([&] { device.endJob(); }), 0);
    EXPECT_EQ(lpt1.received, "");
    EXPECT_EQ(lpt2.received, "");  // the second printer is never used
  }
}

}  // namespace
}  // namespace pagitor::testing
