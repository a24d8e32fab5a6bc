// A failed allocation (std::bad_alloc) anywhere is kOutOfMemory, "Out of memory":
// before the trap is armed the fatal stop in line 1000, after it the error
// report, and while the report runs the fatal stop naming its statement.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "support/machine_fixture.h"

namespace pagitor::testing {
namespace {

/// Where the allocation fails.
enum class Failing {
  kStartUp,        ///< the display's start-up, before the trap is armed
  kOpen,           ///< opening the listed file
  kOpenAndReport,  ///< opening the listed file, and the report's key wait
};

/// A display that fails to allocate at start-up, or when the report waits.
class StarvedDisplay : public FakeDisplay {
 public:
  explicit StarvedDisplay(Failing failing) : failing_(failing) {}
  DisplayMode startUpMode() override {
    if (failing_ == Failing::kStartUp) throw std::bad_alloc();
    return FakeDisplay::startUpMode();
  }
  void show(const ScreenImage& image) override {
    FakeDisplay::show(image);
    const bool reportWaits = image.cells[4][0].glyph == 'N' && image.cursorRow == 23;
    if (failing_ == Failing::kOpenAndReport && reportWaits && !failedOnce_) {
      failedOnce_ = true;
      throw std::bad_alloc();
    }
  }

 private:
  Failing failing_;
  bool failedOnce_ = false;
};

/// A file system that fails to allocate when a file is opened.
class StarvedFiles : public FakeFileSystem {
 public:
  std::unique_ptr<HostFile> open(int, std::string_view, std::string_view) override {
    throw std::bad_alloc();
  }
};

struct Case {
  const char* name;
  Failing failing;
  std::string message;  // on a row of its own
  int statusByte;       // 3 after a fatal stop, 0 after the report's normal end
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class AllocationFailure : public MachineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AllocationFailure, IsOutOfMemory) {
  const Case& c = GetParam();
  StarvedDisplay display(c.failing);
  StarvedFiles files;
  host.keys.type(" PROG.BAS\rx");
  const Host h = host.host();
  machine = std::make_unique<Machine>(Host{display, h.keys, h.printers, files, h.clock});
  EXPECT_EQ(machine->run(), 0);
  EXPECT_NE(screenDump().find("|" + c.message + "\n"), std::string::npos) << screenDump();
  EXPECT_EQ(machine->termination.statusByte(), c.statusByte);
  EXPECT_TRUE(host.lpt1.received.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AllocationFailure,
    ::testing::Values(
        Case{"BeforeTheTrapIsArmed", Failing::kStartUp, "Out of memory in line 1000", 3},
        Case{"AfterTheTrapIsArmed", Failing::kOpen, "NOT ENOUGH MEMORY.", 0},
        Case{"WhileTheReportRuns", Failing::kOpenAndReport, "Out of memory in line 2290", 3}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pagitor::testing
