// The real binary without a terminal: keys from a pipe, the screen as plain
// lines, the listing of real programs through a spool file.

#include "e2e/plain_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "fakes/temp_folder.h"
#include "listing/reference_listing.h"

namespace pagitor::testing {
namespace {

namespace fs = std::filesystem;

class PlainRun : public ::testing::Test {
 protected:
  TempFolder folder_{"pagitor-plain"};
};

TEST_F(PlainRun, ListsCorpusProgramsAsTheRulesGive) {
  const std::regex kStart(
      "[A-Z][a-z]{2} [0-3][0-9], 20[0-9]{2}     [0-2][0-9]:[0-5][0-9]:[0-6][0-9]     ");
  for (const char* name : {"superstartrek.bas", "boxing.bas", "king_variable_update.bas"}) {
    const std::string text = readFile(fs::path(PAGITOR_CORPUS) / name);
    ASSERT_FALSE(text.empty()) << name;
    fs::copy_file(fs::path(PAGITOR_CORPUS) / name, folder_ / name);
    const fs::path spool = folder_ / (std::string(name) + ".spool");
    const Outcome run = runPlain(folder_, std::string(" ") + name + "\r", spool);
    EXPECT_EQ(run.status, 0) << name << "\n" << run.screen;
    const std::string printed = readFile(spool);
    const std::string expected = referenceListing(text, name);
    ASSERT_TRUE(std::regex_match(printed.substr(0, 30), kStart))
        << name << ": " << printed.substr(0, 30) << "\n"
        << run.screen;
    EXPECT_EQ(withModelDate(printed), expected) << name;
    // The final screen, as plain lines: the request, an empty row, the name.
    EXPECT_EQ(run.screen,
              "ENTER THE NAME OF THE FILE THAT YOU WISH TO PRINT.\n\n" + std::string(name) + "\n")
        << name;
  }
}

TEST_F(PlainRun, MissingFileShowsTheReportAndPrintsNothing) {
  const fs::path spool = folder_ / "lpt1.spool";
  const Outcome run = runPlain(folder_, " NOSUCH.BAS\rx", spool);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("FILE WAS NOT FOUND.  GET A DIRECTORY AND TRY AGAIN.\n"),
            std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find("Press any key to continue\n"), std::string::npos);
  EXPECT_EQ(run.screen.find('\x1b'), std::string::npos);  // no terminal sequences
  EXPECT_EQ(readFile(spool), "");
}

// The end of the keys is a break request on every read: no wait hangs.
TEST_F(PlainRun, TheEndOfTheKeysIsABreak) {
  const Outcome run = runPlain(folder_, " PART", folder_ / "lpt1.spool");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("PART\n*Break*\n"), std::string::npos) << run.screen;
}

}  // namespace
}  // namespace pagitor::testing
