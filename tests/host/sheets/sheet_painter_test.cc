#include "host/sheets/sheet_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace pagitor {
namespace {

// cairo, for the typeface and the images.
const CairoLibrary cairo;

TEST(SheetTypeface, IsDejaVuSansMonoWithEveryGlyphOfThePcOneColumnWide) {
  const SheetTypeface typeface(cairo);
  if (typeface.family() != "DejaVu Sans Mono") {
    GTEST_SKIP() << "DejaVu Sans Mono is not installed (fonts-dejavu-core); found "
                 << typeface.family();
  }
  for (int byte = 33; byte < 255; ++byte) {
    if (byte == 127) continue;
    EXPECT_NE(typeface.glyph(static_cast<std::uint8_t>(byte)), 0u) << "byte " << byte;
  }
  EXPECT_NEAR(typeface.size(), 7.2 / (1233.0 / 2048), 0.01);  // its advance is 1233 units of 2048
  EXPECT_GT(typeface.baseline(), 8);
  EXPECT_LT(typeface.baseline(), SheetLayout::kLinePitch);
}

// A sheet with |text| struck from |line|, |column| on.
Sheet sheetWith(int line, int column, std::string_view text) {
  Sheet sheet;
  for (char c : text) sheet.strike(line, column++, static_cast<std::uint8_t>(c));
  return sheet;
}

// The darkest pixel in the cells from |column| to |column| + |count| - 1 of
// |line|, but for a point all round (where glyphs meant to join overlap).
int darkest(const GreyImage& image, const SheetLayout& layout, double dotsPerPoint, int line,
            int column, int count) {
  auto dot = [&](double points) { return static_cast<int>(std::lround(points * dotsPerPoint)); };
  const int x0 = dot(layout.left + column * SheetLayout::kColumnPitch + 1);
  const int x1 = dot(layout.left + (column + count) * SheetLayout::kColumnPitch - 1);
  const int y0 = dot(layout.top + line * SheetLayout::kLinePitch + 1);
  const int y1 = dot(layout.top + (line + 1) * SheetLayout::kLinePitch - 1);
  int least = 255;
  for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
      least = std::min<int>(least, image.at(x, y));
    }
  }
  return least;
}

TEST(SheetRaster, DrawsGlyphsInTheirCellsOnWhitePaperOfTheRightSize) {
  const PaperSize a4 = *paperNamed("a4");
  const SheetLayout layout = SheetLayout::on(a4);
  for (const double dpi : {100.0, 300.0}) {
    SheetRaster raster(cairo, a4, dpi, dpi);
    const Sheet sheet = sheetWith(10, 20, "HELLO \xDB\xDB");
    const GreyImage image = raster.render(sheet);
    EXPECT_EQ(image.width, std::lround(a4.width / 72 * dpi)) << dpi;
    EXPECT_EQ(image.height, std::lround(a4.height / 72 * dpi)) << dpi;
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
    const double scale = dpi / 72;
    EXPECT_LT(darkest(image, layout, scale, 10, 20, 5), 64) << "the word, at " << dpi;
    EXPECT_EQ(darkest(image, layout, scale, 10, 25, 1), 255) << "the blank, at " << dpi;
    // The full block fills its cell's middle.
    const auto x = static_cast<int>((layout.left + 26.5 * SheetLayout::kColumnPitch) * scale);
    const auto y = static_cast<int>((layout.top + 10.5 * SheetLayout::kLinePitch) * scale);
    EXPECT_EQ(image.at(x, y), 0) << dpi;
    // Everything else is paper.
    EXPECT_EQ(darkest(image, layout, scale, 0, 0, 80), 255);
    EXPECT_EQ(darkest(image, layout, scale, 12, 0, 80), 255);
    EXPECT_EQ(darkest(image, layout, scale, 10, 0, 19), 255);
  }
}

TEST(SheetRaster, DrawsAGlyphStruckOverAnother) {
  const PaperSize letter = *paperNamed("letter");
  SheetRaster raster(cairo, letter, 150, 75);  // not square
  Sheet sheet = sheetWith(0, 0, "O");
  const GreyImage one = raster.render(sheet);
  sheet.strike(0, 0, '/');
  const GreyImage both = raster.render(sheet);
  EXPECT_EQ(one.width, 1275);
  EXPECT_EQ(one.height, 825);
  long inkOne = 0;
  long inkBoth = 0;
  for (std::size_t i = 0; i < one.pixels.size(); ++i) {
    inkOne += 255 - one.pixels[i];
    inkBoth += 255 - both.pixels[i];
  }
  EXPECT_GT(inkOne, 0);
  EXPECT_GT(inkBoth, inkOne);
}

TEST(SheetRaster, DrawsGreenbarBandsBehindTheGridAndHolesWhereThereIsRoom) {
  struct Case {
    const char* paper;
    bool holes;  // a margin of half an inch or more beside the block
  };
  for (const Case& c : {Case{"a4", false}, Case{"letter", false}, Case{"a3", true}}) {
    SCOPED_TRACE(c.paper);
    PaperSize paper = *paperNamed(c.paper);
    paper.stock = PaperStock::kGreenbar;
    const SheetLayout layout = SheetLayout::on(paper);
    constexpr double kDpi = 100;
    const double scale = kDpi / 72;
    SheetRaster raster(cairo, paper, kDpi, kDpi);
    const GreyImage image = raster.render(sheetWith(1, 20, "BAND"));
    // Lines 1-3 of each six are a pale band, the next three paper; the text is black on both.
    for (int line = 0; line < Sheet::kLines; ++line) {
      const int paperGrey = darkest(image, layout, scale, line, 30, 40);
      if (line % 6 < 3) {
        EXPECT_GT(paperGrey, 180) << line;
        EXPECT_LT(paperGrey, 240) << line;
      } else {
        EXPECT_EQ(paperGrey, 255) << line;
      }
    }
    EXPECT_LT(darkest(image, layout, scale, 1, 20, 4), 64);
    // A hole at each edge, in step with the first band; none on paper without the room.
    const auto hole = [&](double x) {
      return image.at(static_cast<int>(x * scale),
                      static_cast<int>((layout.top + 1.5 * SheetLayout::kLinePitch) * scale));
    };
    const int band = darkest(image, layout, scale, 1, 30, 40);
    EXPECT_EQ(hole(18) < band - 20, c.holes) << hole(18) << " in a band of " << band;
    EXPECT_EQ(hole(paper.width - 18) < band - 20, c.holes);
  }
}

// In colour, greenbar paper's bands are pale green, the paper between them
// white and the text black; plain paper in colour is its grey image.
TEST(SheetRaster, DrawsGreenbarBandsInGreenInColour) {
  constexpr double kDpi = 100;
  const double scale = kDpi / 72;
  const Sheet sheet = sheetWith(1, 20, "\xDB");
  PaperSize paper = *paperNamed("a4");
  {
    SheetRaster raster(cairo, paper, kDpi, kDpi);
    const GreyImage grey = raster.render(sheet);
    const ColourImage colour = raster.renderInColour(sheet);
    ASSERT_EQ(colour.pixels.size(), 3 * grey.pixels.size());
    int unlike = 0;
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
      for (int c = 0; c < 3; ++c) unlike += std::abs(colour.pixels[3 * i + c] - grey.pixels[i]) > 2;
    }
    EXPECT_EQ(unlike, 0);
  }
  paper.stock = PaperStock::kGreenbar;
  SheetRaster raster(cairo, paper, kDpi, kDpi);
  const ColourImage image = raster.renderInColour(sheet);
  const SheetLayout layout = SheetLayout::on(paper);
  const auto pixel = [&](int line, double column) {
    const std::uint8_t* rgb =
        image.at(static_cast<int>((layout.left + column * SheetLayout::kColumnPitch) * scale),
                 static_cast<int>((layout.top + (line + 0.5) * SheetLayout::kLinePitch) * scale));
    return std::vector<int>{rgb[0], rgb[1], rgb[2]};
  };
  for (int line : {0, 1, 2, 6, 62}) {
    const std::vector<int> band = pixel(line, 40.5);
    EXPECT_GT(band[1], band[0] + 8) << line;  // green over red and blue
    EXPECT_EQ(band[0], band[2]) << line;
    EXPECT_GT(band[0], 180) << line;  // and pale
  }
  for (int line : {3, 5, 65}) EXPECT_EQ(pixel(line, 40.5), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(pixel(1, 20.5), (std::vector<int>{0, 0, 0}));  // the full block, black on the band
}

}  // namespace
}  // namespace pagitor
