// Files named on the command line, listed on a raw TCP printer: one job,
// on a connection of its own, for each file listed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/plain_run.h"
#include "listing/reference_listing.h"
#include "net/lab.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

TEST(NamedFilesOnASocketPrinter, EachFileListedIsAJobOfItsOwn) {
  if (!labUnavailable().empty()) GTEST_SKIP() << labUnavailable();
  TempFolder folder("pagitor-net-named");
  const std::string hello = readFile(std::string(PAGITOR_EXAMPLES) + "/HELLO.BAS");
  const std::string big = dosProgram(1u << 20);
  writeFile(folder / "HELLO.BAS", hello);
  writeFile(folder / "BIG.BAS", big);
  TcpPrinter printer;
  const Outcome run =
      runPlain({.folder = folder.path(),
                .lpt1 = "",
                .arguments = {"-P", printer.uri(), "BIG.BAS", "NOSUCH.BAS", "HELLO.BAS"}},
               "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "pagitor: NOSUCH.BAS: File not found\n");
  const std::vector<std::string> jobs = printer.jobs();
  ASSERT_EQ(jobs.size(), 2u) << "one job for each file listed";
  EXPECT_EQ(withOneMoment(jobs[0]), referenceListing(big, "BIG.BAS"));
  EXPECT_EQ(withOneMoment(jobs[1]), referenceListing(hello, "HELLO.BAS"));
}

}  // namespace
}  // namespace pagitor::testing
