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
  ErrorCode raised;  // 0: the byte is taken
};

class PrinterStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PrinterStatusTest, RaisesTheCodeOfTheStatus) {
  const StatusCase& c = GetParam();
  PrinterRig rig;
  rig.port.readyStatus = c.status;  // the status after each byte
  EXPECT_EQ(codeRaisedBy([&] { rig.device.send('A'); }), c.raised);
  EXPECT_EQ(codeRaisedBy([&] { rig.device.sendRun("BC"); }), c.raised);
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, PrinterStatusTest,
    ::testing::ValuesIn(std::vector<StatusCase>{
        {"Ready", st::kReady, 0},
        {"NothingSet", 0x00, 0},  // busy, not selected, no acknowledge: never looked at
        {"OnlyUnlookedAtBits", 0xD6, 0},
        {"OutOfPaperAlone", st::kReady | st::kOutOfPaper, 0},
        {"OutOfPaperAndIoError", st::kOutOfPaper | st::kIoError, codes::kOutOfPaper},
        {"IoError", st::kIoError, codes::kDeviceFault},
        {"TimeOut", st::kTimeout, codes::kDeviceTimeout},
        {"TimeOutAndOutOfPaper", st::kTimeout | st::kOutOfPaper, codes::kDeviceTimeout},
        {"TimeOutAndIoError", st::kTimeout | st::kIoError, codes::kDeviceFault},
        {"Everything", 0xFF, codes::kOutOfPaper},
    }),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PrinterDevice, OutOfPaperAloneKeepsTakingBytes) {
  PrinterRig rig;
  rig.port.readyStatus = st::kReady | st::kOutOfPaper;
  rig.channel.printText("LINE", ItemEnding::kEndLine);
  rig.channel.printText("\f", ItemEnding::kEndLine);
  EXPECT_EQ(rig.port.received, "LINE\r\n\f\r\n");
}

// --- CR and its LF ---

TEST(PrinterDevice, FollowsEveryCrWithAnLf) {
  PrinterRig rig;
  rig.device.send('\r');
  rig.device.send('\n');
  rig.device.sendRun("ab");
  EXPECT_EQ(rig.port.received, "\r\n\nab");
}

TEST(PrinterDevice, RefusedCrOfALineEndLeavesTheLfUnsent) {
  PrinterRig rig;
  rig.port.failAt = 1;
  rig.port.failStatus = st::kOutOfPaper | st::kIoError;
  rig.device.send('A');
  EXPECT_EQ(codeRaisedBy([&] { rig.device.send('\r'); }), codes::kOutOfPaper);
  EXPECT_EQ(rig.port.received, "A");
}

TEST(PrinterDevice, RefusedLfRaisesAfterTheCr) {
  PrinterRig rig;
  rig.port.failAt = 1;
  rig.port.failStatus = st::kTimeout;
  EXPECT_EQ(codeRaisedBy([&] { rig.device.send('\r'); }), codes::kDeviceTimeout);
  EXPECT_EQ(rig.port.received, "\r");
}

TEST(PrinterDevice, BytesBeforeARefusalStaySent) {
  PrinterRig rig;
  rig.port.failAt = 3;
  EXPECT_EQ(codeRaisedBy([&] { rig.device.sendRun("ABCDEF"); }), codes::kDeviceFault);
  EXPECT_EQ(rig.port.received, "ABC");
}

// --- A port's own buffer ---

// A port that holds bytes back in a buffer of its own, as the host's does,
// and offers its room to put(); it notes every piece that reaches send().
class BufferedPort : public PrinterPort {
 public:
  explicit BufferedPort(std::size_t size) : buffer_(size, '\0') { offer(buffer_); }

  std::vector<std::string> sent;  // the pieces send() was handed
  std::string written;            // what left the buffer

  /// The bytes held back.
  std::string held() const {
    return std::string(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(room().size()));
  }
  bool present() override { return true; }
  void initialise() override {}
  std::uint8_t send(std::string_view bytes) override {
    sent.emplace_back(bytes);
    written += held();
    written += bytes;
    offer(buffer_);
    return st::kReady;
  }
  std::uint8_t handOver() override {
    written += held();
    offer(buffer_);
    return st::kReady;
  }

 private:
  std::vector<char> buffer_;
};

TEST(PrinterDevice, FillsTheRoomAPortOffersAndLeavesTheLastOfItToSend) {
  BufferedPort port(8);
  PrinterDevice device({&port, nullptr, nullptr});
  device.startUp();
  device.sendRun("abc");
  device.send('\r');  // and its LF
  device.sendRun("de");
  EXPECT_TRUE(port.sent.empty());
  EXPECT_EQ(port.held(), "abc\r\nde");  // 7 of 8 bytes
  device.sendRun("f");                  // it would fill the room
  EXPECT_EQ(port.sent, (std::vector<std::string>{"f"}));
  EXPECT_EQ(port.held(), "");
  device.sendRun("0123456789");  // more than the room
  device.send('g');
  EXPECT_EQ(port.sent, (std::vector<std::string>{"f", "0123456789"}));
  device.handOver();
  EXPECT_EQ(port.written, "abc\r\ndef0123456789g");
}

// --- Start-up and presence ---

// Records the start-up calls of three ports in one journal.
class JournalPort : public PrinterPort {
 public:
  JournalPort(std::vector<std::string>& journal, int number, bool isPresent)
      : journal_(journal), number_(number), isPresent_(isPresent) {}
  bool present() override {
    journal_.push_back("present " + std::to_string(number_));
    return isPresent_;
  }
  void initialise() override { journal_.push_back("initialise " + std::to_string(number_)); }
  std::uint8_t send(std::string_view bytes) override {
    journal_.push_back("send " + std::string(bytes));
    return st::kReady;
  }
  std::uint8_t handOver() override {
    journal_.push_back("hand over " + std::to_string(number_));
    return st::kReady;
  }

 private:
  std::vector<std::string>& journal_;
  int number_;
  bool isPresent_;
};

TEST(PrinterDevice, StartUpInitialisesThePresentPrintersThirdFirstAndSendsNothing) {
  std::vector<std::string> journal;
  JournalPort lpt1(journal, 1, true);
  JournalPort lpt2(journal, 2, false);
  JournalPort lpt3(journal, 3, true);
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
  rig.port.isPresent = false;  // unplugged later: still present, its status tells
  rig.device.send('A');
  EXPECT_EQ(rig.port.received, "A");

  PrinterRig absent(/*present=*/false);
  absent.port.isPresent = true;  // plugged in later: still absent
  EXPECT_EQ(codeRaisedBy([&] { absent.device.send('A'); }), codes::kDeviceUnavailable);
}

TEST(PrinterDevice, AbsentFirstPrinterRaises68ForEverySendAndNothingGoesOut) {
  for (bool nullPort : {false, true}) {
    FakePrinterPort lpt1;
    lpt1.isPresent = false;
    FakePrinterPort lpt2;
    PrinterDevice device({nullPort ? nullptr : &lpt1, &lpt2, nullptr});
    device.startUp();
    EXPECT_FALSE(device.isPresent(1));
    EXPECT_EQ(lpt1.initialised, 0);
    EXPECT_EQ(codeRaisedBy([&] { device.send('A'); }), codes::kDeviceUnavailable);
    EXPECT_EQ(codeRaisedBy([&] { device.sendRun("AB"); }), codes::kDeviceUnavailable);
    EXPECT_EQ(codeRaisedBy([&] { device.handOver(); }), 0);
    EXPECT_EQ(lpt1.received, "");
    EXPECT_EQ(lpt2.received, "");  // the second printer is never used
  }
}

// --- Hand-over ---

TEST(PrinterDevice, HandOverRaisesTheDeliveryStatusAndQuietlyDropsIt) {
  std::vector<std::string> journal;
  JournalPort lpt1(journal, 1, true);
  PrinterDevice device({&lpt1, nullptr, nullptr});
  device.startUp();
  device.handOver();
  device.handOverQuietly();
  EXPECT_EQ(journal.back(), "hand over 1");
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "hand over 1"), 2);

  PrinterRig rig;
  rig.port.readyStatus = st::kIoError;
  EXPECT_EQ(codeRaisedBy([&] { rig.device.handOver(); }), codes::kDeviceFault);
  EXPECT_NO_THROW(rig.device.handOverQuietly());
}

}  // namespace
}  // namespace pagitor::testing
