// Printers named by host name: the name is looked up within the printer's
// wait, so that a name server that never answers costs start-up no more
// than its bound (the printer is not there), and a break ends the lookup;
// a name that the host knows still reaches its printer. The name server is
// a silent one on the namespace's loopback, named by a private
// /etc/resolv.conf; the known names are in a private /etc/hosts.

#include "host/printers/name_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "listing/reference_listing.h"
#include "net/lab.h"
#include "support/header_moment.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using SteadyClock = std::chrono::steady_clock;

// The name that the private hosts file gives to 127.0.0.1.
constexpr const char* kKnownName = "printer.lab.example";

class NameLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!labUnavailable().empty()) GTEST_SKIP() << labUnavailable();
    server_ = std::make_unique<SilentNameServer>();
    // A resolver that waits as long as it likes: 30 s a try, two tries.
    resolver_ = std::make_unique<ReplacedFile>(
        "/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n", files_.path());
    std::ostringstream hosts;
    hosts << std::ifstream("/etc/hosts").rdbuf() << "\n127.0.0.1 " << kKnownName << "\n";
    hosts_ = std::make_unique<ReplacedFile>("/etc/hosts", hosts.str(), files_.path());
    writeFile(folder_ / "HELLO.BAS", hello_);
  }

  ProgramRun list(const char* lpt1, std::map<std::string, std::string> environment = {}) {
    // Short enough to tell a bounded lookup (about a second) from the
    // resolver's own waits (a minute), long enough for a busy machine.
    const ProgramRun run =
        runPagitor(folder_.path(), lpt1, environment, " HELLO.BAS\r", seconds(30));
    RecordProperty(std::string(lpt1 != nullptr ? lpt1 : "(unset)") + " seconds",
                   run.hung ? std::string("killed at 30") : std::to_string(run.seconds));
    return run;
  }

  TempFolder files_{"pagitor-etc"};
  TempFolder folder_{"pagitor-net"};
  std::unique_ptr<SilentNameServer> server_;
  std::unique_ptr<ReplacedFile> resolver_;
  std::unique_ptr<ReplacedFile> hosts_;
  const std::string hello_ = "10 PRINT \"HELLO\"\r\n20 END\r\n\x1a";
};

// Every printer of a host name whose name server never answers: not there,
// within start-up's bound (about a second), however long the resolver waits.
TEST_F(NameLookups, ANameServerThatNeverAnswersIsNoPrinterWithinStartUpsBound) {
  struct Case {
    const char* lpt1;  // null: unset (the scheduler's default destination)
    std::map<std::string, std::string> environment;
  };
  const std::vector<Case> cases = {
      {"ipp://printer.example:631/ipp/print", {}},
      {"ipps://printer.example/ipp/print", {}},
      {"cups:", {{"CUPS_SERVER", "scheduler.example"}}},
      {"cups:queue", {{"CUPS_SERVER", "scheduler.example:8631"}}},
      {nullptr, {{"CUPS_SERVER", "scheduler.example"}}},
      {"socket://printer.example:9100", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpt1 != nullptr ? c.lpt1 : "(unset)");
    const int before = server_->queries();
    const ProgramRun run = list(c.lpt1, c.environment);
    EXPECT_FALSE(run.hung) << "still waiting after 30 s";
    if (run.hung) continue;
    expectReport(run, 68);
    EXPECT_LT(run.seconds, 3);
    EXPECT_GT(server_->queries(), before) << "the name server was never asked";
  }
}

// The lookup itself, as a printer's wait sees it: a name that the host
// knows is found without the name server; one it does not know ends with
// the wait's deadline, or at once at a break (Ctrl+C).
TEST_F(NameLookups, ALookupEndsWithItsWait) {
  {
    const PrinterWait wait(milliseconds(1'000));
    const FoundAddresses found = lookUpHost(kKnownName, 631, wait);
    EXPECT_EQ(found.outcome, PrinterWait::Outcome::kReady);
    ASSERT_NE(found.addresses, nullptr);
    EXPECT_EQ(found.addresses->ai_family, AF_INET);
  }
  {
    const auto start = SteadyClock::now();
    const PrinterWait wait(milliseconds(500));
    const FoundAddresses found = lookUpHost("printer.example", 631, wait);
    const double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_EQ(found.outcome, PrinterWait::Outcome::kExpired);
    EXPECT_EQ(found.addresses, nullptr);
    EXPECT_GE(took, 0.5);
    EXPECT_LT(took, 1.5);
  }
  {
    // The break is held back by the wait and taken once the wait is over.
    const auto start = SteadyClock::now();
    const BreakAfter ctrlC(milliseconds(300));
    const PrinterWait wait(milliseconds(10'000));
    const FoundAddresses found = lookUpHost("another.example", 631, wait);
    const double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_EQ(found.outcome, PrinterWait::Outcome::kBroken);
    EXPECT_EQ(found.addresses, nullptr);
    EXPECT_LT(took, 2);
  }
}

// A name that the host knows, for the IPP printer simulator on 127.0.0.1:
// the printer gets the listing, over TLS too (which checks the name), and
// the name server is never asked.
TEST_F(NameLookups, ANameTheHostKnowsStillPrints) {
  if (findProgram("ippeveprinter").empty()) {
    GTEST_SKIP() << "ippeveprinter (cups-ipp-utils) is not installed";
  }
  if (findProgram("dbus-daemon").empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  const TempFolder servers("pagitor-ipp");
  const SystemBus bus(servers.path());
  IppEvePrinter printer(servers.path(), bus, 8632, "text/plain");
  std::size_t jobs = 0;
  for (const char* scheme : {"ipp", "ipps"}) {
    const std::string uri = std::string(scheme) + "://" + kKnownName + ":8632/ipp/print";
    SCOPED_TRACE(uri);
    // HOME: where libcups keeps the printer's certificate.
    const ProgramRun run = list(uri.c_str(), {{"HOME", folder_.path().string()}});
    expectListed(run, "HELLO.BAS");
    EXPECT_LT(run.seconds, 5);
    ASSERT_EQ(printer.documents().size(), ++jobs);
    EXPECT_EQ(withMoment(printer.documents().back()), referenceListing(hello_, "HELLO.BAS"));
  }
  EXPECT_NE(printer.log().find("Connection now encrypted"), std::string::npos) << printer.log();
  EXPECT_EQ(server_->queries(), 0);
}

}  // namespace
}  // namespace pagitor::testing
