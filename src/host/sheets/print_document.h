#ifndef PAGITOR_HOST_SHEETS_PRINT_DOCUMENT_H_
#define PAGITOR_HOST_SHEETS_PRINT_DOCUMENT_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/libs/cairo_library.h"
#include "host/libs/cups_library.h"
#include "host/sheets/paper_size.h"
#include "host/sheets/pdf_listing.h"

namespace pagitor {

/// Where the bytes of a document go, piece by piece; false when they were
/// not taken.
using DocumentSink = std::function<bool(std::string_view)>;

/// A document for a printer made from the line printer's byte stream as it
/// comes, and handed to a sink as it grows.
class PrintDocument {
 public:
  virtual ~PrintDocument() = default;

  /// Adds the next |bytes| of the stream; false when the sink refused a piece.
  virtual bool write(std::string_view bytes) = 0;
  /// Completes the document with what was written; false when the sink
  /// refused a piece.
  virtual bool finish() = 0;
};

/// The stream itself, as a parallel printer would get it.
std::unique_ptr<PrintDocument> makeRawDocument(DocumentSink sink);

/// The sheets that a line printer prints from the stream, as the pages of a
/// PDF on |paper|, drawn through |cairo| (which must outlive the document).
std::unique_ptr<PrintDocument> makePdfDocument(DocumentSink sink, const PaperSize& paper,
                                               PdfInfo info, const CairoLibrary& cairo);

/// How a printer takes PWG raster pages: a resolution and a
/// pwg-raster-document-type (sgray_8, black_1 or srgb_8).
struct RasterForm {
  int dotsPerInchX = 300;
  int dotsPerInchY = 300;
  std::string type = "sgray_8";
};

/// The sheets that a line printer prints from the stream, drawn as the PDF
/// draws them, as the pages of a PWG raster document on |paper|, drawn
/// through |cairo| and written with the raster functions of |cups| (which
/// must both outlive the document).
std::unique_ptr<PrintDocument> makeRasterDocument(DocumentSink sink, const PaperSize& paper,
                                                  const RasterForm& form, const CupsLibrary& cups,
                                                  const CairoLibrary& cairo);

}  // namespace pagitor

#endif  // PAGITOR_HOST_SHEETS_PRINT_DOCUMENT_H_
