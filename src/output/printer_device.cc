#include "output/printer_device.h"

#include "errors/error_code.h"

namespace pagitor {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

}  // namespace

void PrinterDevice::startUp() {
  for (int i = kPrinters - 1; i >= 0; --i) {
    PrinterPort* port = ports_[i];
    present_[i] = port != nullptr && port->present();
    if (present_[i]) port->initialise();
  }
}

void PrinterDevice::send(std::uint8_t byte) {
  PrinterPort& port = firstPort();
  const char c = static_cast<char>(byte);
  check(port.send(std::string_view(&c, 1)));
  if (c == kCarriageReturn) check(port.send(std::string_view(&kLineFeed, 1)));
}

void PrinterDevice::sendRun(std::string_view bytes) {
  PrinterPort& port = firstPort();
  if (!bytes.empty()) check(port.send(bytes));
}

void PrinterDevice::handOver() {
  // An absent printer holds nothing; its 68 came with the item that met it.
  if (isPresent(1)) check(ports_[0]->handOver());
}

void PrinterDevice::handOverQuietly() noexcept {
  if (!isPresent(1)) return;
  try {
    ports_[0]->handOver();
  } catch (...) {
    // Quietly means quietly: the program is on its way out.
  }
}

void PrinterDevice::check(std::uint8_t status) {
  const bool ioError = (status & printer_status::kIoError) != 0;
  if (ioError && (status & printer_status::kOutOfPaper) != 0) raiseError(codes::kOutOfPaper);
  if (ioError) raiseError(codes::kDeviceFault);
  if ((status & printer_status::kTimeout) != 0) raiseError(codes::kDeviceTimeout);
}

PrinterPort& PrinterDevice::firstPort() {
  if (!isPresent(1)) raiseError(codes::kDeviceUnavailable);
  return *ports_[0];
}

}  // namespace pagitor
