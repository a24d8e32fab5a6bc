#include "host/sheets/paper_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagitor {
namespace {

// Every sheet handed over for |bytes|, as its text (lines down to the last
// that is not blank, each ended by LF).
std::vector<std::string> sheetTexts(std::string_view bytes) {
  std::vector<std::string> sheets;
  // The text is taken inside the callback, so the test does not depend on the sheet staying
  // unchanged after it returns.
  PaperModel printer([&](const Sheet& sheet) { sheets.push_back(sheet.text()); });
  printer.print(bytes);
  // Without this the last sheet would be missing, since nothing after it moves the paper on.
  printer.finish();
  return sheets;
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Lines "1" to "<count>", each ended by CR LF.
std::string numberedLines(int from, int to) {
  std::string out;
  for (int n = from; n <= to; ++n) out += std::to_string(n) + "\r\n";
  return out;
}

// The sheet text of lines "<from>" to "<to>".
std::string numberedText(int from, int to) {
  std::string out;
  for (int n = from; n <= to; ++n) out += std::to_string(n) + "\n";
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  // Empty when the bytes leave no sheet with ink.
  std::vector<std::string> sheets;
};

TEST(PaperModel, PrintsByteStreamsOnSheetsAsALinePrinterWould) {
  const std::string x80 = repeat("x", 80);
  // Rows to trace: in "AB\nCD" the line feed keeps column 3, so C lands under the blank after B.
  // After 75 y's a tab would go to column 81, past the 80 of a line, so Z opens the next line. The
  // row of control bytes gives its length, 10, because it contains a zero byte, and its literal is
  // split so that B is not read as part of \x7F.
  const std::vector<Case> cases = {
      {"nothing", "", {}},
      {"plain lines", "AB\r\nCD\r\n", {"AB\nCD\n"}},
      {"CR returns to column 1 and overstrikes", "ABC\rx", {"xBC\n"}},
      {"LF moves down and keeps the column", "AB\nCD", {"AB\n  CD\n"}},
      {"FF moves to the next sheet and keeps the column", "AB\fC\r\nD", {"AB\n", "  C\nD\n"}},
      {"FF at the top of a fresh sheet makes no blank page", "\f\f\fA\f\f", {"A\n"}},
      {"the listing's end leaves no page of its own", "A\f\r\n", {"A\n"}},
      {"a sheet of blanks is no page",
       "   \r\n\xFF\xFF\f"
       "B",
       {"  B\n"}},
      {"HT to the next multiple of 8",
       "\tA\r\nABCDEFGH\tI\r\nABC\t\tJ",
       {"        A\nABCDEFGH        I\nABC             J\n"}},
      {"HT beyond column 72 leaves the line full",
       repeat("y", 75) + "\tZ",
       {repeat("y", 75) + "\nZ\n"}},
      {"BS moves one column back", "AB\bC", {"AC\n"}},
      {"BS at column 1 stays there", "\b\bA", {"A\n"}},
      {"BS after column 80 goes back into the line", x80 + "\bY", {repeat("x", 79) + "Y\n"}},
      {"a byte past column 80 starts a new line", x80 + "Y", {x80 + "\nY\n"}},
      {"a full line then CR LF makes no empty line", x80 + "\r\nY", {x80 + "\nY\n"}},
      {"blanks past column 80 wrap too", x80 + "  Z", {x80 + "\n  Z\n"}},
      {"other control bytes and DEL print nothing",
       std::string("A\0\x01\x07\x0B\x0E\x1B\x1F\x7F"
                   "B",
                   10),
       {"AB\n"}},
      {"bytes 128-255 are the PC's glyphs",
       "\x9C \xC9\xCD\xBB \x82\x8A \xB0\xDB",
       {"£ ╔═╗ éè ░█\n"}},
      {"after the 66th line the paper moves on by itself",
       numberedLines(1, 70),
       {numberedText(1, 66), numberedText(67, 70)}},
      {"a wrap on the 66th line moves on too",
       repeat("\r\n", 65) + x80 + "W",
       {repeat("\n", 65) + x80 + "\n", "W\n"}},
      {"blank lines above and between stay", "\r\n\r\nA\r\n\r\nB", {"\n\nA\n\nB\n"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheetTexts(c.bytes), c.sheets) << c.what;
  }
}

TEST(PaperModel, KeepsEveryGlyphStruckInACellWithTheLastOneRead) {
  // The strikes are listed from the oldest to the newest, and the last one is the glyph that
  // glyphAt() returns.
  struct StrikeCase {
    const char* what;
    std::string bytes;
    std::vector<std::uint8_t> strikes;  // in the first cell
  };
  // In "A\b_\bA" the second A does not add a third strike but moves behind the underline. In the
  // last row the fifth glyph pushes out the 1.
  const std::vector<StrikeCase> cases = {
      {"one glyph", "A", {'A'}},
      {"underlined", "A\b_", {'A', '_'}},
      {"struck again moves to the end", "A\b_\bA", {'_', 'A'}},
      {"bold by striking twice is one glyph", "A\bA", {'A'}},
      {"a blank over a glyph adds nothing", "A\b ", {'A'}},
      {"CR and strike", "A\rB\rC", {'A', 'B', 'C'}},
      {"at most four, the oldest leaves", "1\b2\b3\b4\b5", {'2', '3', '4', '5'}},
  };
  for (const StrikeCase& c : cases) {
    std::vector<std::vector<std::uint8_t>> got;
    PaperModel printer([&](const Sheet& sheet) {
      const auto strikes = sheet.strikes(0, 0);
      got.emplace_back(strikes.begin(), strikes.end());
      EXPECT_EQ(sheet.glyphAt(0, 0), c.strikes.back()) << c.what;
    });
    printer.print(c.bytes);
    printer.finish();
    // An assertion that ends the test here, because got[0] below needs a sheet to exist.
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0], c.strikes) << c.what;
  }
}

TEST(PaperModel, HandsEachSheetOverAsThePaperLeavesIt) {
  std::vector<std::string> sheets;
  PaperModel printer([&](const Sheet& sheet) { sheets.push_back(sheet.text()); });
  // The form feed hands over the first sheet during this call; TW waits, and the O of the next
  // call joins it on the same line.
  printer.print("ONE\r\n\fTW");
  EXPECT_EQ(sheets, std::vector<std::string>{"ONE\n"});
  printer.print("O");
  EXPECT_EQ(sheets.size(), 1u);  // still in the printer
  printer.finish();
  EXPECT_EQ(sheets, (std::vector<std::string>{"ONE\n", "TWO\n"}));
  printer.print("THREE");  // the top of a fresh sheet, column 1
  printer.finish();
  // A second finish() finds a fresh sheet without ink, so the count below stays at 3.
  printer.finish();
  EXPECT_EQ(sheets.back(), "THREE\n");
  EXPECT_EQ(printer.sheets(), 3);
}

TEST(PaperModel, ASheetComesCleanAfterTheOneBefore) {
  std::vector<std::string> sheets;
  PaperModel printer([&](const Sheet& sheet) {
    sheets.push_back(sheet.text());
    EXPECT_TRUE(sheet.inked());
  });
  // 80 × 66 = 5,280 marks fill all the cells of a sheet, so any cell not cleared for the next one
  // would show beside the A.
  printer.print(repeat("#", 80 * 66) + "A");  // the wrap moves on to the next sheet
  printer.finish();
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[1], "A\n");
}

}  // namespace
}  // namespace pagitor
