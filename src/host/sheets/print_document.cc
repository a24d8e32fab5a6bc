#include "host/sheets/print_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/sheets/paper_model.h"
#include "host/sheets/sheet_painter.h"

namespace pagitor {
namespace {

// |moment| in local time as ISO 8601 with the offset from UTC, as the PDF
// metadata of cairo wants it.
std::string isoDate(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return {};
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long minutes = local.tm_gmtoff / 60;
  if (minutes == 0) return std::string(date) + "Z";
  const auto hours = static_cast<int>(std::labs(minutes) / 60 % 100);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", minutes < 0 ? '-' : '+', hours,
                static_cast<int>(std::labs(minutes) % 60));
  return std::string(date) + zone;
}

class RawDocument : public PrintDocument {
 public:
  explicit RawDocument(DocumentSink sink) : sink_(std::move(sink)) {}
  bool write(std::string_view bytes) override { return sink_(bytes); }
  bool finish() override { return true; }

 private:
  DocumentSink sink_;
};

// A document of the sheets a line printer prints from the stream
// (PaperModel's rules): each goes to addSheet() as the paper leaves the
// printer.
class SheetDocument : public PrintDocument {
 public:
  bool write(std::string_view bytes) override {
    printer_.print(bytes);
    return !failed_;
  }

 protected:
  SheetDocument() : printer_([this](const Sheet& sheet) { addSheet(sheet); }) {}
  /// Adds |sheet| to the document.
  virtual void addSheet(const Sheet& sheet) = 0;
  /// Hands over the sheet in the printer, if anything was struck on it.
  void finishSheets() { printer_.finish(); }

  bool failed_ = false;  // the sink refused bytes

 private:
  PaperModel printer_;
};

// A PDF of the sheets a line printer prints from the stream, one page
// each, made as they come.
class PdfDocument : public SheetDocument {
 public:
  PdfDocument(DocumentSink sink, const PaperSize& paper, PdfInfo info, const CairoLibrary& cairo)
      : cairo_(cairo), sink_(std::move(sink)), info_(std::move(info)), painter_(cairo, paper) {
    piece_.reserve(kPdfPieceBytes);
  }
  // A document not finished is abandoned: cairo's finishing of the surface
  // as it goes sends nothing more.
  ~PdfDocument() override {
    failed_ = true;
    if (cr_ != nullptr) cairo_.cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_.cairo_surface_destroy(surface_);
  }
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool finish() override {
    if (finished_) return !failed_;
    finishSheets();
    finished_ = true;
    if (surface_ == nullptr) return !failed_;
    cairo_.cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_.cairo_surface_finish(surface_);
    if (cairo_.cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) failed_ = true;
    cairo_.cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (!failed_ && !piece_.empty()) send();
    return !failed_;
  }

 private:
  // Adds |sheet| as the next page, the PDF begun with the first.
  void addSheet(const Sheet& sheet) override {
    if (failed_ || finished_) return;
    if (surface_ == nullptr) {
      const PaperSize& paper = painter_.paper();
      surface_ = cairo_.cairo_pdf_surface_create_for_stream(&PdfDocument::take, this, paper.width,
                                                            paper.height);
      cairo_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE,
                                            info_.title.c_str());
      cairo_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "PAGITOR");
      cairo_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                            isoDate(info_.created).c_str());
      cr_ = cairo_.cairo_create(surface_);
    }
    painter_.paint(cr_, sheet);
    cairo_.cairo_show_page(cr_);
  }

  // cairo's write function: gathers |data| and sends full pieces.
  static cairo_status_t take(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<PdfDocument*>(closure);
    if (self->failed_) return CAIRO_STATUS_WRITE_ERROR;
    self->piece_.append(reinterpret_cast<const char*>(data), length);
    if (self->piece_.size() >= kPdfPieceBytes && !self->send()) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
  }

  // Sends what is gathered; false when the sink refused it.
  bool send() {
    if (!sink_(piece_)) failed_ = true;
    piece_.clear();
    return !failed_;
  }

  const CairoLibrary& cairo_;
  DocumentSink sink_;
  PdfInfo info_;
  SheetPainter painter_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::string piece_;
  bool finished_ = false;
};

// Hundredths of a millimetre in |points|, as PWG media sizes count.
int hundredthsOfMillimetre(double points) {
  return static_cast<int>(std::lround(points * 2540 / 72));
}

class RasterDocument : public SheetDocument {
 public:
  RasterDocument(DocumentSink sink, const PaperSize& paper, const RasterForm& form,
                 const CupsLibrary& cups, const CairoLibrary& cairo)
      : cups_(cups),
        sink_(std::move(sink)),
        form_(form),
        media_(cups_.pwgMediaForSize(hundredthsOfMillimetre(paper.width),
                                     hundredthsOfMillimetre(paper.height))),
        raster_(cairo, paper, form.dotsPerInchX, form.dotsPerInchY) {}
  ~RasterDocument() override {
    if (stream_ != nullptr) cups_.cupsRasterClose(stream_);
  }
  RasterDocument(const RasterDocument&) = delete;
  RasterDocument& operator=(const RasterDocument&) = delete;

  bool finish() override {
    finishSheets();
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

  void addSheet(const Sheet& sheet) override {
    if (failed_) return;
    cups_page_header2_t header{};
    // One of the two, as the page is drawn.
    const GreyImage grey = form_.colour ? GreyImage{} : raster_.render(sheet);
    const ColourImage colour = form_.colour ? raster_.renderInColour(sheet) : ColourImage{};
    const int imageWidth = form_.colour ? colour.width : grey.width;
    if (stream_ == nullptr)
      stream_ = cups_.cupsRasterOpenIO(&RasterDocument::put, this, CUPS_RASTER_WRITE_PWG);
    // On two sides every second page is a back: its header says how it is
    // turned for the printer, and it is written so.
    const bool back = form_.sides != "one-sided" && pages_++ % 2 == 1;
    if (imageWidth == 0 || media_ == nullptr || stream_ == nullptr ||
        !cups_.cupsRasterInitPWGHeader(&header, media_, form_.type.c_str(), form_.dotsPerInchX,
                                       form_.dotsPerInchY, form_.sides.c_str(),
                                       back ? form_.sheetBack.c_str() : nullptr) ||
        !cups_.cupsRasterWriteHeader2(stream_, &header)) {
      failed_ = true;
      return;
    }
    // A transform of 0xFFFFFFFF (-1) runs that way backwards.
    const bool acrossBackwards = header.cupsInteger[CUPS_RASTER_PWG_CrossFeedTransform] != 1;
    const bool downBackwards = header.cupsInteger[CUPS_RASTER_PWG_FeedTransform] != 1;
    line_.assign(header.cupsBytesPerLine, 0);
    for (unsigned y = 0; y < header.cupsHeight && !failed_; ++y) {
      const int row = static_cast<int>(downBackwards ? header.cupsHeight - 1 - y : y);
      if (form_.colour) {
        fillColourLine(header, colour, row, acrossBackwards);
      } else {
        fillLine(header, grey, row, acrossBackwards);
      }
      if (cups_.cupsRasterWritePixels(stream_, line_.data(), header.cupsBytesPerLine) == 0) {
        failed_ = true;
      }
    }
  }

  // Row |y| of |image| in the page's form (from right to left when
  // |backwards|), white beyond the image.
  void fillLine(const cups_page_header2_t& header, const GreyImage& image, int y, bool backwards) {
    const int width = static_cast<int>(header.cupsWidth);
    const auto grey = [&](int x) -> std::uint8_t {
      if (backwards) x = width - 1 - x;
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

  // Row |y| of |image| as 8-bit RGB (from right to left when |backwards|),
  // white beyond the image.
  void fillColourLine(const cups_page_header2_t& header, const ColourImage& image, int y,
                      bool backwards) {
    const int width = static_cast<int>(header.cupsWidth);
    std::fill(line_.begin(), line_.end(), 255);
    if (y >= image.height || header.cupsBitsPerPixel != 24) return;
    for (int x = 0; x < width; ++x) {
      const int from = backwards ? width - 1 - x : x;
      if (from < image.width)
        std::copy_n(image.at(from, y), 3, &line_[3 * static_cast<std::size_t>(x)]);
    }
  }

  const CupsLibrary& cups_;
  DocumentSink sink_;
  RasterForm form_;
  pwg_media_t* media_;
  SheetRaster raster_;
  cups_raster_t* stream_ = nullptr;
  std::vector<unsigned char> line_;
  int pages_ = 0;
};

}  // namespace

std::unique_ptr<PrintDocument> makeRawDocument(DocumentSink sink) {
  return std::make_unique<RawDocument>(std::move(sink));
}

std::unique_ptr<PrintDocument> makePdfDocument(DocumentSink sink, const PaperSize& paper,
                                               PdfInfo info, const CairoLibrary& cairo) {
  return std::make_unique<PdfDocument>(std::move(sink), paper, std::move(info), cairo);
}

std::unique_ptr<PrintDocument> makeRasterDocument(DocumentSink sink, const PaperSize& paper,
                                                  const RasterForm& form, const CupsLibrary& cups,
                                                  const CairoLibrary& cairo) {
  return std::make_unique<RasterDocument>(std::move(sink), paper, form, cups, cairo);
}

}  // namespace pagitor
