#ifndef PAGITOR_HOST_PRINTERS_IPP_DECISIONS_H_
#define PAGITOR_HOST_PRINTERS_IPP_DECISIONS_H_

// What an IPP printer's answers mean for the port: pure decisions, apart
// from the transport that asks.

#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/sheets/print_document.h"
#include "platform/printer_transport.h"

namespace pagitor {

/// The more serious of two faults, as the PC's status tests rank them: out
/// of paper, then an I/O error, then a time-out.
PrinterFault worseFault(PrinterFault a, PrinterFault b);

/// The fault that a printer's printer-state (3 idle, 4 processing,
/// 5 stopped) and printer-state-reasons report: no paper is out of paper;
/// a jam, an open door or cover, a missing tray, a full output area, an
/// empty marker supply and any other reason marked -error are I/O errors; a
/// stopped or paused printer, one that is off line or still being connected
/// to is a time-out. Reasons marked -warning or -report are no fault. Out
/// of paper goes before an I/O error, and that before a time-out.
PrinterFault faultFromPrinterState(int state, const std::vector<std::string>& reasons);

/// Where a job stands, from its job-state (3-9) and job-state-reasons.
struct JobProgress {
  bool done = false;  ///< the job left the printer: printed, or not at all
  PrinterFault fault = PrinterFault::kNone;
};

/// A held or stopped job is a time-out (one held for a password an I/O
/// error); a cancelled or aborted job is done with an I/O error, a
/// completed one done without fault.
JobProgress progressFromJobState(int state, const std::vector<std::string>& reasons);

/// The form in which a printer gets the listing.
enum class DocumentKind {
  kNone,       ///< the printer takes no form that can be sent
  kPdf,        ///< the sheets as PDF
  kPwgRaster,  ///< the sheets as PWG raster pages
  kRaw,        ///< the byte stream itself
};

/// A document form and its MIME media type.
struct DocumentFormat {
  DocumentKind kind = DocumentKind::kNone;
  std::string mimeType;
};

/// The form to send to a printer that takes |supported| (its
/// document-format-supported): the sheets as PDF where it takes them, else
/// as PWG raster, else the byte stream (application/vnd.cups-raw, text/plain
/// or application/octet-stream, the first it takes). The byte
/// stream always for a raw CUPS queue (|makeAndModel| "Local Raw Printer"),
/// which lists every form the scheduler could convert but feeds a line
/// printer, and when |rawAsked|.
DocumentFormat chooseDocumentFormat(const std::vector<std::string>& supported,
                                    std::string_view makeAndModel, bool rawAsked);

/// The raster form for a printer that takes |resolutions| (dots per inch
/// across and down; its pwg-raster-document-resolution-supported) and
/// |types| (pwg-raster-document-type-supported): the resolution nearest
/// 300 x 300 (300 x 300 when it lists none), 8-bit grey where it takes it,
/// else 1-bit black, else 8-bit RGB; 8-bit RGB drawn in colour first for
/// sheets in |colour| (greenbar paper's bands) where it takes it.
RasterForm chooseRasterForm(const std::vector<std::pair<int, int>>& resolutions,
                            const std::vector<std::string>& types, bool colour = false);

/// Whether saved job |options| ask for print in black alone
/// (print-color-mode monochrome or bi-level, in process or not).
bool monochromeAsked(const std::vector<std::pair<std::string, std::string>>& options);

/// The name of the job that prints |firstBytes|: "PAGITOR listing " and the
/// first line printed (a listing's page header: the date, the time, the file
/// name; its page number left off), in UTF-8 with its blank runs made one;
/// the time |now| instead when that line is empty.
std::string jobNameFor(std::string_view firstBytes, std::time_t now);

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_IPP_DECISIONS_H_
