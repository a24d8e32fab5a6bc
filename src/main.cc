// PAGITOR: prints a listing of a BASIC program on the line printer.

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "errors/error_code.h"
#include "host/files/real_file_system.h"
#include "host/printers/printer_factory.h"
#include "host/process/command_line.h"
#include "host/process/memory_reserve.h"
#include "host/process/real_clock.h"
#include "host/process/standard_descriptors.h"
#include "host/terminal/terminal_display.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_kind.h"
#include "host/terminal/terminal_session.h"
#include "machine.h"

namespace {

// The fatal stop for memory that runs out before the screen can show it,
// as plain lines: the screen's rows, as output that is no terminal gets them.
int outOfMemoryAtStartUp() {
  const std::string_view text = pagitor::messageText(pagitor::codes::kOutOfMemory);
  const std::array<std::string_view, 3> parts = {"\n", text, " in line 1000\n"};
  for (std::string_view part : parts) {
    if (::write(STDOUT_FILENO, part.data(), part.size()) < 0) break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  using namespace pagitor;
  openClosedStandardDescriptors();
  // --help, --version or a wrong argument: answered before the terminal is touched.
  if (const auto status = answerCommandLine(argc, argv, stdout, stderr)) return *status;
  // Before the reserve, as a library linked with the program would be: the
  // terminfo library that this may load is smaller than the reserve, so
  // that too little memory to load it is too little for the reserve too,
  // and not a run that goes on without reading the terminal's entry.
  const TerminalKind kind = terminalKind(STDOUT_FILENO);
  MemoryReserve reserve;
  if (!reserve.held()) return outOfMemoryAtStartUp();
  // Past a file-size limit a write fails with EFBIG (a printer out of
  // paper) instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);

  if (kind == TerminalKind::kScreen) {
    if (const auto size = terminalSize(STDOUT_FILENO)) {
      if (const std::string complaint = sizeComplaint(*size); !complaint.empty()) {
        std::fprintf(stderr, "%s\n", complaint.c_str());
        return 1;
      }
    }
  }

  // A terminal of plain lines gets no control sequence, not even at a signal.
  TerminalSession session(STDIN_FILENO, STDOUT_FILENO,
                          kind == TerminalKind::kScreen ? kTerminalRestore : "");
  TerminalDisplay display(
      fileSink(STDOUT_FILENO),
      TerminalOptions{.kind = kind,
                      .unicode = localeUsesUtf8(),
                      .resized = [&session] { return session.takeResize(); },
                      .continued = [&session] { return session.takeContinue(); },
                      .size = [] { return terminalSize(STDOUT_FILENO); },
                      .now = {}});
  TerminalKeys keys(STDIN_FILENO, session.wakeFd());
  RealFileSystem files;
  RealClock clock;
  std::array<std::unique_ptr<PrinterTransport>, PrinterDevice::kPrinters> transports;
  std::array<PrinterTransport*, PrinterDevice::kPrinters> printers{};
  for (std::size_t i = 0; i < transports.size(); ++i) {
    transports[i] = openHostPrinter(static_cast<int>(i) + 1);
    printers[i] = transports[i].get();
  }

  // PAGITOR_XREF=1 (any value but empty and 0) asks for the cross-reference after the listing.
  const char* crossReference = std::getenv("PAGITOR_XREF");
  const auto machine = std::make_unique<Machine>(
      Host{.display = display,
           .keys = keys,
           .printers = printers,
           .files = files,
           .clock = clock,
           .crossReference = crossReference != nullptr && *crossReference != '\0' &&
                             std::string_view(crossReference) != "0"});
  const int status = machine->run();
  display.finish();
  return status;
} catch (const std::bad_alloc&) {
  // The terminal is put back by now; the screen could not show the stop.
  return outOfMemoryAtStartUp();
}
