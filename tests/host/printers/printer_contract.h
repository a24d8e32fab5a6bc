#ifndef PAGITOR_TESTS_HOST_PRINTERS_PRINTER_CONTRACT_H_
#define PAGITOR_TESTS_HOST_PRINTERS_PRINTER_CONTRACT_H_

// The rules every printer transport keeps, whatever carries its bytes:
// present only where its destination is; the bytes of a job printed, as a
// line printer prints them, by the end of the job; nothing printed without
// a write; the job ended once through the port.
//
// A transport joins by a kind (a destination it makes and reads back):
//   struct Kind {
//     static std::string unavailable();  // optional: why it cannot run here
//     std::unique_ptr<PrinterTransport> make() const;        // a printer there
//     std::unique_ptr<PrinterTransport> makeAbsent() const;  // one not there
//     std::vector<std::string> printed() const;  // the sheets it printed
//   };
// and an INSTANTIATE_TYPED_TEST_SUITE_P(Name, PrinterContract, Kinds).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/printer_device.h"
#include "platform/printer_transport.h"
#include "support/printed_sheets.h"

namespace pagitor::testing {

// A job of several sheets: pages ended by form feeds, lines past column 80,
// PC glyphs, HT and BS, and more than 66 lines without a form feed.
inline const std::string& sampleJob() {
  static const std::string job = [] {
    std::string bytes = numberedLines(1, 50, 60) + "\f\r\n";
    bytes += std::string(100, '=') + "\r\n\xC9\xCD\xCD\xBB \x9C 5 \x82t\x82\r\n";
    bytes += "10\tPRINT\tX\r\n20 A\b_B\r\n";
    bytes += numberedLines(1, 90, 70) + "\f\r\n";
    return bytes;
  }();
  return job;
}

// A job of about |sheets| full sheets.
inline std::string largeJob(int sheets) {
  std::string bytes;
  for (int s = 0; s < sheets; ++s) bytes += numberedLines(s * 60, 60, 80) + "\f";
  return bytes;
}

template <typename Kind>
class PrinterContract : public ::testing::Test {
 protected:
  void SetUp() override {
    // A kind that needs what the host may lack (servers) says why it cannot run.
    if constexpr (requires { Kind::unavailable(); }) {
      if (const std::string reason = Kind::unavailable(); !reason.empty()) GTEST_SKIP() << reason;
    }
    kind_.emplace();
  }
  std::optional<Kind> kind_;
};

TYPED_TEST_SUITE_P(PrinterContract);

TYPED_TEST_P(PrinterContract, IsPresentOnlyWhereItsDestinationIs) {
  EXPECT_TRUE(this->kind_->make()->present());
  EXPECT_FALSE(this->kind_->makeAbsent()->present());
}

TYPED_TEST_P(PrinterContract, PrintsTheBytesOfAJobAsALinePrinterWouldByItsEnd) {
  const std::unique_ptr<PrinterTransport> printer = this->kind_->make();
  ASSERT_TRUE(printer->present());
  printer->initialise();
  const std::string& job = sampleJob();
  // Pieces of every size: a byte, a line, and the rest.
  ASSERT_EQ(printer->write(job.substr(0, 1)), PrinterFault::kNone);
  ASSERT_EQ(printer->write(job.substr(1, 80)), PrinterFault::kNone);
  ASSERT_EQ(printer->write(job.substr(81)), PrinterFault::kNone);
  ASSERT_EQ(printer->endJob(), PrinterFault::kNone);
  const std::vector<std::string> printed = this->kind_->printed();
  EXPECT_EQ(printed, sheetsOf(job));
  EXPECT_EQ(printed.size(), 3u);
}

TYPED_TEST_P(PrinterContract, PrintsNothingWithoutAWrite) {
  {
    const std::unique_ptr<PrinterTransport> printer = this->kind_->make();
    ASSERT_TRUE(printer->present());
    printer->initialise();
  }
  EXPECT_TRUE(this->kind_->printed().empty());
}

TYPED_TEST_P(PrinterContract, EndsTheJobOnceThroughThePort) {
  const std::unique_ptr<PrinterTransport> printer = this->kind_->make();
  PrinterDevice device({printer.get(), nullptr, nullptr});
  device.startUp();
  ASSERT_TRUE(device.isPresent());
  device.send("ONE PAGE");
  device.send("\r");
  device.endJob();
  device.endJob();
  device.endJobQuietly();
  EXPECT_EQ(this->kind_->printed(), std::vector<std::string>{"ONE PAGE\n"});
}

REGISTER_TYPED_TEST_SUITE_P(PrinterContract, IsPresentOnlyWhereItsDestinationIs,
                            PrintsTheBytesOfAJobAsALinePrinterWouldByItsEnd,
                            PrintsNothingWithoutAWrite, EndsTheJobOnceThroughThePort);

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_HOST_PRINTERS_PRINTER_CONTRACT_H_
