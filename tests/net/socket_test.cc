// The real program printing on raw TCP printers (socket://): the stream
// exactly as a parallel printer gets it, and the faults of the connection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/plain_run.h"
#include "listing/reference_listing.h"
#include "net/lab.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

class SocketPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!labUnavailable().empty()) GTEST_SKIP() << labUnavailable();
  }
  ProgramRun list(const std::string& lpt1, const std::string& name) {
    return runPagitor(folder_.path(), lpt1.c_str(), {}, " " + name + "\r");
  }

  TempFolder folder_{"pagitor-net"};
};

TEST_F(SocketPrinting, ThePrinterGetsTheStreamOnOneConnection) {
  const std::string text = readFile(std::string(PAGITOR_EXAMPLES) + "/HELLO.BAS");
  writeFile(folder_ / "HELLO.BAS", text);
  const std::string big = dosProgram(3u << 20);
  writeFile(folder_ / "BIG.BAS", big);
  TcpPrinter printer;
  expectListed(list(printer.uri(), "HELLO.BAS"), "HELLO.BAS");
  expectListed(list(printer.uri(), "BIG.BAS"), "BIG.BAS");
  const std::vector<std::string> jobs = printer.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(withMoment(jobs[0]), referenceListing(text, "HELLO.BAS"));
  EXPECT_EQ(withMoment(jobs[1]), referenceListing(big, "BIG.BAS"));
}

TEST_F(SocketPrinting, TheDefaultPortIs9100) {
  const std::string text = readFile(std::string(PAGITOR_EXAMPLES) + "/HELLO.BAS");
  writeFile(folder_ / "HELLO.BAS", text);
  TcpPrinter printer(TcpPrinter::Mode::kTakeAll, 0, 9100);
  expectListed(list("socket://127.0.0.1", "HELLO.BAS"), "HELLO.BAS");
  ASSERT_EQ(printer.jobs().size(), 1u);
  EXPECT_EQ(withMoment(printer.jobs()[0]), referenceListing(text, "HELLO.BAS"));
}

TEST_F(SocketPrinting, NothingListeningIsNoPrinter) {
  writeFile(folder_ / "HELLO.BAS", "10 END\r\n");
  for (const char* lpt1 : {"socket://127.0.0.1:1", "socket://127.0.0.1:9100", "socket://"}) {
    SCOPED_TRACE(lpt1);
    expectReport(list(lpt1, "HELLO.BAS"), 68);
  }
}

struct ConnectionCase {
  const char* name;
  TcpPrinter::Mode mode;
  int code;
};

class SocketFaults : public SocketPrinting, public ::testing::WithParamInterface<ConnectionCase> {};

// A printer that stops taking bytes in the middle of a listing larger than
// what the connection holds (as a parallel printer out of paper stays
// busy), and one that drops the connection.
TEST_P(SocketFaults, GiveTheirCode) {
  writeFile(folder_ / "BIG.BAS", dosProgram(12u << 20));
  TcpPrinter printer(GetParam().mode, 256 * 1024);
  // The limit shortened to 2 s where the build lets a test do so.
  const ProgramRun run = runPagitor(folder_.path(), printer.uri().c_str(),
                                    {{"PAGITOR_TEST_PRINTER_LIMIT_MS", "2000"}}, " BIG.BAS\r");
  expectReport(run, GetParam().code);
  ASSERT_EQ(printer.jobs().size(), 1u);
  EXPECT_EQ(printer.jobs()[0].size(), 256u * 1024);
  RecordProperty("seconds", std::to_string(run.seconds));
}

INSTANTIATE_TEST_SUITE_P(Connections, SocketFaults,
                         ::testing::Values(ConnectionCase{"Stalled", TcpPrinter::Mode::kStall, 24},
                                           ConnectionCase{"Reset", TcpPrinter::Mode::kReset, 25}),
                         ByName());

}  // namespace
}  // namespace pagitor::testing
