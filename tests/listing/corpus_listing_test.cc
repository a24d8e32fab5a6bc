// BASIC programs, generated ones and those of the corpus of real programs,
// listed end to end through the host's own file system and a spool-file
// printer, against an independent model of the printed form.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/real_file_system.h"
#include "host/printers/printer_factory.h"
#include "input/tokenised_program.h"
#include "listing/reference_listing.h"
#include "machine.h"
#include "support/corpus.h"
#include "support/dos_text.h"
#include "support/fake_host.h"
#include "support/generated_program.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

namespace fs = std::filesystem;

// Where |a| and |b| first differ, with a little of each around it.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  std::ostringstream out;
  out << "sizes " << a.size() << " and " << b.size() << ", first difference at " << at
      << "\n got: [" << a.substr(from, 80) << "]\nwant: [" << b.substr(from, 80) << "]";
  return out.str();
}

// The corpus programs, in name order.
std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpusFolder())) {
    if (entry.path().extension() == ".bas") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A folder of its own for the listed files and the printer's spool file,
// named as PAGITOR_LPT1.
class CorpusListing : public ::testing::Test {
 protected:
  void SetUp() override {
    spool_ = folder_ / "lpt1.spool";
    ASSERT_EQ(setenv("PAGITOR_LPT1", spool_.c_str(), 1), 0);
  }
  void TearDown() override { unsetenv("PAGITOR_LPT1"); }

  // Lists |bytes| saved as |name| the way a user does: a key for the
  // notice screen, the name, Enter. The spool file's bytes afterwards.
  std::string listAsTyped(const std::string& name, const std::string& bytes) {
    writeFile(folder_ / name, bytes);
    fs::remove(spool_);
    FakeDisplay display;
    FakeKeys keys;
    FakeClock clock;
    RealFileSystem files(folder_.path().string());
    {
      std::unique_ptr<PrinterTransport> lpt1 = openHostPrinter(1);
      Machine machine(Host{display, keys, {lpt1.get(), nullptr, nullptr}, files, clock});
      keys.type(" ");
      keys.type(name);
      keys.type("\r");
      EXPECT_EQ(machine.run(), 0);
      EXPECT_EQ(machine.trap.currentErrorCode(), 0) << name;
      EXPECT_FALSE(keys.exhausted) << name;
    }
    fs::remove(folder_ / name);
    return readFile(spool_);
  }

  // Lists the program |text| (called |label| in messages) in the form saved
  // on this host and in the DOS form; the pages of the DOS form's listing.
  long checkBothForms(const std::string& label, const std::string& text) {
    std::string printed;
    for (const auto& [name, bytes] : {std::pair{std::string("PROGRAM.BAS"), text},
                                      std::pair{std::string("DOSFORM.BAS"), dosSaved(text)}}) {
      printed = listAsTyped(name, bytes);
      const std::string expected = referenceListing(bytes, name);
      EXPECT_TRUE(printed == expected)
          << label << " as " << name << ": " << firstDifference(printed, expected);
    }
    return std::count(printed.begin(), printed.end(), '\f');
  }

  TempFolder folder_{"pagitor-corpus"};
  fs::path spool_;
};

TEST(ReferenceListing, ListsFiveProgramLines) {
  // The model itself, on a short program whose listing is known byte for byte.
  const std::string printed = referenceListing(
      "1 CLS:KEY OFF\r\n10 REM LIST DEMO\r\n20 PRINT \"A:B\":PRINT \"C\"\r\n30 X=1: Y=2\r\n"
      "40 END\r\n\x1a",
      "PROG.BAS");
  EXPECT_EQ(printed,
            "Mar 07, 1980     14:05:09     PROG.BAS                               PAGE  1 \r\n"
            "\r\n"
            "1 CLS:KEY OFF\r\n10 REM LIST DEMO\r\n20 PRINT \"A:B\":\r\n      PRINT \"C\"\r\n"
            "30 X=1:\r\n       Y=2\r\n40 END\f\r\n");
}

TEST_F(CorpusListing, ProgramsOfDifferentShapes) {
  struct Shape {
    const char* label;
    ProgramShape shape;
    long pages;
  };
  for (const Shape& s : {
           Shape{"lines longer than 80 bytes", {.bytes = 20'000, .longLineEvery = 2}, 6},
           Shape{"hundreds of colons", {.bytes = 40'000, .statements = 12}, 16},
           Shape{"many strings in double quotes", {.bytes = 10'000, .quotedEvery = 2}, 3},
           Shape{"one statement a line", {.bytes = 5'000, .statements = 1}, 3},
       }) {
    EXPECT_GE(checkBothForms(s.label, generatedProgram(s.shape)), s.pages) << s.label;
  }
}

TEST_F(CorpusListing, EveryProgram) {
  PAGITOR_SKIP_WITHOUT_CORPUS();
  const std::vector<fs::path> programs = corpusFiles();
  ASSERT_GT(programs.size(), 100u);
  for (const fs::path& program : programs) {
    checkBothForms(program.filename().string(), readFile(program));
  }
}

// A tokenised program's bytes, whole records at a time.
class ProgramBytes : public HostFile {
 public:
  explicit ProgramBytes(const std::string& bytes) : bytes_(bytes) {}
  std::size_t readRecord(std::uint32_t index, std::uint8_t* buffer) override {
    const std::size_t start = std::size_t{index} * 128;
    if (start >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(128, bytes_.size() - start);
    std::copy_n(bytes_.data() + start, n, buffer);
    return n;
  }

 private:
  const std::string& bytes_;
};

// The text form of the tokenised program |bytes|, to its Ctrl+Z.
std::string textForm(const std::string& bytes) {
  ProgramBytes file(bytes);
  TokenisedProgram program(file);
  std::string text;
  while (text.empty() || text.back() != '\x1a') {
    const std::span<const std::uint8_t> part = program.nextText();
    text.append(part.begin(), part.end());
  }
  return text;
}

// Every real tokenised program of the test data is listed as its text form is.
TEST_F(CorpusListing, TokenisedProgramsAsTheirTextForm) {
  const fs::path folder = tokenisedPrograms();
  long programs = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".BAS") continue;
    const std::string bytes = readFile(entry.path());
    ASSERT_EQ(bytes.substr(0, 1), "\xff") << entry.path();
    const std::string text = textForm(bytes);
    const std::string printed = listAsTyped("PROGRAM.BAS", bytes);
    const std::string expected = referenceListing(text, "PROGRAM.BAS");
    EXPECT_TRUE(printed == expected)
        << entry.path().filename() << ": " << firstDifference(printed, expected);
    ++programs;
  }
  EXPECT_GE(programs, 10);
}

// A tokenised program larger than the blocks the host reads ahead: its
// decoder holds the host's records across the checks of whether a read may
// wait, which must not refill them under it.
TEST_F(CorpusListing, ATokenisedProgramOfManyBlocksAsItsTextForm) {
  const std::string trek = readFile(tokenisedPrograms() / "TREK89.BAS");
  // Its line records: after the mark, before the end mark and two Ctrl+Z.
  ASSERT_TRUE(trek.ends_with(std::string("\x8e\0\0\0\x1a\x1a", 6)));
  const std::string records = trek.substr(1, trek.size() - 5);
  ASSERT_EQ(textForm("\xff" + records + std::string("\0\0\x1a", 3)), textForm(trek));
  std::string big = "\xff";
  while (big.size() < 3 * 1024 * 1024) big += records;
  big += std::string("\0\0\x1a", 3);
  const std::string printed = listAsTyped("PROGRAM.BAS", big);
  const std::string expected = referenceListing(textForm(big), "PROGRAM.BAS");
  EXPECT_TRUE(printed == expected) << firstDifference(printed, expected);
}

}  // namespace
}  // namespace pagitor::testing
