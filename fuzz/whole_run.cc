#include "whole_run.h"

#include "machine.h"
#include "support/fake_host.h"

namespace pagitor::fuzzing {
namespace {

// Row |row| (1-25) of the image the display was last shown, trailing blanks cut.
std::string rowOf(const ScreenImage& image, int row) {
  std::string text;
  for (const Cell& cell : image.cells[static_cast<std::size_t>(row - 1)]) {
    text.push_back(static_cast<char>(cell.glyph));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

void runWholeProgram(const std::string& file, std::size_t storeBytes, std::size_t refusedAt,
                     std::size_t printerGathers, std::string& printed, std::string& screen,
                     int& code) {
  testing::FakeHost host;
  host.files.add("F.BAS", file);
  // Runs of three held records, where the fake file system can hold them
  // (an earlier program's may not), so that runs end all over the file.
  [](auto& files) {
    if constexpr (requires { files.recordsHeld; }) files.recordsHeld = 3;
  }(host.files);
  // A port that gathers bytes, where the fake printer lets it (an earlier
  // program's may not): the statements are then copied whole to its buffer.
  [printerGathers](auto& printer) {
    if constexpr (requires { printer.gathers; }) printer.gathers = printerGathers;
  }(host.lpt1);
  host.lpt1.failAt = refusedAt;
  host.lpt1.failFault = PrinterFault::kTimeout;
  host.keys.type(" F.BAS\r ");  // the last key for the report, should there be one
  Machine machine(host.host(storeBytes));
  machine.run();
  printed = host.lpt1.received;
  screen.clear();
  for (int row = 1; row <= kScreenRows; ++row) screen += rowOf(host.display.shown, row) + "\n";
  code = machine.trap.currentErrorCode();
}

}  // namespace pagitor::fuzzing
