#ifndef PAGITOR_HOST_SHEETS_PRINT_DOCUMENT_H_
#define PAGITOR_HOST_SHEETS_PRINT_DOCUMENT_H_

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/libs/cairo_library.h"
#include "host/libs/cups_library.h"
#include "host/sheets/paper_size.h"

namespace pagitor {

/// Where the bytes of a document go, piece by piece; false when they were
/// not taken.
using DocumentSink = std::function<bool(std::string_view)>;

/// What a PDF says about itself.
struct PdfInfo {
  std::string title;
  std::time_t created = 0;  ///< its creation date
};

/// A document for a printer made from the line printer's byte stream as it
/// comes, and handed to a sink as it grows.
class PrintDocument {
 public:
  virtual ~PrintDocument() = default;

  /// Adds the next |bytes| of the stream; false when the sink refused a piece.
  virtual bool write(std::string_view bytes) = 0;
  /// Completes the document with what was written; false when the sink
  /// refused a piece. Later calls only repeat the outcome.
  virtual bool finish() = 0;
};

/// The stream itself, as a parallel printer would get it.
std::unique_ptr<PrintDocument> makeRawDocument(DocumentSink sink);

/// The pieces a PDF document hands its sink: up to this many bytes, or
/// twice as many at most.
inline constexpr std::size_t kPdfPieceBytes = 64 * 1024;

/// The sheets that a line printer prints from the stream (PaperModel's
/// rules), as the pages of a PDF on |paper|, drawn through |cairo| (loaded,
/// and outliving the document). Each sheet becomes a page as the paper
/// leaves the printer, and goes to the sink in pieces soon after, so that
/// memory stays flat however many there are; a document of blank sheets
/// only sends nothing.
std::unique_ptr<PrintDocument> makePdfDocument(DocumentSink sink, const PaperSize& paper,
                                               PdfInfo info, const CairoLibrary& cairo);

/// How a printer takes PWG raster pages: a resolution and a
/// pwg-raster-document-type (sgray_8, black_1 or srgb_8); for a job on
/// both sides of the sheet, its sides and how the printer takes each back
/// page (its pwg-raster-document-sheet-back: normal, flipped, rotated or
/// manual-tumble).
struct RasterForm {
  int dotsPerInchX = 300;
  int dotsPerInchY = 300;
  std::string type = "sgray_8";
  std::string sides = "one-sided";  ///< or two-sided-long-edge, two-sided-short-edge
  std::string sheetBack = "normal";
  /// Drawn in colour (srgb_8 alone): greenbar paper's bands in green; else
  /// in grey, whatever the type.
  bool colour = false;
};

/// The sheets that a line printer prints from the stream, drawn as the PDF
/// draws them, as the pages of a PWG raster document on |paper| (on two
/// sides, every second page, a back, turned as the printer takes it), drawn
/// through |cairo| and written with the raster functions of |cups| (which
/// must both outlive the document).
std::unique_ptr<PrintDocument> makeRasterDocument(DocumentSink sink, const PaperSize& paper,
                                                  const RasterForm& form, const CupsLibrary& cups,
                                                  const CairoLibrary& cairo);

}  // namespace pagitor

#endif  // PAGITOR_HOST_SHEETS_PRINT_DOCUMENT_H_
