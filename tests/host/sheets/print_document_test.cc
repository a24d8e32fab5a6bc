// The documents made from the line printer's stream for network printers:
// the stream itself, the sheets as PDF, the sheets as PWG raster.

#include "host/sheets/print_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "support/printed_sheets.h"
#include "support/raster_pages.h"
#include "support/temp_folder.h"

namespace pagitor::testing {
namespace {

// cairo and libcups, for the drawn documents and the raster functions.
const CairoLibrary cairo;
const CupsLibrary libcups;

// Two sheets: a line, a form feed, two lines.
constexpr std::string_view kTwoSheets =
    "10 PRINT \"FIRST\"\r\n\f\r\n20 PRINT \"SECOND\"\r\n30 END\r\n";

// A sink that keeps what it takes, up to |room| bytes.
struct Kept {
  std::string bytes;
  std::size_t room = std::string::npos;
  DocumentSink sink() {
    return [this](std::string_view piece) {
      if (bytes.size() + piece.size() > room) return false;
      bytes.append(piece);
      return true;
    };
  }
};

TEST(PrintDocument, TheRawDocumentIsTheStream) {
  Kept kept;
  const auto document = makeRawDocument(kept.sink());
  EXPECT_TRUE(document->write(kTwoSheets.substr(0, 5)));
  EXPECT_TRUE(document->write(kTwoSheets.substr(5)));
  EXPECT_TRUE(document->finish());
  EXPECT_EQ(kept.bytes, kTwoSheets);
}

TEST(PrintDocument, ThePdfDocumentHoldsTheSheets) {
  Kept kept;
  const auto document =
      makePdfDocument(kept.sink(), *paperNamed("a4"), {"PAGITOR listing", 0}, cairo);
  EXPECT_TRUE(document->write(kTwoSheets));
  EXPECT_TRUE(document->finish());
  const TempFolder folder("pagitor-document");
  writeFile(folder / "sheets.pdf", kept.bytes);
  EXPECT_EQ(pdfPages(folder / "sheets.pdf"), sheetsOf(kTwoSheets));
}

TEST(PrintDocument, TheRasterDocumentHasAPageForEachSheetInTheFormAsked) {
  struct Case {
    RasterForm form;
    const char* paper;
    int bitsPerPixel;
    const char* pageSize;
  };
  const std::vector<Case> cases = {
      {{300, 300, "sgray_8"}, "a4", 8, "595x841"},
      {{150, 150, "black_1"}, "letter", 1, "612x792"},
      {{100, 100, "srgb_8"}, "a4", 24, "595x841"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.type);
    Kept kept;
    const auto document =
        makeRasterDocument(kept.sink(), *paperNamed(c.paper), c.form, libcups, cairo);
    EXPECT_TRUE(document->write(kTwoSheets));
    EXPECT_TRUE(document->finish());
    const RasterFacts facts = rasterFacts(kept.bytes);
    EXPECT_TRUE(facts.readable);
    EXPECT_EQ(facts.pages, 2);
    EXPECT_EQ(facts.dotsPerInch, c.form.dotsPerInchX);
    EXPECT_EQ(facts.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(facts.pageSizes, (std::vector<std::string>{c.pageSize, c.pageSize}));
    for (int inked : facts.inkedBytes) EXPECT_GT(inked, 0);
  }
}

// Greenbar paper's bands: green in a form drawn in colour, grey in the others.
TEST(PrintDocument, TheRasterDocumentDrawsGreenbarBandsInColourWhereItsFormAsks) {
  PaperSize paper = *paperNamed("a4");
  paper.stock = PaperStock::kGreenbar;
  struct Case {
    RasterForm form;
    int bitsPerPixel;
    bool green;
  };
  const std::vector<Case> cases = {
      {{100, 100, "srgb_8", "one-sided", "normal", true}, 24, true},
      {{100, 100, "srgb_8"}, 24, false},
      {{100, 100, "sgray_8"}, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.type + (c.form.colour ? " in colour" : ""));
    Kept kept;
    const auto document = makeRasterDocument(kept.sink(), paper, c.form, libcups, cairo);
    EXPECT_TRUE(document->write(kTwoSheets));
    EXPECT_TRUE(document->finish());
    const RasterFacts facts = rasterFacts(kept.bytes);
    EXPECT_TRUE(facts.readable);
    EXPECT_EQ(facts.bitsPerPixel, c.bitsPerPixel);
    ASSERT_EQ(facts.greenPixels.size(), 2u);
    // A4 at 100 dpi: eleven bands 50 dots high, about 800 dots wide.
    for (int green : facts.greenPixels) EXPECT_EQ(green > 11 * 50 * 700, c.green) << green;
  }
}

// On two sides every second page is a back: its header says so and how it
// is turned for the printer (pwg-raster-document-sheet-back), and its
// pixels are turned so; fronts are as on one side.
TEST(PrintDocument, TheBacksOfARasterDocumentOnTwoSidesAreTurnedAsThePrinterTakesThem) {
  struct Case {
    const char* sides;
    const char* sheetBack;
    bool across;  // the back runs right to left
    bool down;    // the back runs bottom to top
  };
  const std::vector<Case> cases = {
      {"two-sided-long-edge", "normal", false, false},
      {"two-sided-long-edge", "flipped", false, true},
      {"two-sided-long-edge", "rotated", true, true},
      {"two-sided-long-edge", "manual-tumble", false, false},
      {"two-sided-short-edge", "normal", false, false},
      {"two-sided-short-edge", "flipped", true, false},
      {"two-sided-short-edge", "rotated", false, false},
      {"two-sided-short-edge", "manual-tumble", true, true},
      {"one-sided", "flipped", false, false},
  };
  const auto pagesOf = [](const RasterForm& form) {
    Kept kept;
    const auto document = makeRasterDocument(kept.sink(), *paperNamed("a4"), form, libcups, cairo);
    EXPECT_TRUE(document->write(kTwoSheets));
    EXPECT_TRUE(document->finish());
    return rasterPages(kept.bytes);
  };
  const std::vector<RasterPage> oneSided = pagesOf({100, 100, "sgray_8"});
  ASSERT_EQ(oneSided.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sides) + " " + c.sheetBack);
    const std::vector<RasterPage> pages = pagesOf({100, 100, "sgray_8", c.sides, c.sheetBack});
    ASSERT_EQ(pages.size(), 2u);
    const bool twoSided = std::string_view(c.sides) != "one-sided";
    for (const RasterPage& page : pages) {
      EXPECT_EQ(page.header.Duplex != 0, twoSided);
      EXPECT_EQ(page.header.Tumble != 0, std::string_view(c.sides) == "two-sided-short-edge");
    }
    EXPECT_EQ(pages[0].rows, oneSided[0].rows);
    std::vector<std::string> back = oneSided[1].rows;
    if (c.down) std::reverse(back.begin(), back.end());
    if (c.across) {
      for (std::string& row : back) std::reverse(row.begin(), row.end());
    }
    EXPECT_TRUE(pages[1].rows == back);
    const auto& turned = pages[1].header.cupsInteger;
    EXPECT_EQ(turned[CUPS_RASTER_PWG_CrossFeedTransform], c.across ? 0xFFFFFFFFu : 1u);
    EXPECT_EQ(turned[CUPS_RASTER_PWG_FeedTransform], c.down ? 0xFFFFFFFFu : 1u);
  }
}

TEST(PrintDocument, ASinkThatRefusesFailsTheDocument) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    Kept kept;
    kept.room = 10;
    std::unique_ptr<PrintDocument> document =
        kind == 0   ? makeRawDocument(kept.sink())
        : kind == 1 ? makePdfDocument(kept.sink(), *paperNamed("a4"), {"PAGITOR listing", 0}, cairo)
                    : makeRasterDocument(kept.sink(), *paperNamed("a4"), {100, 100, "sgray_8"},
                                         libcups, cairo);
    const bool written = document->write(kTwoSheets);
    EXPECT_FALSE(written && document->finish());
  }
}

// --- The PDF of the sheets ---

// The PDF document of |bytes| on |paper|.
std::string pdfOf(std::string_view bytes, const PaperSize& paper = *paperNamed("a4")) {
  Kept kept;
  const auto document =
      makePdfDocument(kept.sink(), paper, {"PAGITOR listing", 315'418'509}, cairo);
  EXPECT_TRUE(document->write(bytes));
  EXPECT_TRUE(document->finish());
  return kept.bytes;
}

class PdfDocumentTest : public ::testing::Test {
 protected:
  /// The pages pdftotext reads from |pdf|.
  std::vector<std::string> readBack(const std::string& pdf, const PaperSize& paper) {
    writeFile(folder_ / "out.pdf", pdf);
    return pdfPages(folder_ / "out.pdf", paper);
  }
  PdfFacts facts(const std::string& pdf) {
    writeFile(folder_ / "out.pdf", pdf);
    return pdfFacts(folder_ / "out.pdf");
  }

  TempFolder folder_{"pagitor-pdf"};
};

TEST_F(PdfDocumentTest, PagesReadBackAsTheSheetsOfTheByteStream) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t sheets;
  };
  const std::vector<Case> cases = {
      {"pages ended by form feeds",
       numberedLines(10, 57, 40) + "\f\r\n" + numberedLines(100, 57, 40) + "\f\r\n", 2},
      {"lines past column 80 wrap", numberedLines(1, 3, 200) + "\f\r\n", 1},
      {"the PC glyphs",
       "\xC9\xCD\xCD\xCB\xCD\xCD\xBB\r\n\xBA \x9C "
       "\xBA\xE1\xE0\xBA\r\n\xC8\xCD\xCD\xCA\xCD\xCD\xBC\r\n"
       "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95"
       "\x96"
       "\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC"
       "\xAD"
       "\xAE\xAF\r\n\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2"
       "\xC3"
       "\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9"
       "\xDA"
       "\xDB\xDC\xDD\xDE\xDF\r\n\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
       "\xF0"
       "\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF!\f",
       1},
      {"HT and BS", "10\tA=1\t' NOTE\r\n20 PRINT \"X\bY\":\b\b_\r\nAB\b\b__\r\n\f", 1},
      {"more than 66 lines without a form feed", numberedLines(1, 150, 30), 3},
      {"blank lines, and a line at the foot of the sheet",
       "TOP\r\n\r\n\r\nTHREE DOWN\r\n" + std::string(60, '\n') + "\rFOOT", 1},
  };
  for (const char* name : {"a4", "letter"}) {
    const PaperSize paper = *paperNamed(name);
    for (const Case& c : cases) {
      const std::string pdf = pdfOf(c.bytes, paper);
      const std::vector<std::string> sheets = sheetsOf(c.bytes);
      ASSERT_EQ(sheets.size(), c.sheets) << c.what;
      EXPECT_EQ(readBack(pdf, paper), sheets) << c.what << " on " << name;
      const PdfFacts pdfInfo = facts(pdf);
      EXPECT_TRUE(pdfInfo.readable) << c.what;
      EXPECT_EQ(pdfInfo.pages, static_cast<int>(c.sheets)) << c.what;
      EXPECT_NE(pdfInfo.pageSize.find(name == std::string("a4") ? "(A4)" : "(letter)"),
                std::string::npos)
          << pdfInfo.pageSize;
    }
  }
}

TEST_F(PdfDocumentTest, GreenbarPaperReadsBackAsTheSameSheets) {
  const std::string bytes = numberedLines(10, 57, 40) + "\f\r\n" + numberedLines(100, 20, 70);
  for (const char* name : {"a4", "a3"}) {
    PaperSize paper = *paperNamed(name);
    paper.stock = PaperStock::kGreenbar;
    const std::string greenbar = pdfOf(bytes, paper);
    EXPECT_EQ(readBack(greenbar, paper), sheetsOf(bytes)) << name;
    EXPECT_EQ(facts(greenbar).pages, 2) << name;
    EXPECT_NE(greenbar, pdfOf(bytes, *paperNamed(name))) << name;
  }
}

TEST_F(PdfDocumentTest, SaysWhatItIsAndWhenItWasMade) {
  const std::time_t made = 1'700'000'000;
  Kept kept;
  const auto document =
      makePdfDocument(kept.sink(), *paperNamed("a4"), {"PAGITOR listing, a test", made}, cairo);
  document->write("X");
  document->finish();
  const PdfFacts info = facts(kept.bytes);
  EXPECT_EQ(info.title, "PAGITOR listing, a test");
  std::tm local{};
  localtime_r(&made, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S", &local);
  EXPECT_EQ(info.created.substr(0, 19), expected) << info.created;
}

TEST_F(PdfDocumentTest, SendsPagesAsTheyAreFinished) {
  std::string pdf;
  const auto document = makePdfDocument(
      [&](std::string_view piece) {
        pdf += piece;
        EXPECT_LE(piece.size(), 2 * kPdfPieceBytes);
        return true;
      },
      *paperNamed("a4"), PdfInfo{}, cairo);
  for (int sheet = 0; sheet < 300; ++sheet) {
    document->write(numberedLines(sheet * 60, 60, 80) + "\f");
  }
  EXPECT_GT(pdf.size(), 2 * kPdfPieceBytes);  // before the end
  const std::size_t before = pdf.size();
  EXPECT_TRUE(document->finish());
  EXPECT_GT(pdf.size(), before);
  EXPECT_TRUE(document->finish());  // once only
  EXPECT_EQ(facts(pdf).pages, 300);
}

// A PDF document on A4 whose sink counts its calls in |calls| and answers |takes|.
std::unique_ptr<PrintDocument> countedPdf(int& calls, bool takes) {
  return makePdfDocument(
      [&calls, takes](std::string_view) {
        ++calls;
        return takes;
      },
      *paperNamed("a4"), PdfInfo{}, cairo);
}

TEST(PdfDocument, StopsAtTheFirstRefusal) {
  int calls = 0;
  const auto document = countedPdf(calls, false);
  bool ok = true;
  for (int sheet = 0; sheet < 100 && ok; ++sheet) {
    ok = document->write(numberedLines(0, 60, 80) + "\f");
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(document->write("more\f"));
  EXPECT_FALSE(document->finish());
  EXPECT_EQ(calls, 1);
}

TEST(PdfDocument, MakesNothingOfBlankSheets) {
  int calls = 0;
  const auto document = countedPdf(calls, true);
  EXPECT_TRUE(document->write("\r\n   \t\f\f\x01\xFF\r\n"));
  EXPECT_TRUE(document->finish());
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace pagitor::testing
