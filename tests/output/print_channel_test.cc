#include "output/print_channel.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "output/printer_rig.h"

namespace pagitor::testing {
namespace {

using ::testing::TestWithParam;
using ::testing::ValuesIn;

constexpr ItemEnding kContinue = ItemEnding::kContinue;
constexpr ItemEnding kEndLine = ItemEnding::kEndLine;

// --- The worked examples, byte for byte ---

TEST(PrinterChannelExample, PageHeaderWithAnEightByteName) {
  PrinterRig rig;
  PrinterChannel& p = rig.channel;
  for (const char* item : {"Mar", " ", "07", ", ", "1980", "     ", "14:05:09", "     "}) {
    p.printText(item, kContinue);
  }
  p.printText("PROG.BAS", kContinue);
  EXPECT_EQ(p.column(), 39);
  p.tabTo(70);
  p.printText("", kContinue);
  p.printText("PAGE ", kContinue);
  p.printNumber(1, kEndLine);
  p.printText("", kEndLine);

  EXPECT_EQ(rig.printer.received,
            "Mar 07, 1980     14:05:09     PROG.BAS" + blanks(31) + "PAGE  1 " + kCrLf + kCrLf);
  EXPECT_EQ(p.column(), 1);
}

TEST(PrinterChannelExample, LongStatementAfterTab7FromColumn31) {
  PrinterRig rig;
  rig.moveTo(31);
  const std::string statement = textOf(100);
  rig.channel.tabTo(7);
  rig.channel.printText("", kContinue);
  rig.channel.printText(statement, kContinue);
  EXPECT_EQ(rig.printer.received,
            kCrLf + blanks(6) + kCrLf + statement.substr(0, 80) + kCrLf + statement.substr(80));
  EXPECT_EQ(rig.channel.column(), 21);
}

TEST(PrinterChannelExample, LongStatementAfterTab1FromColumn31) {
  PrinterRig rig;
  rig.moveTo(31);
  const std::string statement = textOf(100);
  rig.channel.tabTo(1);
  rig.channel.printText("", kContinue);
  rig.channel.printText(statement, kContinue);
  EXPECT_EQ(rig.printer.received, kCrLf + statement.substr(0, 80) + kCrLf + statement.substr(80));
  EXPECT_EQ(rig.channel.column(), 21);
}

TEST(PrinterChannelExample, SeventyFourBytesAfterTab7WrapAndTheNextTabAddsNoLineEnd) {
  PrinterRig rig;
  const std::string statement = textOf(74);
  rig.channel.tabTo(7);
  rig.channel.printText("", kContinue);
  rig.channel.printText(statement, kContinue);
  EXPECT_EQ(rig.printer.received, blanks(6) + statement + kCrLf);
  EXPECT_EQ(rig.channel.column(), 1);
  rig.printer.received.clear();
  rig.channel.tabTo(7);
  EXPECT_EQ(rig.printer.received, blanks(6));
}

TEST(PrinterChannelExample, SeventyFiveBytesAfterTab7TakeTheirOwnLine) {
  PrinterRig rig;
  const std::string statement = textOf(75);
  rig.channel.tabTo(7);
  rig.channel.printText("", kContinue);
  rig.channel.printText(statement, kContinue);
  EXPECT_EQ(rig.printer.received, blanks(6) + kCrLf + statement);
  EXPECT_EQ(rig.channel.column(), 76);
}

TEST(PrinterChannelExample, PageBreakFormFeedKeepsTheColumnThenEndsTheLine) {
  PrinterRig rig;
  rig.moveTo(31);
  rig.channel.printText("\f", kEndLine);
  EXPECT_EQ(rig.printer.received, "\f" + kCrLf);
  EXPECT_EQ(rig.channel.column(), 1);
}

// --- Tabulation ---

struct TabCase {
  int from;
  int n;
  std::string sent;
  int column;
};

class PrinterTab : public TestWithParam<TabCase> {};

TEST_P(PrinterTab, SendsLineEndAndBlanksToReachTheTarget) {
  const TabCase& c = GetParam();
  PrinterRig rig;
  rig.moveTo(c.from);
  rig.channel.tabTo(c.n);
  EXPECT_EQ(rig.printer.received, c.sent);
  EXPECT_EQ(rig.channel.column(), c.column);
}

INSTANTIATE_TEST_SUITE_P(Targets, PrinterTab,
                         ValuesIn(std::vector<TabCase>{
                             {1, 1, "", 1},
                             {1, 7, blanks(6), 7},
                             {1, 70, blanks(69), 70},
                             {1, 80, blanks(79), 80},  // the blanks never wrap
                             {1, 81, "", 1},
                             {1, 0, "", 1},
                             {1, -5, "", 1},
                             {1, 32767, blanks(46), 47},  // (32766 mod 80) + 1
                             {10, 10, "", 10},  // the current column: nothing, not even a line end
                             {10, 7, kCrLf + blanks(6), 7},
                             {10, 1, kCrLf, 1},
                             {10, 87, kCrLf + blanks(6), 7},
                             {10, 20, blanks(10), 20},
                             {80, 80, "", 80},
                         }));

TEST(PrinterTabSequence, EmptyStatementAtColumn7KeepsTheLineOpenForTab7ButNotForTab1) {
  PrinterRig rig;
  rig.channel.tabTo(7);
  rig.channel.printText("", kContinue);
  rig.channel.tabTo(7);
  EXPECT_EQ(rig.printer.received, blanks(6));
  EXPECT_EQ(rig.channel.column(), 7);
  rig.channel.tabTo(1);
  EXPECT_EQ(rig.printer.received, blanks(6) + kCrLf);
}

// --- Text items: the fit test, the wrap and what counts a column ---

struct TextCase {
  const char* name;
  int from;
  std::string text;
  ItemEnding ending;
  std::string sent;
  int column;
};

class PrinterText : public TestWithParam<TextCase> {};

TEST_P(PrinterText, SendsTheBytesWithTheLineEndsTheRulesGive) {
  const TextCase& c = GetParam();
  PrinterRig rig;
  rig.moveTo(c.from);
  rig.channel.printText(c.text, c.ending);
  EXPECT_EQ(rig.printer.received, c.sent);
  EXPECT_EQ(rig.channel.column(), c.column);
}

const std::string kA79 = std::string(79, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterText,
    ValuesIn(std::vector<TextCase>{
        {"EmptyWithEndLineIsABareLineEnd", 31, "", kEndLine, kCrLf, 1},
        {"EmptyWithContinueSendsNothing", 31, "", kContinue, "", 31},
        {"ExactRestOfLineFitsAndWraps", 7, textOf(74), kContinue, textOf(74) + kCrLf, 1},
        {"OneByteMoreMovesFirst", 7, textOf(75), kContinue, kCrLf + textOf(75), 76},
        {"LastColumnFits", 80, "z", kContinue, "z" + kCrLf, 1},
        {"TwoBytesAtLastColumnMove", 80, "yz", kContinue, kCrLf + "yz", 3},
        {"WrapThenEndLineGivesAnEmptyLine", 80, "z", kEndLine, "z" + kCrLf + kCrLf, 1},
        {"LongTextAtColumn1IsNeverMoved", 1, textOf(200), kContinue,
         textOf(200).substr(0, 80) + kCrLf + textOf(200).substr(80, 80) + kCrLf +
             textOf(200).substr(160),
         41},
        {"LengthCountsControlBytes", 70, std::string(11, '\t') + "X", kContinue,
         kCrLf + std::string(11, '\t') + "X", 2},
        {"HighBytesCountAColumnEach", 1, "\x80\xB0\xFF", kContinue, "\x80\xB0\xFF", 4},
        {"HighBytesWrapLikeAnyOther", 1, std::string(81, '\xDB'), kContinue,
         std::string(80, '\xDB') + kCrLf + "\xDB", 2},
        {"TabLfFfEscCountNone", 5, std::string("\t\n\f\x1b"), kContinue, "\t\n\f\x1b", 5},
        {"NulCountsNone", 5, std::string(1, '\0'), kContinue, std::string(1, '\0'), 5},
        {"LoneFormFeedAtTheLastColumnKeepsIt", 80, "\f", kContinue, "\f", 80},
        {"LoneCrIsALineEnd", 10, "\r", kContinue, kCrLf, 1},
        {"ControlBytesDoNotDelayTheWrap", 1, kA79 + "\t\x1b" + "bc", kContinue,
         kA79 + "\t\x1b" + "b" + kCrLf + "c", 2},
        {"CrInsideTextStartsALine", 10, "ab\rcd", kContinue, "ab" + kCrLf + "cd", 3},
        {"CrRightAfterTheWrapIsAnotherLineEnd", 1, textOf(80) + "\r", kContinue,
         textOf(80) + kCrLf + kCrLf, 1},
    }),
    [](const auto& test) { return std::string(test.param.name); });

// --- Number items ---

struct NumberCase {
  const char* name;
  int from;
  long value;
  ItemEnding ending;
  std::string sent;
  int column;
};

class PrinterNumber : public TestWithParam<NumberCase> {};

TEST_P(PrinterNumber, PrintsSignDigitsAndATrailingBlank) {
  const NumberCase& c = GetParam();
  PrinterRig rig;
  rig.moveTo(c.from);
  rig.channel.printNumber(c.value, c.ending);
  EXPECT_EQ(rig.printer.received, c.sent);
  EXPECT_EQ(rig.channel.column(), c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterNumber,
    ValuesIn(std::vector<NumberCase>{
        {"One", 1, 1, kContinue, " 1 ", 4},
        {"Zero", 1, 0, kContinue, " 0 ", 4},
        {"Negative", 1, -5, kContinue, "-5 ", 4},
        {"SevenDigits", 1, 9999999, kContinue, " 9999999 ", 10},
        {"FourDigitsAtColumn75FillTheLine", 75, 1000, kEndLine, " 1000 " + kCrLf + kCrLf, 1},
        {"FourDigitsAtColumn76Move", 76, 1000, kContinue, kCrLf + " 1000 ", 7},
        {"TrailingBlankCountsInTheFitTest", 78, 12, kContinue, kCrLf + " 12 ", 5},
        {"ThreeBytesAtColumn78Fit", 78, 1, kContinue, " 1 " + kCrLf, 1},
    }),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FormatNumber, WritesSignPositionAndDigitsOnly) {
  const std::vector<std::pair<long, std::string>> cases = {
      {0, " 0"},
      {1, " 1"},
      {62, " 62"},
      {-5, "-5"},
      {-9999999, "-9999999"},
      {10, " 10"},
      {LONG_MIN, std::to_string(LONG_MIN)},  // no overflow on the way
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatNumber(value), text) << value;
}

// --- Failures: nothing sent when absent, the column after a refusal ---

TEST(PrinterChannelAbsent, EveryItemRaises68BeforeAnyByte) {
  const std::vector<std::pair<const char*, std::function<void(PrinterChannel&)>>> items = {
      {"tabTo to the current column", [](PrinterChannel& p) { p.tabTo(1); }},
      {"tabTo 7", [](PrinterChannel& p) { p.tabTo(7); }},
      {"empty text", [](PrinterChannel& p) { p.printText("", kContinue); }},
      {"text", [](PrinterChannel& p) { p.printText("Mar", kContinue); }},
      {"number", [](PrinterChannel& p) { p.printNumber(1, kEndLine); }},
      {"line end", [](PrinterChannel& p) { p.newLine(); }},
      {"byte", [](PrinterChannel& p) { p.putByte('A'); }},
  };
  for (const auto& [what, item] : items) {
    PrinterRig rig(/*present=*/false);
    const auto& print = item;
    EXPECT_EQ(codeRaisedBy([&] { print(rig.channel); }), codes::kDeviceUnavailable) << what;
    EXPECT_EQ(rig.printer.received, "") << what;
    EXPECT_EQ(rig.channel.column(), 1) << what;
  }
}

TEST(PrinterChannelAbsent, EndingTheJobHasNothingToRaise) {
  PrinterRig rig(/*present=*/false);
  EXPECT_EQ(codeRaisedBy([&] { rig.channel.endJob(); }), 0);
  EXPECT_EQ(rig.printer.jobsEnded, 0);
}

struct RefusalCase {
  const char* name;
  int from;
  std::function<void(PrinterChannel&)> print;
  std::size_t refusedIndex;  // index in what the printer would have received
  std::string sent;          // what it did receive
  int column;
};

TEST(PrinterChannelRefusal, ColumnStaysWhereTheRefusedByteWouldHaveMovedIt) {
  const std::vector<RefusalCase> cases = {
      {"printable byte", 10, [](PrinterChannel& p) { p.putByte('A'); }, 0, "", 10},
      {"line end CR", 10, [](PrinterChannel& p) { p.newLine(); }, 0, "", 10},
      {"line end LF", 10, [](PrinterChannel& p) { p.newLine(); }, 1, "\r", 10},
      {"wrap CR", 80, [](PrinterChannel& p) { p.putByte('A'); }, 1, "A", 80},
      {"wrap CR in a text", 71, [](PrinterChannel& p) { p.printText(textOf(10), kContinue); }, 10,
       textOf(10), 80},
      {"line end after a text", 1, [](PrinterChannel& p) { p.printText("AB", kEndLine); }, 2, "AB",
       3},
      {"blank of a tabulation", 1, [](PrinterChannel& p) { p.tabTo(7); }, 0, "", 1},
  };
  for (const RefusalCase& c : cases) {
    PrinterRig rig;
    rig.moveTo(c.from);
    rig.printer.failAt = c.refusedIndex;
    EXPECT_EQ(codeRaisedBy([&] { c.print(rig.channel); }), codes::kDeviceFault) << c.name;
    EXPECT_EQ(rig.printer.received, c.sent) << c.name;
    EXPECT_EQ(rig.channel.column(), c.column) << c.name;
  }
}

TEST(PrinterChannel, EndingTheJobRaisesTheTransportsFailure) {
  PrinterRig rig;
  rig.channel.printText("AB", kContinue);
  rig.printer.endFault = PrinterFault::kOutOfPaper;
  EXPECT_EQ(codeRaisedBy([&] { rig.channel.endJob(); }), codes::kOutOfPaper);
}

// The fast path: a line's bytes reach the port in one piece, control bytes
// and all; the wrap ends a piece.
class CountingPort : public FakePrinter {
 public:
  std::vector<std::string> pieces;
  PrinterFault write(std::string_view bytes) override {
    pieces.emplace_back(bytes);
    return FakePrinter::write(bytes);
  }
};

TEST(PrinterChannel, HandsALineOverInOnePiece) {
  CountingPort port;
  PrinterDevice device({&port, nullptr, nullptr});
  device.startUp();
  PrinterChannel channel(device);
  channel.printText(textOf(50) + "\t" + textOf(40), kContinue);
  channel.tabTo(20);
  const std::vector<std::string> expected = {textOf(50) + "\t" + textOf(30), "\r\n",
                                             textOf(40).substr(30), blanks(9)};
  EXPECT_EQ(port.pieces, expected);
}

}  // namespace
}  // namespace pagitor::testing
