#ifndef PAGITOR_HOST_PRINTERS_IPP_PRINTER_H_
#define PAGITOR_HOST_PRINTERS_IPP_PRINTER_H_

#include <chrono>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/libs/cairo_library.h"
#include "host/libs/cups_library.h"
#include "host/sheets/paper_size.h"
#include "host/sheets/print_document.h"
#include "platform/printer_transport.h"

namespace pagitor {

// --- What a printer's answers mean for the port ---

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
/// else 1-bit black, else 8-bit RGB.
RasterForm chooseRasterForm(const std::vector<std::pair<int, int>>& resolutions,
                            const std::vector<std::string>& types);

/// The name of the job that prints |firstBytes|: "PAGITOR listing " and the
/// first line printed (a listing's page header: the date, the time, the file
/// name; its page number left off), in UTF-8 with its blank runs made one;
/// the time |now| instead when that line is empty.
std::string jobNameFor(std::string_view firstBytes, std::time_t now);

/// The name of the CUPS scheduler's default destination (what `lp` with no
/// -d prints on) when a scheduler answers within |limit| and has one; else
/// the empty text.
std::string cupsDefaultDestination(std::chrono::milliseconds limit);

// --- The transport ---

/// A printer reached through IPP: an IPP printer by its URI (ipp://HOST[:PORT]/PATH,
/// ipps://...), or a queue of the CUPS scheduler that libcups finds
/// (cups:NAME; cups: alone is the default destination). A `?format=raw`
/// suffix sends the byte stream whatever the printer takes.
///
/// The run's job is created with the first write, named after the listing,
/// and its document (the sheets as PDF or PWG raster on |paper|, or the
/// byte stream, as chooseDocumentFormat says) streamed in chunks as it comes; the printer's state
/// is asked before the job and every so often while it is sent, and the job followed until the
/// printer is done with it. No password is ever sent.
class IppPrinter : public PrinterTransport {
 public:
  static constexpr std::chrono::milliseconds kHandOverLimit{10'000};
  static constexpr std::chrono::milliseconds kCheckInterval{500};
  static constexpr std::size_t kGatherBytes = 256 * 1024;

  /// The printer that |destination| names (an ipp:// or ipps:// URI, or
  /// cups:NAME), printing sheets on |paper|. A printer that does not answer
  /// for |limit| is a time-out.
  IppPrinter(std::string destination, PaperSize paper,
             std::chrono::milliseconds limit = kHandOverLimit);
  /// Closes the connections.
  ~IppPrinter() override;
  IppPrinter(const IppPrinter&) = delete;
  IppPrinter& operator=(const IppPrinter&) = delete;

  /// Whether the printer can be reached and answers for itself (and libcups
  /// could be loaded, and cairo where the printer gets the sheets drawn).
  bool present() override;
  /// Pieces of 256 KiB: fewer, larger chunks for the server to take in.
  std::size_t gatherBytes() const override { return kGatherBytes; }
  /// Adds |bytes| to the job's document; the first write creates the job
  /// when the printer's state allows it.
  PrinterFault write(std::string_view bytes) override;
  /// Completes the document and follows the job until the printer is done
  /// with it.
  PrinterFault endJob() override;

 private:
  /// Finds the printer's URI, the place to connect to and the resource.
  bool findDestination();
  /// Makes a connection to the printer's server, or null.
  http_t* connect();
  /// What libcups asks when a connection has been silent a while: whether
  /// to wait on, which it does until the limit since the operation began.
  static int onSilence(http_t* http, void* self);
  /// Sends |request| on |http| and reads the answer; null when there is none.
  ipp_t* ask(http_t* http, ipp_t* request);
  /// A request |operation| on the printer (on the run's job when
  /// |ofTheJob|), by the requesting user.
  ipp_t* newRequest(int operation, bool ofTheJob = false) const;
  /// The fault that the last request's failure stands for.
  PrinterFault faultOfFailure() const;
  /// The fault that the printer's state reports now, asked on |http|.
  PrinterFault checkPrinter(http_t* http);
  /// Where the job stands now; the printer's state counts too.
  JobProgress checkJob();
  /// Creates the job for a document that begins with |bytes| and starts
  /// sending it.
  PrinterFault beginJob(std::string_view bytes);
  /// The document of |format| for a job named |name|, sent piece by piece.
  std::unique_ptr<PrintDocument> makeDocument(const DocumentFormat& format,
                                              const std::string& name);
  /// Sends one piece of the document.
  bool sendData(std::string_view data);
  /// Notes |fault| as the job's and stops sending when it is one.
  PrinterFault stop(PrinterFault fault);

  CupsLibrary cups_;
  std::string destination_;
  PaperSize paper_;
  std::chrono::milliseconds limit_;
  std::string host_;  // the server, or a local socket's path
  int port_ = 0;
  int encryption_ = 0;  // libcups' http_encryption_t
  std::string resource_;
  std::string printerUri_;
  bool rawAsked_ = false;

  http_t* http_ = nullptr;             // requests and the document
  http_t* watch_ = nullptr;            // the printer's state while the document goes
  ipp_t* printer_ = nullptr;           // the printer's attributes, asked at start-up
  DocumentFormat format_;              // what the printer gets, by its attributes
  std::optional<CairoLibrary> cairo_;  // for a format of drawn sheets
  PrinterFault startFault_ = PrinterFault::kNone;
  bool timedOut_ = false;                               // a connection waited out its limit
  std::chrono::steady_clock::time_point waitingSince_;  // the operation's start

  bool begun_ = false;    // the first write came
  bool sending_ = false;  // the document request is open and sound
  int jobId_ = 0;
  PrinterFault fault_ = PrinterFault::kNone;
  std::unique_ptr<PrintDocument> document_;
  std::chrono::steady_clock::time_point nextCheck_;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_IPP_PRINTER_H_
