// The printer contract (tests/host/printers/printer_contract.h) kept by the
// network transports, on servers of the tests' own: a raw TCP printer for
// socket://, a scripted IPP printer that takes the byte stream.

#include "host/printers/printer_contract.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/printers/destination.h"
#include "host/printers/ipp_printer.h"
#include "host/printers/socket_printer.h"
#include "host/sheets/paper_size.h"
#include "net/lab.h"
#include "support/printed_sheets.h"

namespace pagitor::testing {
namespace {

// The sheets of the bytes of every job, in order.
std::vector<std::string> sheetsOfJobs(const std::vector<std::string>& jobs) {
  std::string bytes;
  for (const std::string& job : jobs) bytes += job;
  return sheetsOf(bytes);
}

struct SocketKind {
  static std::string unavailable() { return labUnavailable(); }
  std::unique_ptr<PrinterTransport> make() const {
    return std::make_unique<SocketPrinter>(*parseSocketUri(printer.uri()));
  }
  std::unique_ptr<PrinterTransport> makeAbsent() const {
    return std::make_unique<SocketPrinter>(NetworkAddress{"127.0.0.1", 1});
  }
  std::vector<std::string> printed() const { return sheetsOfJobs(printer.jobs()); }

  TcpPrinter printer;
};

struct IppKind {
  static std::string unavailable() { return labUnavailable(); }
  std::unique_ptr<PrinterTransport> make() const {
    return std::make_unique<IppPrinter>(printer.uri(), *paperNamed("a4"));
  }
  std::unique_ptr<PrinterTransport> makeAbsent() const {
    return std::make_unique<IppPrinter>("ipp://127.0.0.1:1/ipp/print", *paperNamed("a4"));
  }
  std::vector<std::string> printed() const { return sheetsOfJobs(printer.documents()); }

  ScriptedIppPrinter printer{ScriptedIppPrinter::Script{}};
};

using NetworkKinds = ::testing::Types<SocketKind, IppKind>;
INSTANTIATE_TYPED_TEST_SUITE_P(PrinterContractOnTheNetwork, PrinterContract, NetworkKinds);

}  // namespace
}  // namespace pagitor::testing
