#include "host/print_document.h"

#include <utility>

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

}  // namespace

std::unique_ptr<PrintDocument> makeRawDocument(DocumentSink sink) {
  return std::make_unique<RawDocument>(std::move(sink));
}

}  // namespace pagitor
