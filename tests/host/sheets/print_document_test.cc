// The documents made from the line printer's stream for network printers:
// the stream itself, the sheets as PDF, the sheets as PWG raster.

#include "host/sheets/print_document.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pagitor::testing
