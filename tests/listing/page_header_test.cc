// The page header: the clock texts, the captured date and time, the header
// lines as the printer receives them, and the break between pages.

#include "listing/page_header.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "listing/listing_rig.h"

namespace pagitor::testing {
namespace {

// The printed lines of |bytes|, split at CR LF (the last one unterminated).
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  lines.push_back(bytes.substr(start));
  return lines;
}

TEST(PageHeader, PageOneOfProgBas) {
  ListingRig rig;
  rig.start("");
  const std::string expected =
      "Mar 07, 1980     14:05:09     PROG.BAS"  // columns 1-38
      "                               "         // columns 39-69, from the tabulation to 70
      "PAGE "                                   // columns 70-74
      " 1 "                                     // columns 75-77, the number item
      "\r\n"                                    // its line end
      "\r\n";                                   // the empty line
  EXPECT_EQ(rig.printed(), expected);
  EXPECT_EQ(rig.printed().find("\r\n"), 77u);
  EXPECT_EQ(rig.machine.state.lineCount, 0);
  EXPECT_EQ(rig.machine.printerChannel.column(), 1);
}

TEST(PageHeader, BreakPageEjectsOnTheLineAndPrintsTheNextHeader) {
  ListingRig rig;
  rig.start("");
  rig.host.lpt1.received.clear();
  rig.machine.state.lineCount = 57;
  rig.machine.printerChannel.printText("10 END", ItemEnding::kContinue);
  rig.machine.header.breakPage();
  const std::string expected =
      "10 END\f\r\n"
      "Mar 07, 1980     14:05:09     PROG.BAS                               PAGE  2 \r\n"
      "\r\n";
  EXPECT_EQ(rig.printed(), expected);
  EXPECT_EQ(rig.machine.state.pageNumber, 2);
  EXPECT_EQ(rig.machine.state.lineCount, 0);
}

TEST(PageHeader, EveryPageShowsTheStartOfTheRun) {
  ListingRig rig;
  rig.start("");
  rig.host.clock.reading = ClockReading{1999, 12, 31, 23, 59, 58, 0};
  rig.host.lpt1.received.clear();
  rig.machine.header.breakPage();
  EXPECT_EQ(rig.printed(), "\f\r\n" + headerBytes(2));
  EXPECT_EQ(rig.host.clock.calls, 1);
}

TEST(PageHeader, TheCapturedTextsTakeTheirRoomOnce) {
  ListingRig rig;
  const std::size_t before = rig.machine.store.available();
  rig.machine.header.captureDateTime();
  // "Mar", "07", "1980", "14:05:09": 6 + 4 + 6 + 10 bytes.
  EXPECT_EQ(before - rig.machine.store.available(), 26u);
  rig.machine.state.pageNumber = 1;
  rig.machine.header.printPageHeader();
  rig.machine.header.breakPage();
  EXPECT_EQ(before - rig.machine.store.available(), 26u);
}

struct NameCase {
  std::size_t length;
  std::size_t nameLine;  // printed line (0-based) holding the name's last byte
  std::size_t nameEnd;   // its column there
  std::size_t pageLine;  // line on which "PAGE " stands at column 70
  std::size_t lines;     // printed lines of the header, its empty line included
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << "a name of " << c.length << " bytes"; }

class HeaderByNameLength : public ::testing::TestWithParam<NameCase> {};

TEST_P(HeaderByNameLength, PlacesTheNameAndThePageNumber) {
  const NameCase c = GetParam();
  // A name of the wanted length, with lower-case letters, printed as entered.
  std::string name;
  for (std::size_t i = 0; i < c.length; ++i)
    name += static_cast<char>((i % 2 ? 'a' : 'A') + i % 26);
  ListingRig rig;
  rig.machine.header.captureDateTime();
  rig.machine.state.fileName = name;
  rig.machine.state.pageNumber = 1;
  rig.machine.header.printPageHeader();

  const std::vector<std::string> lines = linesOf(rig.printed());
  ASSERT_EQ(lines.size(), c.lines + 1) << rig.printed();
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[c.lines - 1], "");  // the empty line
  const std::string& nameLine = lines[c.nameLine];
  ASSERT_GE(nameLine.size(), c.nameEnd);
  EXPECT_EQ(nameLine[c.nameEnd - 1], name.back());
  const std::string pageText = "PAGE  1 ";
  EXPECT_EQ(lines[c.pageLine].find(pageText), 69u) << lines[c.pageLine];
  EXPECT_EQ(lines[c.pageLine].size(), 77u);
  // Every byte of the name is printed, in order, across the lines.
  std::string joined;
  for (const std::string& l : lines) joined += l;
  EXPECT_NE(joined.find(name), std::string::npos);
  EXPECT_EQ(joined.substr(0, 30), kHeaderStart);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, HeaderByNameLength,
    ::testing::Values(NameCase{1, 0, 31, 0, 2},    //
                      NameCase{8, 0, 38, 0, 2},    //
                      NameCase{39, 0, 69, 0, 2},   // "PAGE " right after the name
                      NameCase{40, 0, 70, 1, 3},   // the page number moves down
                      NameCase{49, 0, 79, 1, 3},   //
                      NameCase{50, 0, 80, 1, 3},   // the wrap after column 80 ends the line
                      NameCase{51, 1, 51, 1, 3},   // the fit test moves the name
                      NameCase{69, 1, 69, 1, 3},   //
                      NameCase{70, 1, 70, 2, 4},   //
                      NameCase{80, 1, 80, 2, 4}),  // the wrap again
    [](const auto& test) { return "Length" + std::to_string(test.param.length); });

TEST(PageHeader, ANameOfThirtyNineBytesLeavesNoBlankBeforePage) {
  ListingRig rig;
  rig.machine.header.captureDateTime();
  rig.machine.state.fileName = std::string(39, 'N');
  rig.machine.state.pageNumber = 1;
  rig.machine.header.printPageHeader();
  EXPECT_EQ(rig.printed(), std::string(kHeaderStart) + std::string(39, 'N') + "PAGE  1 \r\n\r\n");
}

struct PageCase {
  long page;
  std::string numberItem;  // what follows "PAGE " at column 75
  int lineEnds;            // CR LF after it: 2, or 3 once the number fills column 80
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << "page " << c.page; }

class HeaderByPageNumber : public ::testing::TestWithParam<PageCase> {};

TEST_P(HeaderByPageNumber, EndsTheFirstLineWhereTheNumberEnds) {
  const PageCase& c = GetParam();
  ListingRig rig;
  rig.machine.header.captureDateTime();
  rig.machine.state.fileName = "PROG.BAS";
  rig.machine.state.pageNumber = c.page;
  rig.machine.header.printPageHeader();
  std::string expected = std::string(kHeaderStart) + "PROG.BAS" + std::string(31, ' ') + "PAGE ";
  expected += c.numberItem;
  for (int i = 0; i < c.lineEnds; ++i) expected += "\r\n";
  EXPECT_EQ(rig.printed(), expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, HeaderByPageNumber,
                         ::testing::Values(PageCase{1, " 1 ", 2}, PageCase{9, " 9 ", 2},
                                           PageCase{10, " 10 ", 2}, PageCase{99, " 99 ", 2},
                                           PageCase{100, " 100 ", 2}, PageCase{999, " 999 ", 2},
                                           PageCase{1000, " 1000 ", 3},
                                           PageCase{9999, " 9999 ", 3}),
                         [](const auto& test) { return "Page" + std::to_string(test.param.page); });

struct TimeCase {
  int hour, minute, second, hundredths;
  const char* text;
};

TEST(ClockTexts, TheTimeIsRoundedToTheNearestSecond) {
  for (const TimeCase& c : {
           TimeCase{14, 5, 9, 0, "14:05:09"}, TimeCase{14, 5, 9, 49, "14:05:09"},
           TimeCase{14, 5, 9, 50, "14:05:10"}, TimeCase{0, 0, 0, 0, "00:00:00"},
           TimeCase{0, 0, 0, 99, "00:00:01"}, TimeCase{12, 30, 59, 50, "12:31:00"},
           TimeCase{10, 59, 59, 60, "11:00:00"}, TimeCase{23, 59, 59, 49, "23:59:59"},
           TimeCase{23, 59, 59, 50, "24:00:00"},  // the hour is not brought back to 0
       }) {
    const ClockReading reading{1980, 1, 1, c.hour, c.minute, c.second, c.hundredths};
    EXPECT_EQ(currentTimeText(reading), c.text)
        << c.hour << ":" << c.minute << ":" << c.second << "." << c.hundredths;
  }
}

struct DateCase {
  int year, month, day;
  const char* text;
};

TEST(ClockTexts, TheDateIsMonthDayAndFourDigitYear) {
  for (const DateCase& c : {
           DateCase{1980, 3, 7, "03-07-1980"},
           DateCase{1999, 12, 31, "12-31-1999"},
           DateCase{2000, 1, 1, "01-01-2000"},
           DateCase{2009, 10, 9, "10-09-2009"},
           DateCase{2099, 12, 31, "12-31-2099"},
       }) {
    EXPECT_EQ(currentDateText(ClockReading{c.year, c.month, c.day, 0, 0, 0, 0}), c.text);
  }
}

TEST(PageHeader, CapturesTheMonthNameDayYearAndTime) {
  const char* const names[] = {"Jan", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan"};
  for (int month = 0; month <= 13; ++month) {  // 0 and 13 lie outside 1-12
    ListingRig rig;
    rig.host.clock.reading = ClockReading{2024, month, 5, 9, 8, 7, 50};
    rig.machine.header.captureDateTime();
    const ListingState& s = rig.machine.state;
    EXPECT_EQ(s.monthNumber, month);
    EXPECT_EQ(s.monthName, names[month]) << month;
    EXPECT_EQ(s.dayText, "05");
    EXPECT_EQ(s.yearText, "2024");
    EXPECT_EQ(s.timeText, "09:08:08");
  }
}

TEST(PageHeader, WithoutAPrinterNothingIsSent) {
  ListingRig rig;
  rig.host.lpt1.isPresent = false;
  rig.machine.printer.startUp();
  rig.machine.header.captureDateTime();
  rig.machine.state.fileName = "PROG.BAS";
  rig.machine.state.pageNumber = 1;
  EXPECT_EQ(codeRaisedBy([&] { rig.machine.header.printPageHeader(); }), codes::kDeviceUnavailable);
  EXPECT_EQ(rig.printed(), "");
}

TEST(PageHeader, ARefusedByteLeavesTheHeaderPartlyPrinted) {
  ListingRig rig;
  rig.machine.header.captureDateTime();
  rig.machine.state.fileName = "PROG.BAS";
  rig.machine.state.pageNumber = 4;
  rig.machine.state.lineCount = 57;
  rig.host.lpt1.failAt = 50;
  rig.host.lpt1.failFault = PrinterFault::kTimeout;
  EXPECT_EQ(codeRaisedBy([&] { rig.machine.header.breakPage(); }), codes::kDeviceTimeout);
  EXPECT_EQ(rig.printed(), "\f\r\n" + headerBytes(5).substr(0, 47));
  EXPECT_EQ(rig.machine.state.pageNumber, 5);
  EXPECT_EQ(rig.machine.state.lineCount, 57);
}

}  // namespace
}  // namespace pagitor::testing
