#include "output/printer_device.h"

#include "errors/error_code.h"

namespace pagitor {

void PrinterDevice::startUp() {
  for (int i = kPrinters - 1; i >= 0; --i) {
    PrinterPort* port = ports_[i];
    present_[i] = port != nullptr && port->present();
    if (present_[i]) port->initialise();
  }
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

void PrinterDevice::raiseRefusal(std::uint8_t status) {
  const bool ioError = (status & printer_status::kIoError) != 0;
  if (ioError && (status & printer_status::kOutOfPaper) != 0) raiseError(codes::kOutOfPaper);
  if (ioError) raiseError(codes::kDeviceFault);
  raiseError(codes::kDeviceTimeout);
}

void PrinterDevice::raiseAbsent() { raiseError(codes::kDeviceUnavailable); }

}  // namespace pagitor
