#ifndef PAGITOR_TESTS_SUPPORT_MACHINE_FIXTURE_H_
#define PAGITOR_TESTS_SUPPORT_MACHINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine.h"
#include "support/fake_host.h"

namespace pagitor::testing {

/// A Machine on a fake host, run to its end in-process.
class MachineTest : public ::testing::Test {
 protected:
  /// Builds the machine (after the test has set up the host) and runs it.
  int run(std::size_t storeBytes = StringStore::kCapacity) {
    machine = std::make_unique<Machine>(host.host(storeBytes));
    return machine->run();
  }
  /// Text of screen row |row|, trailing blanks removed.
  std::string row(int r) const { return rowOf(machine->screen.image(), r); }
  /// Every row of the final screen, for failure messages.
  std::string screenDump() const {
    std::string out;
    for (int r = 1; r <= kScreenRows; ++r) out += std::to_string(r) + "|" + row(r) + "\n";
    return out;
  }

  FakeHost host;
  std::unique_ptr<Machine> machine;
};

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_MACHINE_FIXTURE_H_
