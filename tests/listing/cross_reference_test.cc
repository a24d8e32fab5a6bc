// The cross-reference of lines and variables: what it finds in crafted
// programs and in real ones, and the appendix the listing prints.

#include "listing/cross_reference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "listing/listing_rig.h"
#include "support/corpus.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

using namespace std::literals;

// The appendix's rows of |program|, fed as the listing reads it, in
// pieces of |piece| bytes.
std::vector<std::string> rowsOf(std::string_view program, std::size_t piece = 4096) {
  ListingRig rig;
  CrossReference x(rig.machine.printerChannel, rig.machine.header, rig.machine.state);
  for (std::size_t at = 0; at < program.size(); at += piece) x.take(program.substr(at, piece));
  std::vector<std::string> rows;
  x.rows([&](std::string_view row) { rows.emplace_back(row); });
  return rows;
}

// The entries of one section of |rows| as "KEY: n n n", each entry's
// continuation rows joined to it; the section's closing counts as they
// stand. |keyWidth| is the columns of an entry's key and mark.
struct Sections {
  std::vector<std::string> references, computed, variables, counts;
};

std::string joined(const std::vector<std::string>& entries) {
  std::string all;
  for (const std::string& entry : entries) all += (all.empty() ? "" : "; ") + entry;
  return all;
}

std::string squeezed(std::string_view text) {
  std::istringstream words{std::string(text)};
  std::string all;
  for (std::string word; words >> word;) all += (all.empty() ? "" : " ") + word;
  return all;
}

Sections sectionsOf(const std::vector<std::string>& rows) {
  Sections s;
  std::vector<std::string>* into = nullptr;
  std::size_t keyWidth = 0;
  for (const std::string& row : rows) {
    if (row.starts_with("LINE REFERENCES")) {
      into = &s.references, keyWidth = 6;
    } else if (row.starts_with("COMPUTED JUMPS")) {
      into = &s.computed, keyWidth = 0;
    } else if (row.starts_with("VARIABLES")) {
      into = &s.variables, keyWidth = 11;
    } else if (row.empty()) {
    } else if (row.find_first_not_of("0123456789") != std::string::npos &&
               isdigit(static_cast<unsigned char>(row[0]))) {
      s.counts.push_back(row);  // "12 LINES: ..." and the like
    } else if (into == &s.computed) {
      const std::size_t gap = row.find("  ", row.find_first_not_of(' '));
      into->push_back(squeezed(row.substr(0, gap)) + ": " + row.substr(gap + 2));
    } else if (row.size() > keyWidth && row.find_first_not_of(' ') >= keyWidth) {
      into->back() += " " + squeezed(row);  // a continuation row
    } else {
      const std::string key = squeezed(row.substr(0, std::min(keyWidth, row.size())));
      const std::string rest = row.size() > keyWidth ? squeezed(row.substr(keyWidth)) : "";
      into->push_back(key + ":" + (rest.empty() ? "" : " " + rest));
    }
  }
  // A variable's mark stands apart from its name: "C# *:" reads "C#*:".
  for (std::string& entry : s.variables) {
    if (const std::size_t mark = entry.find(" *:"); mark != std::string::npos) entry.erase(mark, 1);
  }
  return s;
}

TEST(CrossReference, FindsWhatCraftedProgramsReferToAndUse) {
  struct Case {
    const char* what;
    std::string_view program;
    const char* references;
    const char* computed;
    const char* variables;
  };
  const Case cases[] = {
      {"every keyword that takes a line number",
       "10 GOTO 100\r\n20 GOSUB 100\r\n30 IF A THEN 100\r\n40 IF A THEN PRINT ELSE 100\r\n"
       "50 ON A GOTO 100,110\r\n60 ON A GOSUB 110 , 100\r\n70 RESTORE 100\r\n"
       "80 RESUME 100\r\n90 RETURN 100\r\n95 RUN 100\r\n96 LIST 100-110:LLIST 110\r\n"
       "97 DELETE -100:EDIT 110\r\n98 IF ERL<>110 THEN END\r\n99 GOTO 100\r\n"
       "100 END\r\n110 END\r\n",
       "100: 10 20 30 40 50 60 70 80 90 95 96 97 99; 110: 50 60 96 97 98", "", "A: 30 40 50 60"},
      {"a missing target, and the 0 that turns a trap off",
       "10 ON ERROR GOTO 0\r\n20 ON KEY(1) GOSUB 0:ON TIMER(5) GOSUB 40\r\n30 RESUME 0\r\n"
       "40 GOTO 0\r\n50 GOSUB 70:ON 2 GOTO 0\r\n",
       "0*: 40 50; 40: 20; 70*: 50", "", ""},
      {"computed jumps",
       "10 GOTO N\r\n20 GOSUB 100*K+10: PRINT\r\n30 ON X GOTO 10, 20\r\n40 GOTO\r\n"
       "50 GOTO \"A\tB\rC\"\r\n60 GOTO 6\x0F\r\n",
       "10: 30; 20: 30", "10: GOTO N; 20: GOSUB 100*K+10; 40: GOTO; 50: GOTO \"A B C\"; 60: GOTO 6",
       "K*: 20; N*: 10; X*: 30"},
      {"arrays and type marks",
       "10 DIM A(5), A$(5), B%(2,2)\r\n"
       "20 A = A(1) + A!: A$ = A$(2): B% = B%(1,1) + B#: C$=\"X\"\r\n30 N.X=1: NX2#=N.X\r\n",
       "", "",
       "A*: 20; A!*: 20; A$*: 20; A$(: 10 20; A(: 10 20; B#*: 20; B%*: 20; B%(: 10 20; "
       "C$*: 20; N.X: 30; NX2#*: 30"},
      {"keywords in any case; strings, remarks and DATA are no program",
       "10 IF X>3 THEN 100 ELSE 20\r\n20 FOR I=1 TO 10:PRINTI:NEXT I\r\n"
       "30 PRINT \"GOTO 10\":REM GOTO 10\r\n40 DATA GOTO 10,\"A:GOTO 10\":GOTO 100 ' GOTO 20\r\n"
       "50 if x=1 then 100\r\n100 Y=FNF(2)\r\n110 DEF FNF(Z)=Z*2:PRINT X;Y\r\n",
       "20: 10; 100: 10 40 50", "", "FNF: 100 110; I: 20; X: 10 50 110; Y: 100 110; Z: 110"},
      // MANOR.BAS line 2870 holds TOT as a name, twice; STAT.BAS line 1970
      // holds TO glued to HN, which its text reads back as one name.
      {"words read whole, as the interpreter stores them: a keyword at a word's start belongs to "
       "it",
       "2870 TOT=P(1):PRINT \"TOTAL\"TOT:IFLAG=FORCE\r\n2880 FOR B=1 TOHN STEP 2:IFX>3THEN2870\r\n"
       "2890 PRINTY2:PRINTTAB(5);FNTOTAL(1)\r\n",
       "", "",
       "B*: 2880; FNTOTAL*: 2890; FORCE*: 2870; IFLAG*: 2870; IFX*: 2880; P(*: 2870; "
       "THEN2870*: 2880; TOHN*: 2880; TOT: 2870; Y2*: 2890"},
      // TREK89.BAS and TMAIN.BAS hold SEG and ALL, STAT.BAS AS, as letters.
      {"words that a statement reads in place are no variables",
       "10 DEF SEG=0:DEF SEG:POKE S,1:DEF FNA(SEG)=SEG:OPTION BASE 1\r\n"
       "20 OPEN \"F\" FOR OUTPUT AS #1:OPEN \"G\" FOR APPEND AS 2\r\n"
       "30 OPEN \"R\" FOR RANDOM ACCESS READ SHARED AS F LEN=L\r\n"
       "40 NAME A$ AS B$:FIELD #1,20 AS N$:CHAIN \"P\",100,ALL\r\n50 AS=1:SEG=2:ALL=BASE\r\n",
       "", "",
       "A$*: 40; ALL*: 50; AS*: 50; B$*: 40; BASE*: 50; F*: 30; FNA*: 10; L*: 30; N$*: 40; S*: 10; "
       "SEG: 10 50"},
      {"lines without a number, a line with no line feed, the padding of the last record",
       "REM NOT A PROGRAM LINE: GOTO 5\r\n\r\n10 GOTO 20\r\n20 GOTO 10\0\0\0"sv, "10: 20; 20: 10",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string_view program = c.program;
    const Sections s = sectionsOf(rowsOf(program));
    EXPECT_EQ(joined(s.references), c.references);
    EXPECT_EQ(joined(s.computed), c.computed);
    EXPECT_EQ(joined(s.variables), c.variables);
    // The same whatever pieces the listing hands over.
    EXPECT_EQ(rowsOf(program, 1), rowsOf(program));
  }
}

TEST(CrossReference, CountsLinesNotReferredToAndNamesUsedOnce) {
  const Sections s = sectionsOf(rowsOf("10 A=1:GOTO 30\r\n20 B=A\r\n30 GOTO 50\r\n40 END\r\n"));
  EXPECT_EQ(s.counts, (std::vector<std::string>{
                          "4 LINES: 1 REFERRED TO, 3 NOT REFERRED TO",
                          "1 NUMBER REFERRED TO THAT NO LINE HAS (*)",
                          "2 VARIABLES, 1 USED ONCE (*)",
                      }));
}

TEST(CrossReference, LaysRowsOutInFieldsOfFiveWithinEightyColumns) {
  // A line referred to from 30 lines, a long name, a name used once.
  std::string program;
  for (int n = 1; n <= 30; ++n) program += std::to_string(n * 10) + " GOSUB 1000\r\n";
  program += "1000 LONGNAMEOFAVARIABLE$=Q:RETURN\r\n";
  // Names are told apart by their first 40 characters.
  program += "1010 " + std::string(40, 'Z') + "1=" + std::string(40, 'Z') + "2\r\n";
  const std::vector<std::string> rows = rowsOf(program);
  const std::vector<std::string> expected = {
      "LINE REFERENCES   (A LINE, THEN THE LINES THAT REFER TO IT; * NO SUCH LINE)",
      "",
      " 1000     10    20    30    40    50    60    70    80    90   100   110   120",
      "         130   140   150   160   170   180   190   200   210   220   230   240",
      "         250   260   270   280   290   300",
      "",
      "32 LINES: 1 REFERRED TO, 31 NOT REFERRED TO",
      "",
      "VARIABLES   (A NAME, THEN THE LINES THAT USE IT; * USED ONCE)",
      "",
      "LONGNAMEOFAVARIABLE$*",
      "             1000",
      "Q         *  1000",
      std::string(40, 'Z'),
      "             1010",
      "",
      "3 VARIABLES, 2 USED ONCE (*)",
  };
  EXPECT_EQ(rows, expected);
  for (const std::string& row : rows) EXPECT_LE(row.size(), 79U) << row;
}

TEST(CrossReference, OfAProgramListedManyTimesOverIsThatOfTheProgram) {
  // Enough pairs that they are kept once each many times on the way.
  std::string program;
  for (int n = 1; n <= 3000; ++n) {
    const std::string k = std::to_string(n % 50);
    program += std::to_string(n) + " A" + k + "=B" + k + "+C(" + k + "):GOSUB " +
               std::to_string(n * 13 % 3100) + ":D$=E$+F" + k + "$\r\n";
  }
  std::string tenTimes;
  for (int i = 0; i < 10; ++i) tenTimes += program;
  // No name stands once in it, so the rows are the same.
  const std::vector<std::string> once = rowsOf(program);
  ASSERT_NE(once.back().find(", 0 USED ONCE"), std::string::npos) << once.back();
  EXPECT_EQ(rowsOf(tenTimes), once);
}

// --- Real programs, against a count of their own ---

// The pairs "TARGET: LINE" that a plain reading of |program| finds: each
// line's text outside strings, remarks and DATA searched for a keyword
// that takes line numbers and the numbers after it.
std::set<std::string> referencesCountedApart(const std::string& program) {
  static const std::regex kString("\"[^\"]*(\"|$)");
  static const std::regex kRemark("(REM|').*$");
  static const std::regex kData("DATA[^:]*");
  static const std::regex kJump(
      "(GOTO|GOSUB|THEN|ELSE|RESTORE|RETURN|RUN|RESUME)\\s*([0-9]+(\\s*,\\s*[0-9]+)*)");
  static const std::regex kNumber("[0-9]+");
  std::set<std::string> pairs;
  std::istringstream lines(program);
  for (std::string line; std::getline(lines, line);) {
    std::smatch number;
    if (!std::regex_search(line, number, std::regex("^\\s*([0-9]+)"))) continue;
    const std::string from = number[1];
    std::string text = number.suffix();
    text = std::regex_replace(text, kString, "\"\"");
    text = std::regex_replace(text, kRemark, "");
    text = std::regex_replace(text, kData, "");
    for (std::sregex_iterator jump(text.begin(), text.end(), kJump), end; jump != end; ++jump) {
      const std::string targets = (*jump)[2];
      for (std::sregex_iterator t(targets.begin(), targets.end(), kNumber); t != end; ++t) {
        pairs.insert(std::to_string(std::stoul(t->str())) + ": " + from);
      }
    }
  }
  return pairs;
}

// The same pairs as the cross-reference prints them.
std::set<std::string> referencesPrinted(const std::vector<std::string>& rows) {
  std::set<std::string> pairs;
  for (const std::string& entry : sectionsOf(rows).references) {
    std::istringstream words(entry);
    std::string target;
    words >> target;
    target.pop_back();  // the colon
    if (target.back() == '*') target.pop_back();
    for (std::string from; words >> from;) pairs.insert(target + ": " + from);
  }
  return pairs;
}

TEST(CrossReference, FindsTheReferencesOfRealProgramsThatAPlainCountFinds) {
  PAGITOR_SKIP_WITHOUT_CORPUS();
  for (const char* name : {"superstartrek.bas", "amazing.bas", "hammurabi.bas"}) {
    SCOPED_TRACE(name);
    std::ifstream file(corpusFolder() / name, std::ios::binary);
    const std::string program{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(program.empty());
    const std::set<std::string> apart = referencesCountedApart(program);
    EXPECT_GT(apart.size(), 20U);
    EXPECT_EQ(referencesPrinted(rowsOf(program)), apart);
  }
}

// --- The appendix in the listing ---

// What the printer got for |program| listed with the cross-reference, on a
// printer port that gathers |gathers| bytes (0: each statement's bytes
// reach it through the print items; else straight from the file's record).
std::string listedWithCrossReference(const std::string& program, std::size_t gathers) {
  FakeHost host;
  host.lpt1.gathers = gathers;
  Host h = host.host();
  h.crossReference = true;
  Machine machine(h);
  machine.startUp();
  host.files.add("PROG.BAS", program);
  host.keys.type(" PROG.BAS\r");
  machine.program.startListing();
  EXPECT_EQ(codeRaisedBy([&] { machine.listing.listStatements(); }), 0);
  return host.lpt1.received;
}

TEST(CrossReferenceAppendix, FollowsTheListingOnPagesOfItsOwn) {
  // Two pages of listing, then the appendix: 70 lines that each jump on.
  std::string program;
  for (int n = 1; n <= 70; ++n)
    program += std::to_string(n) + " GOTO " + std::to_string(n + 1) + "\r\n";
  program += "\x1a";
  ListingRig plain;
  plain.start(program);
  ASSERT_EQ(plain.listStatements(), 0);
  for (std::size_t gathers : {std::size_t{0}, std::size_t{64 * 1024}}) {
    SCOPED_TRACE(gathers);
    const std::string printed = listedWithCrossReference(program, gathers);
    // The listing as it is without the cross-reference, then the appendix.
    ASSERT_TRUE(printed.starts_with(plain.printed()));
    const std::string appendix = printed.substr(plain.printed().size());
    ASSERT_TRUE(appendix.starts_with(headerBytes(3) + "LINE REFERENCES"));
    EXPECT_NE(appendix.find("\f\r\n" + headerBytes(4)), std::string::npos);
    EXPECT_TRUE(appendix.ends_with("\f\r\n"));
    // Its pages end as the listing's do: the form feed on the last row's
    // line, not on a line of its own below it.
    EXPECT_EQ(appendix.find("\n\f"), std::string::npos);
    EXPECT_TRUE(appendix.ends_with("(*)\f\r\n"));
    // Each page: a header of two lines and at most 57 rows.
    std::size_t page = 0;
    for (std::size_t at = 0, end; (end = appendix.find('\f', at)) != std::string::npos;
         at = end + 3, ++page) {
      const std::string sheet = appendix.substr(at, end - at);
      EXPECT_LE(std::count(sheet.begin(), sheet.end(), '\n'), 2 + 57) << page;
    }
    EXPECT_EQ(page, 2U);
    EXPECT_NE(appendix.find("   71*    70\r\n"), std::string::npos);
  }
}

// The rows of the appendix in |printed|, without the page headers and breaks.
std::vector<std::string> appendixRows(const std::string& printed) {
  std::vector<std::string> rows;
  bool afterHeader = false;
  std::size_t at = printed.find("LINE REFERENCES");
  for (std::size_t end;
       at != std::string::npos && (end = printed.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    std::string row = printed.substr(at, end - at);
    if (row.ends_with('\f')) row.pop_back();  // a page's last row
    const bool header = row.starts_with(kHeaderStart);
    if (!header && !(afterHeader && row.empty())) rows.push_back(row);
    afterHeader = header;
  }
  return rows;
}

TEST(CrossReferenceAppendix, OfAProgramFileIsThatOfItsText) {
  // The file layer hands the listing a program as text, whatever form it
  // was saved in, and the cross-reference reads that text: the appendix
  // printed is the one its lines make.
  const std::string text = "10 IF X THEN 30\r\n20 GOSUB 30:PRINT A$(1)\r\n30 RETURN\r\n\x1a";
  const std::string printed = listedWithCrossReference(text, 0);
  EXPECT_EQ(appendixRows(printed), rowsOf(text.substr(0, text.size() - 1)));
  EXPECT_NE(printed.find("   30     10    20\r\n"), std::string::npos);
  EXPECT_NE(printed.find("A$(       *    20\r\n"), std::string::npos);
  // A long program too, over many pages and records.
  std::string program;
  for (int n = 1; n <= 3000; ++n) {
    program += std::to_string(n) + " IF A" + std::to_string(n % 40) + "(1) THEN " +
               std::to_string(n * 7 % 3001) + " ELSE GOSUB 5:PRINT \"X:Y\":REM GOTO 1\r\n";
  }
  EXPECT_EQ(appendixRows(listedWithCrossReference(program, 64 * 1024)), rowsOf(program));
}

TEST(CrossReferenceAppendix, OfATokenisedProgramIsThatOfTheSameProgramSavedAsText) {
  // TREK89 as the interpreter saved it both ways: tokenised, and as text.
  const std::filesystem::path data = tokenisedPrograms();
  const std::string tokenised = readFile(data / "TREK89.BAS");
  const std::string text = readFile(data / "TREK89.TXT");
  ASSERT_EQ(static_cast<unsigned char>(tokenised.at(0)), 0xFF);
  for (std::size_t gathers : {std::size_t{0}, std::size_t{64 * 1024}}) {
    SCOPED_TRACE(gathers);
    const std::string fromTokens = listedWithCrossReference(tokenised, gathers);
    ASSERT_NE(fromTokens.find("LINE REFERENCES"), std::string::npos);
    EXPECT_EQ(appendixRows(fromTokens), appendixRows(listedWithCrossReference(text, gathers)));
  }
}

}  // namespace
}  // namespace pagitor::testing
