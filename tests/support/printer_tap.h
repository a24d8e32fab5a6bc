#ifndef PAGITOR_TESTS_SUPPORT_PRINTER_TAP_H_
#define PAGITOR_TESTS_SUPPORT_PRINTER_TAP_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/printer_transport.h"

namespace pagitor::testing {

// A printer that passes its bytes on to another and keeps a copy; it can
// refuse the byte at an index with |fault|.
class Tap : public PrinterTransport {
 public:
  explicit Tap(PrinterTransport& inner) : inner_(inner) {}
  std::string passed;
  std::size_t failAt = std::string::npos;
  PrinterFault fault = PrinterFault::kIoError;

  bool present() override { return inner_.present(); }
  void initialise() override { inner_.initialise(); }
  std::size_t gatherBytes() const override { return inner_.gatherBytes(); }
  PrinterFault write(std::string_view bytes) override {
    const std::size_t room = failAt - std::min(failAt, passed.size());
    const std::string_view taken = bytes.substr(0, room);
    passed += taken;
    const PrinterFault innerFault = inner_.write(taken);
    if (innerFault != PrinterFault::kNone) return innerFault;
    return taken.size() < bytes.size() ? fault : PrinterFault::kNone;
  }
  PrinterFault endJob() override { return inner_.endJob(); }

 private:
  PrinterTransport& inner_;
};

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_PRINTER_TAP_H_
