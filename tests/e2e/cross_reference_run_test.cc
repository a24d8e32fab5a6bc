// The real binary asked for the cross-reference: the listing as without
// it, then the appendix on pages of its own, on a spool file and in a PDF
// on greenbar paper.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/plain_run.h"
#include "listing/reference_listing.h"
#include "support/corpus.h"
#include "support/header_moment.h"
#include "support/printed_sheets.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

namespace fs = std::filesystem;

class CrossReferenceRun : public ::testing::Test {
 protected:
  // What the run printed on |lpt1| listing |name| with |environment|.
  std::string printed(const std::string& name, const std::string& lpt1,
                      std::map<std::string, std::string> environment) {
    fs::remove(folder_ / lpt1);
    const Outcome run =
        runPlain({.folder = folder_.path(), .lpt1 = lpt1, .environment = std::move(environment)},
                 " " + name + "\r");
    EXPECT_EQ(run.status, 0) << run.screen;
    return readFile(folder_ / lpt1);
  }

  TempFolder folder_{"pagitor-xref"};
};

TEST_F(CrossReferenceRun, FollowsTheListingThatARunWithoutItPrints) {
  PAGITOR_SKIP_WITHOUT_CORPUS();
  std::ifstream file(corpusFolder() / "superstartrek.bas", std::ios::binary);
  std::string program{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(program.empty());
  writeFile(folder_ / "TREK.BAS", program);
  const std::string listing = referenceListing(program, "TREK.BAS");
  EXPECT_EQ(withMoment(printed("TREK.BAS", "lpt1.spool", {})), listing);
  EXPECT_EQ(withMoment(printed("TREK.BAS", "lpt1.spool", {{"PAGITOR_XREF", "0"}})), listing);

  const std::string both = withMoment(printed("TREK.BAS", "lpt1.spool", {{"PAGITOR_XREF", "1"}}));
  ASSERT_TRUE(both.starts_with(listing));
  const std::string appendix = both.substr(listing.size());
  // The pages go on from the listing's last; each ends with a form feed.
  const long listingPages = std::count(listing.begin(), listing.end(), '\f');
  ASSERT_TRUE(appendix.starts_with(std::string(kModelMoment) + "     TREK.BAS"));
  EXPECT_NE(appendix.find("PAGE  " + std::to_string(listingPages + 1) + " \r\n\r\nLINE REFERENCES"),
            std::string::npos);
  EXPECT_TRUE(appendix.ends_with("\f\r\n"));
  for (const char* row : {" 1990   2260  2330  2390", "VARIABLES   (A NAME", "COMPUTED JUMPS"}) {
    EXPECT_EQ(appendix.find(row) != std::string::npos, std::string_view(row) != "COMPUTED JUMPS")
        << row;
  }
}

TEST_F(CrossReferenceRun, PrintsOnGreenbarPaperInAPdf) {
  writeFile(folder_ / "P.BAS", "10 GOSUB 30\r\n20 END\r\n30 X=X+1:RETURN\r\n\x1a");
  const std::string spool = printed("P.BAS", "p.spool", {{"PAGITOR_XREF", "1"}});
  printed("P.BAS", "p.pdf?paper=greenbar", {{"PAGITOR_XREF", "1"}});
  ASSERT_TRUE(fs::exists(folder_ / "p.pdf"));
  const std::vector<std::string> pages = pdfPages(folder_ / "p.pdf");
  ASSERT_EQ(pages.size(), 2U);
  // The sheets as the spool file's bytes make them, the header's moment aside.
  const std::vector<std::string> sheets = sheetsOf(spool);
  ASSERT_EQ(sheets.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pages[i].substr(pages[i].find('\n')), sheets[i].substr(sheets[i].find('\n')));
  }
  EXPECT_NE(pages[1].find("   30     10"), std::string::npos) << pages[1];
}

}  // namespace
}  // namespace pagitor::testing
