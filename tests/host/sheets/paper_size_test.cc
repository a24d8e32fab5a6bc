#include "host/sheets/paper_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sheets/sheet_painter.h"

namespace pagitor {
namespace {

TEST(PaperSize, TakesTheFirstSourceThatNamesAPaper) {
  const PaperSize letterLocale = paperOfMillimetres(216, 279);
  struct Case {
    const char* what;
    PaperSources sources;
    std::string paper;
  };
  const std::vector<Case> cases = {
      {"nothing says", {}, "a4"},
      {"the variable", {"letter", "a4\n", letterLocale, std::nullopt}, "letter"},
      {"the variable in any case", {"A4", std::nullopt, letterLocale, std::nullopt}, "a4"},
      {"an unknown name in the variable",
       {"foolscap", "letter\n", std::nullopt, std::nullopt},
       "letter"},
      {"an empty variable", {"", std::nullopt, letterLocale, std::nullopt}, "letter"},
      {"the file's first word",
       {std::nullopt, "# the paper\n\n  Letter  \na4\n", std::nullopt, std::nullopt},
       "letter"},
      {"a comment after the name",
       {std::nullopt, "legal # for the office\n", std::nullopt, std::nullopt},
       "legal"},
      {"a file without a name",
       {std::nullopt, "# nothing\n", letterLocale, std::nullopt},
       "letter"},
      {"the locale",
       {std::nullopt, std::nullopt, paperOfMillimetres(210, 297), std::nullopt},
       "a4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choosePaper(c.sources).name, c.paper) << c.what;
  }
}

TEST(PaperSize, TakesTheStockThatPagitorPaperNames) {
  const struct {
    std::optional<std::string> variable;
    PaperStock stock;
  } cases[] = {
      {std::nullopt, PaperStock::kPlain},  {"plain", PaperStock::kPlain},
      {"greenbar", PaperStock::kGreenbar}, {"GreenBar", PaperStock::kGreenbar},
      {"green bar", PaperStock::kPlain},   {"", PaperStock::kPlain},
  };
  for (const auto& c : cases) {
    const PaperSize paper = choosePaper({"letter", std::nullopt, std::nullopt, c.variable});
    EXPECT_EQ(paper.stock, c.stock) << c.variable.value_or("(unset)");
    EXPECT_EQ(paper.name, "letter");
  }
}

TEST(PaperSize, KnowsLetterAndA4InPointsAndTheLocalesMillimetres) {
  const PaperSize a4 = *paperNamed("a4");
  EXPECT_NEAR(a4.width, 595.276, 0.001);
  EXPECT_NEAR(a4.height, 841.890, 0.001);
  const PaperSize letter = *paperNamed("LETTER");
  EXPECT_EQ(letter.width, 612);
  EXPECT_EQ(letter.height, 792);
  EXPECT_FALSE(paperNamed("a17"));
  // Locales give whole millimetres: US letter is 216 x 279.
  EXPECT_EQ(paperOfMillimetres(216, 279).name, "letter");
  EXPECT_EQ(paperOfMillimetres(210, 297).name, "a4");
  const PaperSize odd = paperOfMillimetres(200, 300);
  EXPECT_EQ(odd.name, "200x300mm");
  EXPECT_NEAR(odd.width, 200 * 72 / 25.4, 1e-9);
}

TEST(SheetLayout, PutsTheBlockInTheMiddleAtItsSizeOrShrunkToFit) {
  const SheetLayout a4 = SheetLayout::on(*paperNamed("a4"));
  EXPECT_EQ(a4.scale, 1);
  EXPECT_NEAR(a4.left, (595.276 - 576) / 2, 0.001);
  EXPECT_NEAR(a4.top, (841.890 - 792) / 2, 0.001);
  // Letter is 11 inches high: the 66 lines fill it.
  const SheetLayout letter = SheetLayout::on(*paperNamed("letter"));
  EXPECT_EQ(letter.scale, 1);
  EXPECT_EQ(letter.left, 18);
  EXPECT_EQ(letter.top, 0);
  const PaperSize a5 = *paperNamed("a5");
  const SheetLayout small = SheetLayout::on(a5);
  EXPECT_LT(small.scale, 1);
  EXPECT_NEAR(small.left, SheetLayout::kShrunkMargin, 0.001);  // narrow before it is short
  EXPECT_NEAR(2 * small.top + SheetLayout::kBlockHeight * small.scale, a5.height, 0.001);
}

}  // namespace
}  // namespace pagitor
