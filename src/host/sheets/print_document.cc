#include "host/sheets/print_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/sheets/paper_model.h"
#include "host/sheets/sheet_painter.h"

namespace pagitor {
namespace {

class RawDocument : public PrintDocument {
 public:
  explicit RawDocument(DocumentSink sink) : sink_(std::move(sink)) {}
  bool write(std::string_view bytes) override { return sink_(bytes); }
  bool finish() override { return true; }

 private:
  DocumentSink sink_;
};

class PdfDocumentOfSheets : public PrintDocument {
 public:
  PdfDocumentOfSheets(DocumentSink sink, const PaperSize& paper, PdfInfo info,
                      const CairoLibrary& cairo)
      : listing_(cairo, std::move(sink), paper, std::move(info)) {}
  bool write(std::string_view bytes) override { return listing_.print(bytes); }
  bool finish() override { return listing_.finish(); }

 private:
  PdfListing listing_;
};

// Hundredths of a millimetre in |points|, as PWG media sizes count.
int hundredthsOfMillimetre(double points) {
  return static_cast<int>(std::lround(points * 2540 / 72));
}

class RasterDocument : public PrintDocument {
 public:
  RasterDocument(DocumentSink sink, const PaperSize& paper, const RasterForm& form,
                 const CupsLibrary& cups, const CairoLibrary& cairo)
      : cups_(cups),
        sink_(std::move(sink)),
        form_(form),
        media_(cups_.pwgMediaForSize(hundredthsOfMillimetre(paper.width),
                                     hundredthsOfMillimetre(paper.height))),
        raster_(cairo, paper, form.dotsPerInchX, form.dotsPerInchY),
        printer_([this](const Sheet& sheet) { addPage(sheet); }) {}
  ~RasterDocument() override {
    if (stream_ != nullptr) cups_.cupsRasterClose(stream_);
  }
  RasterDocument(const RasterDocument&) = delete;
  RasterDocument& operator=(const RasterDocument&) = delete;

  bool write(std::string_view bytes) override {
    printer_.print(bytes);
    return !failed_;
  }
  bool finish() override {
    printer_.finish();
    return !failed_;
  }

 private:
  // libcups' output function: hands |length| bytes to the sink.
  static ssize_t put(void* self, unsigned char* buffer, size_t length) {
    auto* document = static_cast<RasterDocument*>(self);
    if (!document->sink_({reinterpret_cast<const char*>(buffer), length})) {
      document->failed_ = true;
      return -1;
    }
    return static_cast<ssize_t>(length);
  }

  void addPage(const Sheet& sheet) {
    if (failed_) return;
    cups_page_header2_t header{};
    const GreyImage image = raster_.render(sheet);
    if (stream_ == nullptr)
      stream_ = cups_.cupsRasterOpenIO(&RasterDocument::put, this, CUPS_RASTER_WRITE_PWG);
    if (image.width == 0 || media_ == nullptr || stream_ == nullptr ||
        !cups_.cupsRasterInitPWGHeader(&header, media_, form_.type.c_str(), form_.dotsPerInchX,
                                       form_.dotsPerInchY, "one-sided", nullptr) ||
        !cups_.cupsRasterWriteHeader2(stream_, &header)) {
      failed_ = true;
      return;
    }
    line_.assign(header.cupsBytesPerLine, 0);
    for (unsigned y = 0; y < header.cupsHeight && !failed_; ++y) {
      fillLine(header, image, static_cast<int>(y));
      if (cups_.cupsRasterWritePixels(stream_, line_.data(), header.cupsBytesPerLine) == 0) {
        failed_ = true;
      }
    }
  }

  // Row |y| of |image| in the page's form, white beyond the image.
  void fillLine(const cups_page_header2_t& header, const GreyImage& image, int y) {
    const int width = static_cast<int>(header.cupsWidth);
    const auto grey = [&](int x) -> std::uint8_t {
      return x < image.width && y < image.height ? image.at(x, y) : 255;
    };
    if (header.cupsBitsPerPixel == 1) {  // black_1: a set bit is ink
      std::fill(line_.begin(), line_.end(), 0);
      for (int x = 0; x < width; ++x) {
        if (grey(x) < 128)
          line_[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
    } else {
      const int channels = static_cast<int>(header.cupsBitsPerPixel / 8);
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < channels; ++c)
          line_[static_cast<std::size_t>(x * channels + c)] = grey(x);
      }
    }
  }

  const CupsLibrary& cups_;
  DocumentSink sink_;
  RasterForm form_;
  pwg_media_t* media_;
  SheetRaster raster_;
  PaperModel printer_;
  cups_raster_t* stream_ = nullptr;
  std::vector<unsigned char> line_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<PrintDocument> makeRawDocument(DocumentSink sink) {
  return std::make_unique<RawDocument>(std::move(sink));
}

std::unique_ptr<PrintDocument> makePdfDocument(DocumentSink sink, const PaperSize& paper,
                                               PdfInfo info, const CairoLibrary& cairo) {
  return std::make_unique<PdfDocumentOfSheets>(std::move(sink), paper, std::move(info), cairo);
}

std::unique_ptr<PrintDocument> makeRasterDocument(DocumentSink sink, const PaperSize& paper,
                                                  const RasterForm& form, const CupsLibrary& cups,
                                                  const CairoLibrary& cairo) {
  return std::make_unique<RasterDocument>(std::move(sink), paper, form, cups, cairo);
}

}  // namespace pagitor
