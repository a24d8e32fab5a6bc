#ifndef PAGITOR_HOST_PRINT_DOCUMENT_H_
#define PAGITOR_HOST_PRINT_DOCUMENT_H_

#include <functional>
#include <memory>
#include <string_view>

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

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINT_DOCUMENT_H_
