#include "output/printer_device.h"

#include "errors/error_code.h"

namespace pagitor {

void PrinterDevice::startUp() {
  for (int i = kPrinters - 1; i >= 0; --i) {
    present_[i] = ports_[i].present();
    if (present_[i]) ports_[i].initialise();
  }
}

void PrinterDevice::sendInPieces(PrinterPort& port, std::string_view bytes) {
  for (;;) {
    const std::size_t cr = findStop<kCarriageReturn>(bytes);
    if (cr == bytes.size()) break;
    // Should the CR be refused, its LF is not sent.
    if (cr != 0) check(port.put(bytes.substr(0, cr)));
    check(port.put(kLineEnd));
    bytes.remove_prefix(cr + 1);
  }
  if (!bytes.empty()) check(port.put(bytes));
}

void PrinterDevice::endJob() {
  // An absent printer has no job; its 68 came with the item that met it.
  if (isPresent(1)) check(ports_[0].endJob());
}

void PrinterDevice::endJobQuietly() noexcept {
  if (isPresent(1)) ports_[0].endJob();
}

void PrinterDevice::raiseRefusal(std::uint8_t status) {
  switch (faultOf(status)) {
    case PrinterFault::kOutOfPaper:
      raiseError(codes::kOutOfPaper);
    case PrinterFault::kIoError:
      raiseError(codes::kDeviceFault);
    default:
      raiseError(codes::kDeviceTimeout);
  }
}

void PrinterDevice::raiseAbsent() { raiseError(codes::kDeviceUnavailable); }

}  // namespace pagitor
