#ifndef PAGITOR_TESTS_LISTING_LISTING_RIG_H_
#define PAGITOR_TESTS_LISTING_LISTING_RIG_H_

// The page header and the listing loop on the real components of a Machine
// built on a fake host: a fixed clock, an in-memory printer, in-memory files.

#include <string>
#include <string_view>

#include "errors/error_code.h"
#include "machine.h"
#include "support/code_raised.h"
#include "support/fake_host.h"

namespace pagitor::testing {

/// The first header line's 30 bytes before the file name, for the fake
/// clock's 7 March 1980, 14:05:09.
inline constexpr std::string_view kHeaderStart = "Mar 07, 1980     14:05:09     ";

/// A machine started up, on a string store of |storeBytes|, with a printer
/// port that gathers |printerGathers| bytes before it writes them.
struct ListingRig {
  FakeHost host;
  Machine machine;

  explicit ListingRig(std::size_t storeBytes = StringStore::kCapacity,
                      std::size_t printerGathers = 0)
      : machine(host.host(storeBytes)) {
    host.lpt1.gathers = printerGathers;
    machine.startUp();
  }

  /// The program's own start up to the listing, with |bytes| saved as
  /// |name|: a key for the notice screen, the name typed and Enter, the
  /// file opened and page 1's header printed.
  void start(std::string bytes, const std::string& name = "PROG.BAS") {
    host.files.add(name, std::move(bytes));
    host.keys.type(" " + name + "\r");
    machine.program.startListing();
  }

  /// Runs the listing loop; the code it raised, or 0.
  int listStatements() {
    return codeRaisedBy([&] { machine.listing.listStatements(); });
  }

  /// Everything the printer received.
  const std::string& printed() const { return host.lpt1.received; }
};

/// The bytes of the header of |page| (below 1000) for a file entered as
/// |name| of up to 39 bytes, up to and including its empty line.
inline std::string headerBytes(long page, std::string_view name = "PROG.BAS") {
  std::string line(kHeaderStart);
  line += name;
  line.resize(69, ' ');
  line += "PAGE  " + std::to_string(page) + " ";
  return line + "\r\n\r\n";
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_LISTING_LISTING_RIG_H_
