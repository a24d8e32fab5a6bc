#ifndef PAGITOR_HOST_PRINTERS_PDF_PRINTER_H_
#define PAGITOR_HOST_PRINTERS_PDF_PRINTER_H_

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "host/libs/cairo_library.h"
#include "host/sheets/paper_size.h"
#include "host/sheets/print_document.h"
#include "platform/printer_transport.h"

namespace pagitor {

/// Whether the PAGITOR_LPTn value |value| names a PDF printer: a path that
/// ends in ".pdf", in any case, and may carry the paper's stock after it
/// as "?paper=greenbar" (or plain).
bool namesPdfFile(std::string_view value);

/// A line printer whose sheets become the pages of a PDF file. The pages
/// are written, as each sheet is finished, to a temporary file in the
/// target's folder, which the end of the job renames over the target: the
/// target always holds a whole PDF, and a job that prints nothing leaves it
/// as it was. No room to write (on the disk, in the quota, under the
/// file-size limit) is out of paper, any other failure an I/O error; the
/// temporary file of a failed job is removed.
class PdfPrinter : public PrinterTransport {
 public:
  static constexpr std::size_t kGatherBytes = 64 * 1024;

  /// A printer of the PDF file |path| on |paper|, made at |created|; a
  /// "?paper=NAME" at the end of |path| is the paper's stock (plain when
  /// it names none).
  PdfPrinter(std::string path, PaperSize paper, std::time_t created = std::time(nullptr));
  /// Removes the temporary file of a job that was not ended.
  ~PdfPrinter() override;
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  /// Whether cairo could be loaded, and the target's folder exists and may
  /// be written in (and the target is not a folder).
  bool present() override;
  /// Pieces of 64 KiB, so that the printer is fed large runs.
  std::size_t gatherBytes() const override { return kGatherBytes; }
  /// Prints |bytes|; the sheets they finish go to the temporary file,
  /// which the first page makes.
  PrinterFault write(std::string_view bytes) override;
  /// Completes the PDF with the sheet in the printer and renames it over
  /// the target; after a fault, removes the temporary file. A job that was
  /// sent only blank sheets makes no file.
  PrinterFault endJob() override;

 private:
  /// Writes |piece| of the PDF to the temporary file, making it first;
  /// false, with the fault noted, when it cannot.
  bool store(std::string_view piece);
  /// Makes the temporary file; false, with the fault noted, when it cannot.
  bool makeTemporary();
  /// Puts the temporary file in the target's place; false, with the fault
  /// noted, when it cannot.
  bool replaceTarget();
  /// Notes the fault of the failure |error| unless one is noted; false.
  bool failWith(int error);
  /// Closes and removes the temporary file, if there is one.
  void discard();

  CairoLibrary cairo_;
  std::string path_;
  std::string folder_;
  PaperSize paper_;
  std::time_t created_;
  std::unique_ptr<PrintDocument> listing_;  // from the first write on
  std::string temporary_;
  int fd_ = -1;
  PrinterFault fault_ = PrinterFault::kNone;
  bool ended_ = false;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_PDF_PRINTER_H_
