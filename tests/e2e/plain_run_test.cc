// The real binary without a terminal: keys from a pipe, the screen as plain
// lines, the listing of real programs through a spool file.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "fakes/corpus.h"
#include "fakes/generated_program.h"
#include "fakes/temp_folder.h"
#include "listing/reference_listing.h"

namespace pagitor::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string screen;  // what the program wrote on standard output
};

// Runs the program in |folder| with |keys| on standard input and LPT1 bound to |spool|.
Outcome runPlain(const TempFolder& folder, const std::string& keys, const fs::path& spool) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    setenv("PAGITOR_LPT1", spool.c_str(), 1);
    setenv("PAGITOR_LPT2", "", 1);
    setenv("PAGITOR_LPT3", "", 1);
    execl(PAGITOR_BINARY, PAGITOR_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // The keys are few: they fit in the pipe before the program reads them.
  if (write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return {};
  close(in[1]);
  Outcome run;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.screen.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class PlainRun : public ::testing::Test {
 protected:
  TempFolder folder_{"pagitor-plain"};
};

// Every header of a run shows the moment it started; the model's is fixed.
std::string withModelDate(std::string listing) {
  if (listing.size() < 30) return listing;
  const std::string start = listing.substr(0, 30);
  const std::string model = "Mar 07, 1980     14:05:09     ";
  for (std::size_t at = 0; (at = listing.find(start, at)) != std::string::npos; at += 30) {
    listing.replace(at, 30, model);
  }
  return listing;
}

// Lists the program |text| saved as |name|, typing that name: the spool
// file holds what the rules give, and the final screen shows the request.
void expectListedAsTheRulesGive(const TempFolder& folder, const std::string& name,
                                const std::string& text) {
  const std::regex kStart(
      "[A-Z][a-z]{2} [0-3][0-9], 20[0-9]{2}     [0-2][0-9]:[0-5][0-9]:[0-6][0-9]     ");
  writeFile(folder / name, text);
  const fs::path spool = folder / (name + ".spool");
  const Outcome run = runPlain(folder, " " + name + "\r", spool);
  EXPECT_EQ(run.status, 0) << name << "\n" << run.screen;
  const std::string printed = readFile(spool);
  const std::string expected = referenceListing(text, name);
  ASSERT_TRUE(std::regex_match(printed.substr(0, 30), kStart))
      << name << ": " << printed.substr(0, 30) << "\n"
      << run.screen;
  EXPECT_EQ(withModelDate(printed), expected) << name;
  // The final screen, as plain lines: the request, an empty row, the name.
  EXPECT_EQ(run.screen, "ENTER THE NAME OF THE FILE THAT YOU WISH TO PRINT.\n\n" + name + "\n")
      << name;
}

TEST_F(PlainRun, ListsProgramsAsTheRulesGive) {
  // Many pages of long lines; hundreds of colons; strings in double quotes
  // (a long host name is typed as it is, and found through its 8.3 view).
  expectListedAsTheRulesGive(folder_, "LONG.BAS",
                             generatedProgram({.bytes = 60'000, .longLineEvery = 3}));
  expectListedAsTheRulesGive(folder_, "colons.bas",
                             generatedProgram({.bytes = 20'000, .statements = 15}));
  expectListedAsTheRulesGive(folder_, "quotedstrings.bas",
                             generatedProgram({.bytes = 10'000, .quotedEvery = 2}));
}

TEST_F(PlainRun, ListsCorpusProgramsAsTheRulesGive) {
  PAGITOR_SKIP_WITHOUT_CORPUS();
  for (const char* name : {"superstartrek.bas", "boxing.bas", "king_variable_update.bas"}) {
    const std::string text = readFile(corpusFolder() / name);
    ASSERT_FALSE(text.empty()) << name;
    expectListedAsTheRulesGive(folder_, name, text);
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
