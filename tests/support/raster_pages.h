#ifndef PAGITOR_TESTS_SUPPORT_RASTER_PAGES_H_
#define PAGITOR_TESTS_SUPPORT_RASTER_PAGES_H_

// PWG raster documents read back with libcups.

#include <cups/raster.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pagitor::testing {

/// What a PWG raster document holds.
struct RasterFacts {
  bool readable = false;  ///< every page's header and pixels were read
  int pages = 0;
  int dotsPerInch = 0;                   ///< across, of the first page
  int bitsPerPixel = 0;                  ///< of the first page
  std::vector<std::string> pageSizes{};  ///< each page's, in points: "595x841"
  std::vector<int> inkedBytes{};         ///< each page's bytes of pixels not all white
  std::vector<int> greenPixels{};        ///< each page's pixels of a green tint (RGB pages)
};

/// A document in memory as libcups' raster functions read it.
struct RasterSource {
  const std::string& bytes;
  std::size_t at = 0;
  static ssize_t read(void* self, unsigned char* buffer, size_t length) {
    auto* source = static_cast<RasterSource*>(self);
    const std::size_t n = std::min(length, source->bytes.size() - source->at);
    std::copy_n(source->bytes.data() + source->at, n, buffer);
    source->at += n;
    return static_cast<ssize_t>(n);
  }
};

/// Reads |document| as PWG raster.
inline RasterFacts rasterFacts(const std::string& document) {
  RasterSource reader{document};
  RasterFacts facts;
  cups_raster_t* raster = cupsRasterOpenIO(&RasterSource::read, &reader, CUPS_RASTER_READ);
  if (raster == nullptr) return facts;
  facts.readable = true;
  cups_page_header2_t header;
  std::vector<unsigned char> line;
  while (facts.readable && cupsRasterReadHeader2(raster, &header) != 0) {
    if (facts.pages++ == 0) {
      facts.dotsPerInch = static_cast<int>(header.HWResolution[0]);
      facts.bitsPerPixel = static_cast<int>(header.cupsBitsPerPixel);
    }
    facts.pageSizes.push_back(std::to_string(header.PageSize[0]) + "x" +
                              std::to_string(header.PageSize[1]));
    // White is all bits set in grey and RGB, all clear in 1-bit black.
    const unsigned char white = header.cupsBitsPerPixel == 1 ? 0x00 : 0xFF;
    int inked = 0;
    int green = 0;
    line.resize(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight && facts.readable; ++y) {
      facts.readable = cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) ==
                       header.cupsBytesPerLine;
      inked += static_cast<int>(
          std::count_if(line.begin(), line.end(), [white](unsigned char b) { return b != white; }));
      if (header.cupsBitsPerPixel != 24) continue;
      for (std::size_t x = 0; x + 2 < line.size(); x += 3) {
        if (line[x + 1] > line[x] + 8 && line[x + 1] > line[x + 2] + 8) ++green;
      }
    }
    facts.inkedBytes.push_back(inked);
    facts.greenPixels.push_back(green);
  }
  cupsRasterClose(raster);
  return facts;
}

/// A page of a PWG raster document: its header and its rows of pixels.
struct RasterPage {
  cups_page_header2_t header{};
  std::vector<std::string> rows{};
};

/// Every page of |document|, read as PWG raster; none when it is not.
inline std::vector<RasterPage> rasterPages(const std::string& document) {
  RasterSource reader{document};
  std::vector<RasterPage> pages;
  cups_raster_t* raster = cupsRasterOpenIO(&RasterSource::read, &reader, CUPS_RASTER_READ);
  if (raster == nullptr) return pages;
  RasterPage page;
  while (cupsRasterReadHeader2(raster, &page.header) != 0) {
    page.rows.assign(page.header.cupsHeight, std::string(page.header.cupsBytesPerLine, '\0'));
    for (std::string& row : page.rows) {
      cupsRasterReadPixels(raster, reinterpret_cast<unsigned char*>(row.data()),
                           page.header.cupsBytesPerLine);
    }
    pages.push_back(page);
  }
  cupsRasterClose(raster);
  return pages;
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_RASTER_PAGES_H_
