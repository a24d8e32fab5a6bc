#ifndef PAGITOR_HOST_SHEETS_PDF_LISTING_H_
#define PAGITOR_HOST_SHEETS_PDF_LISTING_H_

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/libs/cairo_library.h"
#include "host/sheets/paper_model.h"
#include "host/sheets/paper_size.h"
#include "host/sheets/sheet_painter.h"

namespace pagitor {

/// What a PDF says about itself.
struct PdfInfo {
  std::string title;
  std::time_t created = 0;  ///< its creation date
};

/// Takes the next bytes of a PDF; false when it could not take them all.
using PdfSink = std::function<bool(std::string_view)>;

/// A PDF of sheets, one page each, made as they come: each page goes to the
/// sink (in pieces of up to kPieceBytes) soon after it is added, so that
/// memory stays flat however many there are.
class PdfDocument {
 public:
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  /// A document on |paper| whose bytes go to |sink|, made through |cairo|
  /// (loaded, and outliving it). Nothing is made before the first page.
  PdfDocument(const CairoLibrary& cairo, PdfSink sink, const PaperSize& paper, PdfInfo info);
  /// Abandons a document not finished: the sink gets nothing more.
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  /// Adds |sheet| as the next page; false once the sink has refused bytes.
  bool add(const Sheet& sheet);
  /// Completes the document (fonts, trailer) and hands over its last
  /// bytes; false when the sink refused any. A document without pages
  /// sends nothing. Later calls only repeat the outcome.
  bool finish();
  /// The pages added.
  long pages() const { return pages_; }
  /// Whether the sink has refused bytes.
  bool failed() const { return failed_; }

 private:
  /// cairo's write function: gathers |data| and sends full pieces.
  static cairo_status_t take(void* closure, const unsigned char* data, unsigned int length);
  /// Sends what is gathered; false when the sink refused it.
  bool send();

  const CairoLibrary& cairo_;
  PdfSink sink_;
  PdfInfo info_;
  SheetPainter painter_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::string piece_;
  long pages_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

/// The PDF of what a line printer prints from a byte stream (PaperModel's
/// rules): each sheet becomes a page as the paper leaves the printer.
class PdfListing {
 public:
  /// A listing on |paper| whose PDF goes to |sink|, made through |cairo|
  /// (loaded, and outliving it).
  PdfListing(const CairoLibrary& cairo, PdfSink sink, const PaperSize& paper, PdfInfo info)
      : document_(cairo, std::move(sink), paper, std::move(info)),
        printer_([this](const Sheet& sheet) { document_.add(sheet); }) {}

  /// Prints |bytes|; false once the sink has refused bytes.
  bool print(std::string_view bytes) {
    printer_.print(bytes);
    return !document_.failed();
  }
  /// Ends the listing: the sheet in the printer and the rest of the
  /// document; false when the sink refused any byte.
  bool finish() {
    printer_.finish();
    return document_.finish();
  }
  /// The pages made so far.
  long pages() const { return document_.pages(); }

 private:
  PdfDocument document_;
  PaperModel printer_;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_SHEETS_PDF_LISTING_H_
