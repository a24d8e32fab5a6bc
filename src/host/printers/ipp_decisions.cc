#include "host/printers/ipp_decisions.h"

#include <cups/ipp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/cp437.h"

namespace pagitor {
namespace {

constexpr std::size_t kJobNameBytes = 255;  // a name(MAX) of IPP

template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

PrinterFault faultOfReason(std::string_view reason) {
  static constexpr std::array<std::string_view, 2> kNoPaper = {"media-empty", "media-needed"};
  static constexpr std::array<std::string_view, 6> kBroken = {
      "media-jam",          "door-open",        "cover-open",
      "input-tray-missing", "output-area-full", "marker-supply-empty"};
  static constexpr std::array<std::string_view, 6> kAway = {
      "paused", "moving-to-paused", "offline", "connecting-to-device", "timed-out", "shutdown"};
  if (reason == "offline-report") return PrinterFault::kTimeout;
  if (reason.ends_with("-warning") || reason.ends_with("-report")) return PrinterFault::kNone;
  const bool error = reason.ends_with("-error");
  if (error) reason.remove_suffix(std::string_view("-error").size());
  if (isOneOf(reason, kNoPaper)) return PrinterFault::kOutOfPaper;
  if (isOneOf(reason, kBroken)) return PrinterFault::kIoError;
  if (isOneOf(reason, kAway)) return PrinterFault::kTimeout;
  return error ? PrinterFault::kIoError : PrinterFault::kNone;
}

}  // namespace

PrinterFault worseFault(PrinterFault a, PrinterFault b) {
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

PrinterFault faultFromPrinterState(int state, const std::vector<std::string>& reasons) {
  PrinterFault fault = state == IPP_PSTATE_STOPPED ? PrinterFault::kTimeout : PrinterFault::kNone;
  for (const std::string& reason : reasons) fault = worseFault(fault, faultOfReason(reason));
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
                            const std::vector<std::string>& types, bool colour) {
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
  if (colour && std::find(types.begin(), types.end(), "srgb_8") != types.end()) {
    form.type = "srgb_8";
    form.colour = true;
    return form;
  }
  for (const char* type : {"sgray_8", "black_1", "srgb_8"}) {
    if (std::find(types.begin(), types.end(), type) != types.end()) {
      form.type = type;
      break;
    }
  }
  return form;
}

bool monochromeAsked(const std::vector<std::pair<std::string, std::string>>& options) {
  for (const auto& [name, value] : options) {
    if (name != "print-color-mode") continue;
    return value == "monochrome" || value == "process-monochrome" || value == "bi-level" ||
           value == "process-bi-level";
  }
  return false;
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

}  // namespace pagitor
