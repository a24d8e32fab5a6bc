// The user's destinations and their saved options as lp reads them from
// the lpoptions files (real files, named by HOME and CUPS_SERVERROOT), and
// the destination names CUPS makes of the printers that DNS-SD advertises.

#include "host/printers/lpoptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/printers/advertised_printer.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace pagitor {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// As lpoptions writes them, with a comment and a hand-made line or two.
constexpr const char* kLpoptions =
    "# written by hand\n"
    "Dest lineprinter sides=two-sided-long-edge\n"
    "Dest lineprinter/draft print-quality=3 sides=two-sided-long-edge\n"
    "Default LinePrinter/Duplex  sides=two-sided-short-edge   # the usual one\n"
    "  dest  other media=iso_a4_210x297mm job-name=a\\#b\n"
    "Dest\n"
    "Printer lineprinter/bogus copies=9\n";

TEST(Lpoptions, EachDestinationHasItsOwnLine) {
  struct Case {
    DestinationName destination;
    std::optional<std::string> options;
  };
  const std::vector<Case> cases = {
      {{"lineprinter", ""}, "sides=two-sided-long-edge"},
      {{"LINEPRINTER", "DRAFT"}, "print-quality=3 sides=two-sided-long-edge"},
      {{"lineprinter", "duplex"}, "sides=two-sided-short-edge"},
      {{"other", ""}, "media=iso_a4_210x297mm job-name=a#b"},
      {{"lineprinter", "nosuch"}, std::nullopt},
      {{"lineprinter", "bogus"}, std::nullopt},
      {{"line", ""}, std::nullopt},
      {{"other", "draft"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination.queue + "/" + c.destination.instance);
    EXPECT_EQ(lpoptionsOf(kLpoptions, c.destination), c.options);
  }
  EXPECT_EQ(lpoptionsDefault(kLpoptions), "LinePrinter/Duplex");
  EXPECT_EQ(lpoptionsDefault("Dest lineprinter sides=one-sided\n"), "");
}

TEST(Lpoptions, NamesAreTakenApartAtTheFirstSlash) {
  EXPECT_EQ(splitDestination("lineprinter").queue, "lineprinter");
  EXPECT_EQ(splitDestination("lineprinter").instance, "");
  EXPECT_EQ(splitDestination("lineprinter/draft").queue, "lineprinter");
  EXPECT_EQ(splitDestination("lineprinter/draft").instance, "draft");
}

class SavedOptions : public ::testing::Test {
 protected:
  SavedOptions() {
    std::filesystem::create_directories(home_ / ".cups");
    std::filesystem::create_directories(root_ / "cups");
  }
  void write(const std::string& user, const std::string& system) {
    testing::writeFile(home_ / ".cups/lpoptions", user);
    testing::writeFile(root_ / "cups/lpoptions", system);
  }
  std::vector<JobOption> options(const std::string& name) const {
    return savedOptions(cups_, splitDestination(name));
  }

  const CupsLibrary cups_;
  TempFolder home_{"pagitor-home"};
  TempFolder root_{"pagitor-root"};
  ScopedEnv homeVariable_{"HOME", home_.path().c_str()};
  ScopedEnv rootVariable_{"CUPS_SERVERROOT", (root_ / "cups").c_str()};
  ScopedEnv lpdest_{"LPDEST", nullptr};
  ScopedEnv printer_{"PRINTER", nullptr};
};

// The system's line, the user's over it, as libcups reads each; an
// instance's own line alone (lp gives it no option of its queue's line).
TEST_F(SavedOptions, TheUsersLineGoesOverTheSystemsAndAnInstanceHasItsOwn) {
  ASSERT_TRUE(cups_.loaded());
  write("Dest q b=3 c='x y'\n", "Dest q a=1 b=2\nDest q/i d=4\n");
  EXPECT_EQ(options("q"), (std::vector<JobOption>{{"a", "1"}, {"b", "3"}, {"c", "x y"}}));
  EXPECT_EQ(options("Q/I"), (std::vector<JobOption>{{"d", "4"}}));
  EXPECT_TRUE(options("q/none").empty());
  EXPECT_TRUE(options("other").empty());
}

// The default destination before the scheduler's: LPDEST, PRINTER but "lp",
// the user's Default line, the system's; with its instance.
TEST_F(SavedOptions, TheUsersDefaultDestinationComesFirst) {
  write("Dest q a=1\n", "Default sys/inst\n");
  EXPECT_EQ(userDefaultDestination(), "sys/inst");
  write("Default user\n", "Default sys/inst\n");
  EXPECT_EQ(userDefaultDestination(), "user");
  {
    const ScopedEnv printer("PRINTER", "lp");
    EXPECT_EQ(userDefaultDestination(), "user");
  }
  {
    const ScopedEnv printer("PRINTER", "fromprinter");
    EXPECT_EQ(userDefaultDestination(), "fromprinter");
    const ScopedEnv lpdest("LPDEST", "fromlpdest/draft");
    EXPECT_EQ(userDefaultDestination(), "fromlpdest/draft");
  }
  write("", "");
  EXPECT_EQ(userDefaultDestination(), "");
}

// The paper that saved options name, by any of the names the print system
// knows a size by: media's first size, then PageSize's; none for no size.
TEST(SavedPaper, IsTheFirstSizeThatMediaOrPageSizeNames) {
  const CupsLibrary cups;
  ASSERT_TRUE(cups.loaded());
  struct Case {
    std::vector<JobOption> options;
    const char* name;  // null: none
    double width;
    double height;
  };
  const std::vector<Case> cases = {
      {{{"media", "na_legal_8.5x14in"}}, "legal", 612, 1008},
      {{{"media", "iso-a4"}}, "a4", 595.28, 841.89},
      {{{"MEDIA", "Letter"}}, "letter", 612, 792},
      {{{"media", "A5"}}, "a5", 419.53, 595.28},
      {{{"media", "tray-1,photographic,na_letter_8.5x11in"}}, "letter", 612, 792},
      {{{"media", "om_card_100x150mm"}}, "om_card_100x150mm", 283.46, 425.20},
      {{{"PageSize", "Legal"}, {"sides", "one-sided"}}, "legal", 612, 1008},
      {{{"PageSize", "Legal"}, {"media", "A4"}}, "a4", 595.28, 841.89},
      {{{"media", "tray-1"}, {"PageSize", "Letter"}}, "letter", 612, 792},
      {{{"media", "no-such-size"}}, nullptr, 0, 0},
      {{{"sides", "two-sided-long-edge"}}, nullptr, 0, 0},
      {{}, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<PaperSize> paper = savedPaper(cups, c.options);
    std::string options;
    for (const auto& [name, value] : c.options) options += name + "=" + value + " ";
    SCOPED_TRACE(options);
    if (c.name == nullptr) {
      EXPECT_FALSE(paper.has_value()) << paper->name;
      continue;
    }
    ASSERT_TRUE(paper.has_value());
    EXPECT_EQ(paper->name, c.name);
    EXPECT_NEAR(paper->width, c.width, 0.01);
    EXPECT_NEAR(paper->height, c.height, 0.01);
    EXPECT_EQ(paper->stock, PaperStock::kPlain);
  }
}

TEST(AdvertisedNames, AreMadeAsCupsMakesThem) {
  struct Case {
    std::string service;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"Lab Printer (2nd floor)", "Lab_Printer_2nd_floor"},
      {"HP LaserJet 400 M401dne [A1B2C3]", "HP_LaserJet_400_M401dne_A1B2C3"},
      {"Caf\xC3\xA9 printer", "Caf_printer"},
      {"Caf\xC3\xA9", "Caf"},
      {"already_a-name", "already_a_name"},
      {"___", "_"},
      {"", ""},
      {std::string(200, 'a'), std::string(127, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    EXPECT_EQ(queueNameOfService(c.service), c.name);
  }
}

}  // namespace
}  // namespace pagitor
