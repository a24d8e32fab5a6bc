#include "output/printer_port.h"

namespace pagitor {

std::uint8_t statusOf(PrinterFault fault) {
  switch (fault) {
    case PrinterFault::kNone:
      return printer_status::kReady;
    case PrinterFault::kTimeout:
      return printer_status::kTimeout;
    case PrinterFault::kIoError:
      return printer_status::kIoError;
    case PrinterFault::kOutOfPaper:
      return printer_status::kOutOfPaper | printer_status::kIoError;
  }
  return printer_status::kIoError;
}

PrinterFault faultOf(std::uint8_t status) {
  if ((status & printer_status::kIoError) != 0) {
    return (status & printer_status::kOutOfPaper) != 0 ? PrinterFault::kOutOfPaper
                                                       : PrinterFault::kIoError;
  }
  return (status & printer_status::kTimeout) != 0 ? PrinterFault::kTimeout : PrinterFault::kNone;
}

bool PrinterPort::present() {
  if (transport_ == nullptr || !transport_->present()) return false;
  capacity_ = transport_->gatherBytes();
  if (capacity_ != 0) buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  return true;
}

void PrinterPort::initialise() { transport_->initialise(); }

std::uint8_t PrinterPort::writeOut(std::string_view bytes) {
  if (gathered_ != 0) {
    const std::size_t gathered = gathered_;
    gathered_ = 0;
    const std::uint8_t status = write({buffer_.get(), gathered});
    if (faultOf(status) != PrinterFault::kNone) return status;
  }
  if (bytes.empty()) return printer_status::kReady;
  if (bytes.size() < capacity_) {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    gathered_ = bytes.size();
    return printer_status::kReady;
  }
  return write(bytes);
}

std::uint8_t PrinterPort::write(std::string_view bytes) {
  written_ = true;
  const PrinterFault fault = transport_->write(bytes);
  if (fault != PrinterFault::kNone) faulted_ = true;
  return statusOf(fault);
}

std::uint8_t PrinterPort::endJob() {
  if (ended_ || transport_ == nullptr) return printer_status::kReady;
  const bool reported = faulted_;
  std::uint8_t status = writeOut({});
  ended_ = true;
  if (written_) {
    const PrinterFault fault = transport_->endJob();
    if (faultOf(status) == PrinterFault::kNone) status = statusOf(fault);
  }
  return reported ? printer_status::kReady : status;
}

}  // namespace pagitor
