// The statement listing loop on the real print channel, printer device, file
// layer and string store: what the printer receives for a listed file.

#include "listing/listing_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "listing/listing_rig.h"

namespace pagitor::testing {
namespace {

constexpr char kEnd[] = "\f\r\n";  // the closing form feed and its line end

// Lists |file| as PROG.BAS; the printer's bytes after the header of page 1.
struct Listed {
  int code;
  std::string body;
  long pageNumber;
  int lineCount;
};

// |file| listed with a printer port that gathers |printerGathers| bytes.
Listed listGathering(const std::string& file, std::size_t printerGathers) {
  ListingRig rig(StringStore::kCapacity, printerGathers);
  rig.start(file);
  const int code = rig.listStatements();
  const std::string& all = rig.printed();
  const std::string header = headerBytes(1);
  EXPECT_EQ(all.substr(0, header.size()), header);
  return Listed{code, all.substr(header.size()), rig.machine.state.pageNumber,
                rig.machine.state.lineCount};
}

// Port buffers that make the statements print byte by byte (none), in one
// copy with the buffer running out every line or two, and in one copy.
constexpr std::size_t kPrinterGathers[] = {0, 170, 4096};

Listed list(const std::string& file) {
  const Listed first = listGathering(file, kPrinterGathers[0]);
  for (const std::size_t gathers : std::span(kPrinterGathers).subspan(1)) {
    const Listed other = listGathering(file, gathers);
    EXPECT_EQ(other.code, first.code) << gathers;
    EXPECT_EQ(other.body, first.body) << gathers;
    EXPECT_EQ(other.pageNumber, first.pageNumber) << gathers;
    EXPECT_EQ(other.lineCount, first.lineCount) << gathers;
  }
  return first;
}

TEST(ListingLoop, FiveProgramLines) {
  const Listed out = list(
      "1 CLS:KEY OFF\r\n"
      "10 REM LIST DEMO\r\n"
      "20 PRINT \"A:B\":PRINT \"C\"\r\n"
      "30 X=1: Y=2\r\n"
      "40 END\r\n"
      "\x1a");
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.body,
            "1 CLS:"                 // statement 1, column 7 afterwards
            "KEY OFF"                // statement 2: tabTo 7 sends nothing
            "\r\n10 REM LIST DEMO"   // 3
            "\r\n20 PRINT \"A:B\":"  // 4
            "\r\n      PRINT \"C\""  // 5
            "\r\n30 X=1:"            // 6, column 8 afterwards
            "\r\n       Y=2"         // 7: its own blank stands at column 7
            "\r\n40 END"             // 8
            "\f\r\n");               // the end
  EXPECT_EQ(out.lineCount, 8);
  EXPECT_EQ(out.pageNumber, 1);
}

struct LayoutCase {
  const char* label;
  std::string file;
  std::string body;  // after the header, the closing form feed included
  int lineCount;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.label; }

class ListingLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ListingLayout, PrintsTheStatements) {
  const LayoutCase& c = GetParam();
  const Listed out = list(c.file);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.body, c.body);
  EXPECT_EQ(out.lineCount, c.lineCount);
}

const std::string k30 = "10 " + std::string(26, 'X') + ":";  // 30 bytes, column 31 afterwards

INSTANTIATE_TEST_SUITE_P(
    Statements, ListingLayout,
    ::testing::Values(
        LayoutCase{"ColonInQuotesDoesNotSplit", "10 PRINT \"A:B\"\r\n\x1a",
                   std::string("10 PRINT \"A:B\"") + kEnd, 1},
        LayoutCase{"LineFeedInsideQuotesClearsTheFlag", "10 PRINT \"A\r\n20 X:Y\r\n\x1a",
                   std::string("10 PRINT \"A\r\n20 X: Y") + kEnd, 3},
        LayoutCase{"ColonAfterASingleQuoteSplits", "10 ' X:Y\r\n\x1a",
                   std::string("10 ' X:\r\n      Y") + kEnd, 2},
        LayoutCase{"SixBytesThenColumnSeven", "10 AB:C\r\n\x1a", std::string("10 AB:C") + kEnd, 2},
        LayoutCase{"FiveBytesThenColumnSeven", "10 A:C\r\n\x1a", std::string("10 A: C") + kEnd, 2},
        LayoutCase{"EmptyStatementAfterAColon", "10 A:\r\n\x1a", std::string("10 A: ") + kEnd, 2},
        LayoutCase{"EmptyStatementThenColumnSeven", "10 ABCD:\r\n X\r\n\x1a",
                   "10 ABCD:\r\n" + std::string(6, ' ') + " X" + kEnd, 3},
        LayoutCase{"BlankLineGivesSixBlanks", "10 ABCD\r\n\r\n20 B\r\n\x1a",
                   std::string("10 ABCD\r\n      \r\n20 B") + kEnd, 3},
        LayoutCase{"ContinuationWithADigitAtColumnOne", "10 REM X:5 B\r\n\x1a",
                   std::string("10 REM X:\r\n5 B") + kEnd, 2},
        LayoutCase{"LeadingBlankAtColumnSeven", " 10 A\r\n\x1a",
                   std::string(6, ' ') + " 10 A" + kEnd, 1},
        LayoutCase{"LineNumberZeroAtColumnSeven", "0 A\r\n\x1a", std::string(6, ' ') + "0 A" + kEnd,
                   1},
        LayoutCase{"ReturnWithoutLineFeedIsPrinted", "10 A\rB\r\n\x1a",
                   std::string("10 A\r\nB") + kEnd, 1},
        LayoutCase{"TabAndHighBytesUnchanged", "10 A\tB\xe9\xff\r\n\x1a",
                   std::string("10 A\tB\xe9\xff") + kEnd, 1},
        // The line printer's own examples of long statements.
        LayoutCase{
            "HundredBytesAtColumnSevenAfterColumn31", k30 + std::string(100, 'Y') + "\r\n\x1a",
            k30 + "\r\n      \r\n" + std::string(80, 'Y') + "\r\n" + std::string(20, 'Y') + kEnd,
            3},
        LayoutCase{"HundredBytesAtColumnOne", "1" + std::string(99, 'Y') + "\r\n\x1a",
                   "1" + std::string(79, 'Y') + "\r\n" + std::string(20, 'Y') + kEnd, 2},
        LayoutCase{"SeventyFourBytesEndAtColumn80", "10 A:" + std::string(73, 'Y') + ":Z\r\n\x1a",
                   "10 A: " + std::string(73, 'Y') + ":\r\n      Z" + kEnd, 3},
        LayoutCase{"SeventyFiveBytesMoveDown", "10 A:" + std::string(75, 'Y') + "\r\n\x1a",
                   "10 A: \r\n" + std::string(75, 'Y') + kEnd, 2},
        LayoutCase{"EightyBytesAtColumnOneThenColumnOne",
                   "1" + std::string(79, 'Y') + "\r\n2\r\n\x1a",
                   "1" + std::string(79, 'Y') + "\r\n2" + kEnd, 3},
        // Lines ended by a line feed alone lose nothing.
        LayoutCase{"LineFeedLines", "10 A\n20 B\n\x1a", std::string("10 A\r\n20 B") + kEnd, 2},
        LayoutCase{"EmptyLineFeedLine", "10 ABCD\n\n20 B\n\x1a",
                   std::string("10 ABCD\r\n      \r\n20 B") + kEnd, 3},
        LayoutCase{"LineFeedLineEndingWithAColon", "10 A:\n20 B\n\x1a",
                   std::string("10 A: \r\n20 B") + kEnd, 3},
        LayoutCase{"LineFeedFirst", "\n10 A\n\x1a", std::string("      \r\n10 A") + kEnd, 2},
        LayoutCase{"ReturnNotBeforeTheLineFeedStays", "10 A\r\r\n20 B\n\x1a",
                   std::string("10 A\r\n20 B") + kEnd, 2},
        // The data ends inside a statement.
        LayoutCase{"EmptyFile", "", kEnd, 0}, LayoutCase{"OnlyTheEndByte", "\x1a", kEnd, 0},
        LayoutCase{"OnlyPadding", std::string(5, '\0'), kEnd, 0},
        LayoutCase{"NoEndByteAfterTheLastLine", "10 A\r\n20 B\r\n",
                   std::string("10 A\r\n20 B") + kEnd, 2},
        LayoutCase{"LastLineWithoutLineEnd", "10 A\r\n20 B", std::string("10 A\r\n20 B") + kEnd, 2},
        LayoutCase{"LastLineWithoutLineEndBeforeTheEndByte", "10 A\r\n20 B\x1a",
                   std::string("10 A\r\n20 B") + kEnd, 2},
        LayoutCase{"EndByteInsideALine", "10 A\x1a:B\r\n", std::string("10 A") + kEnd, 1},
        LayoutCase{"EndByteAfterAColon", "10 A:\x1a", std::string("10 A:") + kEnd, 1},
        LayoutCase{"ZerosInsideAreKept", std::string("10 A\0B\0\0\x1a", 9),
                   std::string("10 A\0B", 6) + kEnd, 1},
        LayoutCase{"ZerosAfterAColon", std::string("10 A:\0\0", 7), std::string("10 A:") + kEnd, 1},
        LayoutCase{"ReturnBeforeTheEnd", "10 A\r", std::string("10 A\r\n") + kEnd, 1},
        LayoutCase{"WholeRecordWithoutLineEnd", "1" + std::string(127, 'Y'),
                   "1" + std::string(79, 'Y') + "\r\n" + std::string(48, 'Y') + kEnd, 2}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(ListingLoop, StatementsEndedByCarriageReturnAndLineFeedAreUnchanged) {
  // The same file with CR LF and with LF alone prints the same bytes.
  const std::string lines[] = {"10 PRINT \"A:B\":X=1", "", "20 FOR I=1 TO 9:NEXT:", "30 END"};
  std::string dos, unix;
  for (const std::string& l : lines) {
    dos += l + "\r\n";
    unix += l + "\n";
  }
  const Listed a = list(dos + "\x1a");
  const Listed b = list(unix);
  EXPECT_EQ(a.body, b.body);
  EXPECT_EQ(a.lineCount, b.lineCount);
  EXPECT_EQ(a.lineCount, 7);
}

TEST(ListingLoop, LongStatementsCountExtraLines) {
  struct Case {
    std::size_t charCount;
    int lines;
  };
  for (const Case c : {Case{80, 1}, Case{81, 2}, Case{160, 2}, Case{161, 3}, Case{240, 3},
                       Case{241, 4}, Case{1000, 4}}) {
    // charCount takes in the carriage return and line feed.
    const Listed out = list("1" + std::string(c.charCount - 3, 'Y') + "\r\n\x1a");
    EXPECT_EQ(out.lineCount, c.lines) << c.charCount;
    // ... and a statement ended by a colon, the colon.
    const Listed colon = list("1" + std::string(c.charCount - 2, 'Y') + ":\r\n\x1a");
    EXPECT_EQ(colon.lineCount, c.lines + 1) << c.charCount;  // and the empty statement
  }
}

// |count| program lines "10 A", "20 A", ... with CR LF, then the end byte.
std::string shortLines(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) file += std::to_string(10 * i) + " A\r\n";
  return file;
}

// What the printer receives for shortLines(count) after page 1's header.
std::string shortLinesPrinted(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    if ((i - 1) % 57 != 0) out += "\r\n";
    out += std::to_string(10 * i) + " A";
    if (i % 57 == 0 && i < count) out += "\f\r\n" + headerBytes(i / 57 + 1);
  }
  return out + kEnd;
}

TEST(ListingLoop, FiftySevenStatementsFillAPage) {
  for (int count : {56, 57, 58, 114, 115}) {
    const Listed out = list(shortLines(count) + "\x1a");
    EXPECT_EQ(out.body, shortLinesPrinted(count)) << count;
    EXPECT_EQ(out.pageNumber, (count - 1) / 57 + 1) << count;
  }
}

TEST(ListingLoop, TheLastStatementFillingThePageGivesOneFormFeed) {
  // With an end byte, and without one (the last record's padding follows).
  for (const char* end : {"\x1a", ""}) {
    const Listed out = list(shortLines(57) + end);
    EXPECT_EQ(out.body.find('\f'), out.body.size() - 3) << (*end ? "end byte" : "padding");
    EXPECT_EQ(out.body.find("PAGE"), std::string::npos) << (*end ? "end byte" : "padding");
    EXPECT_EQ(out.lineCount, 57);
  }
}

TEST(ListingLoop, AFullPageIsBrokenBeforeTheNextStatementIsRead) {
  // The statement after a full page fails as it is read: the page is
  // ejected and the next one's header printed already.
  const std::string full = shortLines(57);  // 57 statements end in record 3
  struct Case {
    const char* label;
    std::string next;                            // the statement after the full page
    std::optional<std::uint32_t> failingRecord;  // its second record cannot be read
    int code;
  };
  for (const Case& c :
       {Case{"OutgrowsTheStore", "1" + std::string(40'000, 'Y') + "\r\n\x1a", std::nullopt,
             codes::kOutOfStringSpace},
        Case{"DiskFailure", "1" + std::string(300, 'Y') + "\r\n\x1a", 4, codes::kDiskMediaError}}) {
    for (const std::size_t gathers : kPrinterGathers) {
      ListingRig rig(StringStore::kCapacity, gathers);
      rig.host.files.files["PROG.BAS"].failingRecord = c.failingRecord;
      rig.start(full + c.next);
      EXPECT_EQ(rig.listStatements(), c.code) << c.label << ", " << gathers;
      // shortLinesPrinted ends with the form feed that ejects page 1.
      EXPECT_EQ(rig.printed(), headerBytes(1) + shortLinesPrinted(57) + headerBytes(2))
          << c.label << ", " << gathers;
    }
  }
}

TEST(ListingLoop, ExtraLinesCarryTheCountPastThePage) {
  struct Case {
    int before;           // one-line statements first
    std::size_t longOne;  // then one statement of this charCount, then "99 END"
    long pages;
    int lineCount;  // at the end
  };
  for (const Case c : {Case{53, 241, 2, 1}, Case{54, 241, 2, 1}, Case{56, 241, 2, 1},
                       Case{55, 81, 2, 1}, Case{55, 80, 1, 57}}) {
    const Listed out =
        list(shortLines(c.before) + "1" + std::string(c.longOne - 3, 'Y') + "\r\n99 END\r\n\x1a");
    EXPECT_EQ(out.pageNumber, c.pages) << c.before << "+" << c.longOne;
    EXPECT_EQ(out.lineCount, c.lineCount) << c.before << "+" << c.longOne;
    // A break comes right after the long statement: "99 END" opens page 2.
    if (c.pages == 2) {
      const std::string tail = "\f\r\n" + headerBytes(2) + "99 END" + kEnd;
      EXPECT_EQ(out.body.rfind(tail), out.body.size() - tail.size());
    }
  }
}

TEST(ListingLoop, EveryTextGivesItsRoomBack) {
  // What stays taken after a listing (the date and time, the name and
  // lastChar's byte; the file's block went with closeAll) is the same for a
  // long file of every kind of statement as for an empty one.
  ListingRig empty;
  empty.start("");
  ASSERT_EQ(empty.listStatements(), 0);
  ListingRig rig;
  rig.start(shortLines(200) + "10 A:B:C:\"D:\"\r\n\n\x1a");
  ASSERT_EQ(rig.listStatements(), 0);
  EXPECT_EQ(rig.machine.store.available(), empty.machine.store.available());
  EXPECT_FALSE(rig.machine.files.isOpen(1));
}

// The longest statement the store lets the loop build one byte at a time,
// from the room free when the listing starts: the copy one byte longer is
// made while the old text still takes its room, beside lastChar's text.
std::size_t longestStatement(std::size_t available) {
  const std::size_t room = available - StringStore::cost(1);  // lastChar
  std::size_t n = 0;
  while (StringStore::cost(n) + StringStore::cost(n + 1) <= room) ++n;
  return n;
}

TEST(ListingLoop, TheStoreForeseesTheByteWithoutRoom) {
  // The loop asks the store once how long a statement may grow; the answer
  // is where lengthening one byte at a time raises kOutOfStringSpace.
  for (std::size_t room = 0; room <= 40; ++room) {
    for (const std::size_t start : {0u, 1u, 2u, 3u, 6u}) {
      StringStore store;
      store.reset(256);
      store.allocateBlock(256 - room);
      if (StringStore::cost(start) > store.available()) continue;
      store.allocate(start);
      const std::size_t foreseen = store.longestByOneByte(start);
      std::size_t length = start;
      try {
        for (;; ++length) store.lengthen(length, length + 1);
      } catch (const Error& e) {
        EXPECT_EQ(e.code(), codes::kOutOfStringSpace);
      }
      EXPECT_EQ(foreseen, length) << "room " << room << ", from " << start;
    }
  }
}

TEST(ListingLoop, AStatementThatOutgrowsTheStoreIsOutOfStringSpace) {
  ListingRig probe;
  probe.start("");
  const std::size_t limit = longestStatement(probe.machine.store.available());
  // About 30,600 bytes in a full store, well above 30,000.
  EXPECT_GT(limit, 30500u);
  EXPECT_LT(limit, 30700u);
  struct Case {
    std::size_t length;  // bytes read for the statement, its CR LF included
    int code;
  };
  for (const Case c : {Case{30000, 0}, Case{limit, 0}, Case{limit + 1, codes::kOutOfStringSpace},
                       Case{limit + 1000, codes::kOutOfStringSpace}}) {
    ListingRig rig;
    rig.start("1" + std::string(c.length - 3, 'Y') + "\r\n\x1a");
    EXPECT_EQ(rig.listStatements(), c.code) << c.length;
    const std::string& printed = rig.printed();
    EXPECT_EQ(printed.back() == '\n' && printed.find('\f') != std::string::npos, c.code == 0);
  }
}

TEST(ListingLoop, TheLimitFollowsTheStore) {
  // A small store: the exact boundary, and the same failure at the end of
  // the data (where the statement would be printed).
  for (const std::size_t capacity : {1000u, 1001u, 2000u}) {
    ListingRig probe(capacity);
    probe.start("");
    const std::size_t limit = longestStatement(probe.machine.store.available());
    for (const bool ended : {false, true}) {
      for (const std::size_t length : {limit, limit + 1}) {
        ListingRig rig(capacity);
        const std::string body = "1" + std::string(length - (ended ? 1 : 3), 'Y');
        rig.start(ended ? body + "\x1a" : body + "\r\n\x1a");
        EXPECT_EQ(rig.listStatements(), length > limit ? codes::kOutOfStringSpace : 0)
            << capacity << " " << length << " " << ended;
      }
    }
  }
}

TEST(ListingLoop, ANearlyFullStoreLimitsStatementsPrintedInOneCopy) {
  // Stores where the longest statement is shorter than a printed line:
  // one byte more raises kOutOfStringSpace whether the printer gathers bytes or not.
  int stores = 0;
  for (std::size_t capacity = StringStore::kMinimum; capacity < 600; ++capacity) {
    ListingRig probe(capacity);
    probe.start("");
    const std::size_t limit = longestStatement(probe.machine.store.available());
    if (limit < 4 || limit > 80) continue;
    ++stores;
    for (const std::size_t length : {limit - 1, limit, limit + 1}) {
      for (const bool colon : {false, true}) {
        // "10 A" lines before, then one of |length| bytes read.
        const std::string last = colon ? "1" + std::string(length - 2, 'Y') + ":"
                                       : "1" + std::string(length - 3, 'Y') + "\r\n";
        std::string printed;
        for (const std::size_t gathers : kPrinterGathers) {
          ListingRig rig(capacity, gathers);
          rig.start(shortLines(3) + last + "\x1a");
          EXPECT_EQ(rig.listStatements(), length > limit ? codes::kOutOfStringSpace : 0)
              << capacity << " " << length << " " << gathers;
          rig.machine.printer.endJobQuietly();  // what was gathered is written
          if (gathers == 0) printed = rig.printed();
          EXPECT_EQ(rig.printed(), printed) << capacity << " " << length << " " << gathers;
        }
      }
    }
  }
  EXPECT_GT(stores, 0);
}

struct FailureCase {
  const char* label;
  std::size_t failAt;  // index, after page 1's header, of the refused byte
  PrinterFault fault;
  int code;
  bool fileOpen;  // still open: the failure came before the end of the listing
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class PrinterFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PrinterFailure, StopsWhereTheByteWasRefused) {
  const FailureCase& c = GetParam();
  ListingRig rig;
  const std::string header = headerBytes(1);
  rig.host.lpt1.failAt = header.size() + c.failAt;
  rig.host.lpt1.failFault = c.fault;
  rig.start("10 PRINT \"HI\":END\r\n20 END\r\n\x1a");
  EXPECT_EQ(rig.listStatements(), c.code);
  // 0-13 the first statement, 14-15 CR LF, 16-21 blanks, 22-24 END,
  // 25-26 CR LF, 27-32 the last statement, 33 FF, 34-35 CR LF.
  const std::string full = header + "10 PRINT \"HI\":\r\n      END\r\n20 END\f\r\n";
  EXPECT_EQ(rig.printed(), full.substr(0, header.size() + c.failAt));
  EXPECT_EQ(rig.machine.files.isOpen(1), c.fileOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PrinterFailure,
    ::testing::Values(
        FailureCase{"InsideAStatement", 5, PrinterFault::kIoError, codes::kDeviceFault, true},
        FailureCase{"OnTheCarriageReturnOfALineEnd", 14, PrinterFault::kTimeout,
                    codes::kDeviceTimeout, true},
        FailureCase{"OnTheLineFeedOfALineEnd", 15, PrinterFault::kOutOfPaper, codes::kOutOfPaper,
                    true},
        FailureCase{"OnTheIndentation", 18, PrinterFault::kIoError, codes::kDeviceFault, true},
        FailureCase{"OnTheFormFeed", 33, PrinterFault::kTimeout, codes::kDeviceTimeout, false},
        FailureCase{"OnTheLastLineFeed", 35, PrinterFault::kIoError, codes::kDeviceFault, false}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(ListingLoop, ADiskFailureEndsTheListing) {
  ListingRig rig;
  std::string file = shortLines(40) + "\x1a";  // more than one record
  rig.host.files.files["PROG.BAS"].failingRecord = 1;
  rig.host.files.files["PROG.BAS"].failure = DiskFailure::kNotReady;
  rig.start(file);
  EXPECT_EQ(rig.listStatements(), codes::kDiskNotReady);
  EXPECT_EQ(rig.printed().find('\f'), std::string::npos);
}

TEST(ListingLoop, RunsOfHeldRecordsListAsRecordsReadOneByOne) {
  // Statements of every length across the records' bounds, quotes and
  // colons on both sides of them.
  std::string lines;
  for (int i = 0; i < 60; ++i) {
    lines += std::to_string(10 * i + 10) + " PRINT \"A:" + std::string(i * 37 % 150, 'B') + "\":C" +
             (i % 3 == 0 ? "\n" : "\r\n");
  }
  struct Variant {
    std::string file;
    std::optional<std::uint32_t> failingRecord;
  };
  const Variant variants[] = {
      {lines + "\x1a", {}}, {lines, {}}, {lines + "\x1a" + lines, {}}, {lines + "\x1a", 7}};
  for (const Variant& v : variants) {
    std::string expected;
    int expectedCode = 0;
    for (std::size_t held : {0, 1, 3, 1000}) {
      ListingRig rig;
      rig.host.files.recordsHeld = held;
      rig.host.files.files["PROG.BAS"].failingRecord = v.failingRecord;
      rig.start(v.file);
      const int code = rig.listStatements();
      if (held == 0) {
        expected = rig.printed();
        expectedCode = code;
        continue;
      }
      EXPECT_EQ(code, expectedCode) << held;
      EXPECT_EQ(rig.printed(), expected) << held;
    }
    EXPECT_EQ(expectedCode, v.failingRecord ? codes::kDiskMediaError : 0);
  }
}

}  // namespace
}  // namespace pagitor::testing
