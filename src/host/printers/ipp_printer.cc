#include "host/printers/ipp_printer.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "base/cp437.h"
#include "host/libs/cups_library.h"

namespace pagitor {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kCupsPrefix = "cups:";
constexpr std::string_view kRawSuffix = "?format=raw";
constexpr std::size_t kJobNameBytes = 255;  // a name(MAX) of IPP

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool startsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The more serious of two faults, as the PC's status tests rank them.
PrinterFault worse(PrinterFault a, PrinterFault b) {
  auto rank = [](PrinterFault f) {
    switch (f) {
      case PrinterFault::kOutOfPaper:
        return 3;
      case PrinterFault::kIoError:
        return 2;
      case PrinterFault::kTimeout:
        return 1;
      case PrinterFault::kNone:
        break;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

PrinterFault faultOfReason(std::string_view reason) {
  static constexpr std::array<std::string_view, 2> kNoPaper = {"media-empty", "media-needed"};
  static constexpr std::array<std::string_view, 6> kBroken = {
      "media-jam",          "door-open",        "cover-open",
      "input-tray-missing", "output-area-full", "marker-supply-empty"};
  static constexpr std::array<std::string_view, 6> kAway = {
      "paused", "moving-to-paused", "offline", "connecting-to-device", "timed-out", "shutdown"};
  if (reason == "offline-report") return PrinterFault::kTimeout;
  if (endsWith(reason, "-warning") || endsWith(reason, "-report")) return PrinterFault::kNone;
  const bool error = endsWith(reason, "-error");
  if (error) reason.remove_suffix(std::string_view("-error").size());
  if (isOneOf(reason, kNoPaper)) return PrinterFault::kOutOfPaper;
  if (isOneOf(reason, kBroken)) return PrinterFault::kIoError;
  if (isOneOf(reason, kAway)) return PrinterFault::kTimeout;
  return error ? PrinterFault::kIoError : PrinterFault::kNone;
}

// Every text value of |name| in |attributes|.
std::vector<std::string> textsOf(const CupsLibrary& cups, ipp_t* attributes, const char* name) {
  std::vector<std::string> texts;
  ipp_attribute_t* attribute = cups.ippFindAttribute(attributes, name, IPP_TAG_ZERO);
  for (int i = 0; i < cups.ippGetCount(attribute); ++i) {
    if (const char* text = cups.ippGetString(attribute, i, nullptr)) texts.emplace_back(text);
  }
  return texts;
}

std::string textOf(const CupsLibrary& cups, ipp_t* attributes, const char* name) {
  const char* text =
      cups.ippGetString(cups.ippFindAttribute(attributes, name, IPP_TAG_ZERO), 0, nullptr);
  return text != nullptr ? text : "";
}

// The resource (path) of |uri|, or the empty text when it is no URI.
std::string resourceOf(const CupsLibrary& cups, const std::string& uri) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (cups.httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user,
                           sizeof user, host, sizeof host, &port, resource,
                           sizeof resource) < HTTP_URI_STATUS_OK) {
    return {};
  }
  return resource;
}

int integerOf(const CupsLibrary& cups, ipp_t* attributes, const char* name) {
  return cups.ippGetInteger(cups.ippFindAttribute(attributes, name, IPP_TAG_ZERO), 0);
}

bool failed(const CupsLibrary& cups, ipp_t* answer) {
  return answer == nullptr || cups.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool refusedByClientRules(ipp_status_t status) {
  return status >= IPP_STATUS_ERROR_BAD_REQUEST && status < IPP_STATUS_ERROR_INTERNAL;
}

// What libcups asks when a server wants a password: we have none to give.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

using Answer = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// A send buffer of at least kSendAhead on the document's connection |fd|,
// so that the listing goes on while the server takes in the last pieces.
constexpr int kSendAhead = 2 << 20;
void sendAhead(int fd) {
  int size = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) == 0 && size < kSendAhead) {
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendAhead, sizeof kSendAhead);
  }
}

}  // namespace

PrinterFault faultFromPrinterState(int state, const std::vector<std::string>& reasons) {
  PrinterFault fault = state == IPP_PSTATE_STOPPED ? PrinterFault::kTimeout : PrinterFault::kNone;
  for (const std::string& reason : reasons) fault = worse(fault, faultOfReason(reason));
  return fault;
}

JobProgress progressFromJobState(int state, const std::vector<std::string>& reasons) {
  auto has = [&reasons](std::string_view reason) {
    return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
  };
  switch (state) {
    case IPP_JSTATE_HELD:
      if (has("job-incoming") || has("job-data-insufficient")) return {};
      if (has("cups-held-for-authentication")) return {false, PrinterFault::kIoError};
      return {false, PrinterFault::kTimeout};
    case IPP_JSTATE_STOPPED:
      return {false, PrinterFault::kTimeout};
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
      return {true, PrinterFault::kIoError};
    case IPP_JSTATE_COMPLETED:
      return {true, PrinterFault::kNone};
    default:
      return {};
  }
}

DocumentFormat chooseDocumentFormat(const std::vector<std::string>& supported,
                                    std::string_view makeAndModel, bool rawAsked) {
  auto takes = [&supported](std::string_view type) {
    return std::find(supported.begin(), supported.end(), type) != supported.end();
  };
  const bool rawQueue = makeAndModel == "Local Raw Printer";
  if (!rawAsked && !rawQueue) {
    if (takes("application/pdf")) return {DocumentKind::kPdf, "application/pdf"};
    if (takes("image/pwg-raster")) return {DocumentKind::kPwgRaster, "image/pwg-raster"};
  }
  // Where a printer only guesses what an octet stream is, it guesses from
  // the bytes, which need not look like text: text/plain goes before it.
  for (const char* type : {"application/vnd.cups-raw", "text/plain", "application/octet-stream"}) {
    if (takes(type)) return {DocumentKind::kRaw, type};
  }
  return {};
}

RasterForm chooseRasterForm(const std::vector<std::pair<int, int>>& resolutions,
                            const std::vector<std::string>& types) {
  RasterForm form;
  int nearest = -1;
  for (const auto& [x, y] : resolutions) {
    const int distance = std::abs(x - 300) + std::abs(y - 300);
    if (nearest < 0 || distance < nearest || (distance == nearest && x > form.dotsPerInchX)) {
      nearest = distance;
      form.dotsPerInchX = x;
      form.dotsPerInchY = y;
    }
  }
  for (const char* type : {"sgray_8", "black_1", "srgb_8"}) {
    if (std::find(types.begin(), types.end(), type) != types.end()) {
      form.type = type;
      break;
    }
  }
  return form;
}

std::string jobNameFor(std::string_view firstBytes, std::time_t now) {
  const std::size_t end = firstBytes.find_first_of("\r\n\f");
  std::string line;
  for (char c : firstBytes.substr(0, end)) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32 || byte == 127) continue;
    if (byte == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += byte < 127 ? std::string(1, c) : cp437Utf8(byte);
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  // The page header ends with "PAGE" and the page number.
  const std::size_t page = line.rfind(" PAGE ");
  if (page != std::string::npos &&
      line.find_first_not_of("0123456789", page + 6) == std::string::npos) {
    line.erase(page);
  }
  if (line.empty()) {
    char stamp[32];
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
    line = stamp;
  }
  std::string name = "PAGITOR listing " + line;
  if (name.size() > kJobNameBytes) {
    std::size_t cut = kJobNameBytes;
    while (cut > 0 && (static_cast<std::uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;
    name.erase(cut);
  }
  return name;
}

std::string cupsDefaultDestination(std::chrono::milliseconds limit) {
  const CupsLibrary cups;
  if (!cups.loaded()) return {};
  http_t* http =
      cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                        cups.cupsEncryption(), 1, static_cast<int>(limit.count()), nullptr);
  if (http == nullptr) return {};
  cups.httpSetTimeout(
      http, std::chrono::duration<double>(limit).count(), [](http_t*, void*) { return 0; },
      nullptr);
  cups.cupsSetPasswordCB2(noPassword, nullptr);
  std::string name;
  if (cups_dest_t* dest = cups.cupsGetNamedDest(http, nullptr, nullptr)) {
    name = dest->name;
    cups.cupsFreeDests(1, dest);
  }
  cups.httpClose(http);
  return name;
}

IppPrinter::IppPrinter(std::string destination, PaperSize paper, std::chrono::milliseconds limit)
    : destination_(std::move(destination)), paper_(std::move(paper)), limit_(limit) {
  if (endsWith(destination_, kRawSuffix)) {
    rawAsked_ = true;
    destination_.resize(destination_.size() - kRawSuffix.size());
  }
}

IppPrinter::~IppPrinter() {
  if (watch_ != nullptr) cups_.httpClose(watch_);
  if (http_ != nullptr) cups_.httpClose(http_);
  cups_.ippDelete(printer_);
}

bool IppPrinter::findDestination() {
  if (!startsWith(destination_, kCupsPrefix)) {
    char scheme[32], user[256], host[256], resource[1024];
    if (cups_.httpSeparateURI(HTTP_URI_CODING_ALL, destination_.c_str(), scheme, sizeof scheme,
                              user, sizeof user, host, sizeof host, &port_, resource,
                              sizeof resource) < HTTP_URI_STATUS_OK) {
      return false;
    }
    host_ = host;
    resource_ = resource;
    printerUri_ = destination_;
    encryption_ =
        std::string_view(scheme) == "ipps" ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED;
    return true;
  }
  // A queue of the scheduler: its requests go to the scheduler.
  host_ = cups_.cupsServer();
  port_ = cups_.ippPort();
  encryption_ = cups_.cupsEncryption();
  if ((http_ = connect()) == nullptr) return false;
  const std::string name = destination_.substr(kCupsPrefix.size());
  waitingSince_ = SteadyClock::now();
  cups_dest_t* dest = cups_.cupsGetNamedDest(http_, name.empty() ? nullptr : name.c_str(), nullptr);
  if (dest == nullptr) return false;
  if (cups_.cupsGetOption("printer-uri-supported", dest->num_options, dest->options) == nullptr) {
    // A printer found on the network: connecting makes it a queue of the scheduler.
    if (http_t* made =
            cups_.cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, static_cast<int>(limit_.count()),
                                  nullptr, nullptr, 0, nullptr, nullptr)) {
      cups_.httpClose(made);
    }
  }
  const char* uri = cups_.cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
  if (uri != nullptr) printerUri_ = uri;
  cups_.cupsFreeDests(1, dest);
  resource_ = resourceOf(cups_, printerUri_);
  return !resource_.empty();
}

http_t* IppPrinter::connect() {
  http_t* http = cups_.httpConnect2(host_.c_str(), port_, nullptr, AF_UNSPEC,
                                    static_cast<http_encryption_t>(encryption_), 1,
                                    static_cast<int>(limit_.count()), nullptr);
  if (http == nullptr) return nullptr;
  // libcups waits in steps of half the limit (one of its waits does not ask
  // again), and asks onSilence after each.
  cups_.httpSetTimeout(http, std::chrono::duration<double>(limit_).count() / 2,
                       &IppPrinter::onSilence, this);
  return http;
}

int IppPrinter::onSilence(http_t*, void* self) {
  auto* printer = static_cast<IppPrinter*>(self);
  if (SteadyClock::now() - printer->waitingSince_ < printer->limit_) return 1;  // wait on
  printer->timedOut_ = true;
  return 0;
}

ipp_t* IppPrinter::ask(http_t* http, ipp_t* request) {
  waitingSince_ = SteadyClock::now();
  return cups_.cupsDoRequest(http, request, resource_.c_str());
}

ipp_t* IppPrinter::newRequest(int operation, bool ofTheJob) const {
  ipp_t* request = cups_.ippNewRequest(static_cast<ipp_op_t>(operation));
  cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri_.c_str());
  if (ofTheJob) cups_.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId_);
  cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cups_.cupsUser());
  return request;
}

PrinterFault IppPrinter::faultOfFailure() const {
  if (timedOut_ || cups_.cupsLastError() == IPP_STATUS_ERROR_BUSY) return PrinterFault::kTimeout;
  return PrinterFault::kIoError;
}

bool IppPrinter::present() {
  if (!cups_.loaded()) return false;
  cups_.cupsSetPasswordCB2(noPassword, nullptr);
  if (!findDestination()) return false;
  if (http_ == nullptr && (http_ = connect()) == nullptr) return false;
  static const char* const kWanted[] = {
      "printer-state",
      "printer-state-reasons",
      "printer-make-and-model",
      "document-format-supported",
      "operations-supported",
      "pwg-raster-document-resolution-supported",
      "pwg-raster-document-type-supported",
  };
  ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups_.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  printer_ = ask(http_, request);
  if (!failed(cups_, printer_)) {
    format_ = chooseDocumentFormat(textsOf(cups_, printer_, "document-format-supported"),
                                   textOf(cups_, printer_, "printer-make-and-model"), rawAsked_);
    if (format_.kind != DocumentKind::kPdf && format_.kind != DocumentKind::kPwgRaster) return true;
    // Sheets are drawn: a printer that cannot have them is not there.
    return cairo_.emplace().loaded();
  }
  const ipp_status_t status = cups_.cupsLastError();
  cups_.ippDelete(printer_);
  printer_ = nullptr;
  // Nothing there, or nothing that answers for itself: no printer.
  if (timedOut_ || status == IPP_STATUS_ERROR_NOT_FOUND ||
      status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
    return false;
  }
  startFault_ = faultOfFailure();  // such as a printer that wants a password
  return true;
}

PrinterFault IppPrinter::checkPrinter(http_t* http) {
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons"};
  ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups_.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  const Answer answer(ask(http, request), cups_.ippDelete);
  if (failed(cups_, answer.get())) {
    // A printer that does not tell its state is taken as it is.
    return !timedOut_ && refusedByClientRules(cups_.cupsLastError()) ? PrinterFault::kNone
                                                                     : faultOfFailure();
  }
  return faultFromPrinterState(integerOf(cups_, answer.get(), "printer-state"),
                               textsOf(cups_, answer.get(), "printer-state-reasons"));
}

JobProgress IppPrinter::checkJob() {
  static const char* const kWanted[] = {"job-state", "job-state-reasons"};
  ipp_t* request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES, true);
  cups_.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  const Answer answer(ask(http_, request), cups_.ippDelete);
  if (failed(cups_, answer.get())) {
    // A job the printer no longer knows or does not show is done with.
    if (!timedOut_ && refusedByClientRules(cups_.cupsLastError()))
      return {true, PrinterFault::kNone};
    return {true, faultOfFailure()};
  }
  const JobProgress progress =
      progressFromJobState(integerOf(cups_, answer.get(), "job-state"),
                           textsOf(cups_, answer.get(), "job-state-reasons"));
  if (progress.done) return progress;
  return {false, worse(progress.fault, checkPrinter(http_))};
}

PrinterFault IppPrinter::beginJob(std::string_view bytes) {
  if (startFault_ != PrinterFault::kNone) return startFault_;
  if (const PrinterFault fault = checkPrinter(http_); fault != PrinterFault::kNone) return fault;
  if (format_.kind == DocumentKind::kNone) return PrinterFault::kIoError;
  const std::string name = jobNameFor(bytes, std::time(nullptr));
  ipp_attribute_t* operations =
      cups_.ippFindAttribute(printer_, "operations-supported", IPP_TAG_ENUM);
  const bool createJob = cups_.ippContainsInteger(operations, IPP_OP_CREATE_JOB) != 0 &&
                         cups_.ippContainsInteger(operations, IPP_OP_SEND_DOCUMENT) != 0;
  ipp_t* request = nullptr;
  if (createJob) {
    ipp_t* create = newRequest(IPP_OP_CREATE_JOB);
    cups_.ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
    const Answer created(ask(http_, create), cups_.ippDelete);
    if (failed(cups_, created.get())) return faultOfFailure();
    jobId_ = integerOf(cups_, created.get(), "job-id");
    request = newRequest(IPP_OP_SEND_DOCUMENT, true);
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                       name.c_str());
    cups_.ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  } else {
    request = newRequest(IPP_OP_PRINT_JOB);
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
  }
  cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     format_.mimeType.c_str());
  waitingSince_ = SteadyClock::now();
  const http_status_t status =
      cups_.cupsSendRequest(http_, request, resource_.c_str(), CUPS_LENGTH_VARIABLE);
  cups_.ippDelete(request);
  if (status != HTTP_STATUS_CONTINUE) return faultOfFailure();
  sendAhead(cups_.httpGetFd(http_));
  sending_ = true;
  document_ = makeDocument(format_, name);
  nextCheck_ = SteadyClock::now() + kCheckInterval;
  return PrinterFault::kNone;
}

std::unique_ptr<PrintDocument> IppPrinter::makeDocument(const DocumentFormat& format,
                                                        const std::string& name) {
  DocumentSink sink = [this](std::string_view data) { return sendData(data); };
  switch (format.kind) {
    case DocumentKind::kPdf:
      return makePdfDocument(std::move(sink), paper_, PdfInfo{name, std::time(nullptr)}, *cairo_);
    case DocumentKind::kPwgRaster: {
      std::vector<std::pair<int, int>> resolutions;
      ipp_attribute_t* supported = cups_.ippFindAttribute(
          printer_, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION);
      for (int i = 0; i < cups_.ippGetCount(supported); ++i) {
        int down = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int across = cups_.ippGetResolution(supported, i, &down, &units);
        const double perInch = units == IPP_RES_PER_CM ? 2.54 : 1;
        resolutions.emplace_back(static_cast<int>(std::lround(across * perInch)),
                                 static_cast<int>(std::lround(down * perInch)));
      }
      return makeRasterDocument(
          std::move(sink), paper_,
          chooseRasterForm(resolutions,
                           textsOf(cups_, printer_, "pwg-raster-document-type-supported")),
          cups_, *cairo_);
    }
    default:
      return makeRawDocument(std::move(sink));
  }
}

bool IppPrinter::sendData(std::string_view data) {
  if (!sending_) return false;
  waitingSince_ = SteadyClock::now();
  if (cups_.cupsWriteRequestData(http_, data.data(), data.size()) == HTTP_STATUS_CONTINUE)
    return true;
  sending_ = false;
  return false;
}

PrinterFault IppPrinter::stop(PrinterFault fault) {
  if (fault_ == PrinterFault::kNone) fault_ = fault;
  if (timedOut_) sending_ = false;  // the other end no longer answers
  return fault_;
}

PrinterFault IppPrinter::write(std::string_view bytes) {
  if (fault_ != PrinterFault::kNone) return fault_;
  if (!begun_) {
    begun_ = true;
    if (const PrinterFault fault = beginJob(bytes); fault != PrinterFault::kNone) {
      return stop(fault);
    }
  }
  if (!document_->write(bytes)) return stop(faultOfFailure());
  if (SteadyClock::now() >= nextCheck_) {
    // The document's connection is busy: the state is asked on another.
    if (watch_ == nullptr && (watch_ = connect()) == nullptr) return stop(faultOfFailure());
    if (const PrinterFault fault = checkPrinter(watch_); fault != PrinterFault::kNone) {
      return stop(fault);
    }
    nextCheck_ = SteadyClock::now() + kCheckInterval;
  }
  return PrinterFault::kNone;
}

PrinterFault IppPrinter::endJob() {
  if (sending_) {
    // Even after a fault the document is completed: what came before it stays printed.
    const bool complete = document_->finish();
    sending_ = false;
    waitingSince_ = SteadyClock::now();
    const Answer answer(complete ? cups_.cupsGetResponse(http_, resource_.c_str()) : nullptr,
                        cups_.ippDelete);
    if (!complete || failed(cups_, answer.get())) {
      stop(faultOfFailure());
    } else if (jobId_ == 0) {
      jobId_ = integerOf(cups_, answer.get(), "job-id");
    }
  }
  if (fault_ != PrinterFault::kNone || jobId_ == 0) return fault_;
  // Printed means done by the printer: follow the job, asking less often as it goes on.
  std::chrono::microseconds pause{5'000};
  for (;;) {
    const JobProgress progress = checkJob();
    if (progress.fault != PrinterFault::kNone) return stop(progress.fault);
    if (progress.done) return PrinterFault::kNone;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 3 / 2, kCheckInterval);
  }
}

}  // namespace pagitor
