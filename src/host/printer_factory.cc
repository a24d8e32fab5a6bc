#include "host/printer_factory.h"

#include <sys/stat.h>

#include <cstdlib>

#include "host/file_printer.h"
#include "host/paper_size.h"
#include "host/pdf_printer.h"

namespace pagitor {
namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::unique_ptr<PrinterTransport> makePrinterTransport(const std::string& value) {
  if (value.empty()) return nullptr;
  if (namesPdfFile(value)) return std::make_unique<PdfPrinter>(value, hostPaperSize());
  return std::make_unique<FilePrinter>(value);
}

std::unique_ptr<PrinterTransport> openHostPrinter(int number) {
  if (number < 1 || number > 3) return nullptr;
  const std::string variable = "PAGITOR_LPT" + std::to_string(number);
  if (const char* bound = std::getenv(variable.c_str())) return makePrinterTransport(bound);
  const std::string minor = std::to_string(number - 1);
  for (const std::string& path : {"/dev/usb/lp" + minor, "/dev/lp" + minor}) {
    if (exists(path)) return makePrinterTransport(path);
  }
  return nullptr;
}

}  // namespace pagitor
