// The page header and the listing loop over arbitrary file bytes.
//
// Input: byte 0 picks the size of the string store (0: the full store),
// byte 1 a printer byte to refuse (0: none), the rest is the listed file.
// Checked: the printed stream has CR LF line ends and at most 80 printable
// bytes to a line; a finished listing is the one the plain model gives and
// ends with the form feed; a failure leaves a prefix of it; the store's
// room comes back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "errors/error_code.h"
#include "fakes/fake_host.h"
#include "listing/reference_listing.h"
#include "machine.h"

namespace {

using pagitor::testing::FakeHost;

void require(bool condition) {
  if (!condition) std::abort();
}

// CR LF line ends and the wrap: every CR is followed by LF (unless the LF
// itself was refused at the very end) and every LF follows a CR; no line
// holds more than 80 printable bytes.
void checkLines(const std::string& printed, bool failed) {
  int printable = 0;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(printed[i]);
    if (byte == '\r') {
      require(i + 1 < printed.size() ? printed[i + 1] == '\n' : failed);
      printable = 0;
    } else if (byte == '\n') {
      require(i > 0 && printed[i - 1] == '\r');
    } else if (byte >= 32) {
      require(++printable <= 80);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t storeBytes = data[0] == 0 ? pagitor::StringStore::kCapacity
                                              : pagitor::StringStore::kMinimum + 8u * data[0];
  const std::size_t refused = data[1] == 0 ? std::string::npos : 4u * data[1];
  const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);

  FakeHost host;
  host.files.add("F.BAS", file);
  host.lpt1.failAt = refused;
  host.lpt1.failStatus = pagitor::printer_status::kTimeout;
  pagitor::Machine machine(host.host());
  machine.printer.startUp();
  machine.store.reset(storeBytes);

  pagitor::ListingState& s = machine.state;
  int code = 0;
  std::size_t closedRoom = 0;
  try {
    machine.header.captureDateTime();
    s.fileName = "F.BAS";
    machine.store.allocate(s.fileName.size());
    closedRoom = machine.store.available();
    machine.files.openInput(1, s.fileName);
    s.pageNumber = 1;
    machine.header.printPageHeader();
    machine.listing.listStatements();
  } catch (const pagitor::Error& e) {
    code = e.code();
  }

  const std::string& printed = host.lpt1.received;
  const std::string expected = pagitor::testing::referenceListing(file, "F.BAS");
  checkLines(printed, code != 0);
  require(s.lineCount >= 0 && s.lineCount <= 60);
  if (code == 0) {
    require(printed == expected);
    require(machine.store.available() == closedRoom - pagitor::StringStore::cost(1));
    require(!machine.files.isOpen(1));
  } else {
    // Only a refused byte, a store too small for a statement, or a store
    // too small for the file's block can stop it.
    require(code == pagitor::codes::kDeviceTimeout || code == pagitor::codes::kOutOfStringSpace ||
            code == pagitor::codes::kOutOfMemory);
    require(code != pagitor::codes::kDeviceTimeout || printed.size() == refused);
    require(code == pagitor::codes::kDeviceTimeout || storeBytes < pagitor::StringStore::kCapacity);
    require(expected.compare(0, printed.size(), printed) == 0);
  }
  return 0;
}
