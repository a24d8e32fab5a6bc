// PAGITOR: prints a listing of a BASIC program on the line printer.

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "host/command_line.h"
#include "host/printer_factory.h"
#include "host/real_clock.h"
#include "host/real_file_system.h"
#include "host/terminal_display.h"
#include "host/terminal_keys.h"
#include "host/terminal_session.h"
#include "machine.h"

int main(int argc, char** argv) {
  using namespace pagitor;

  // --help, --version or a wrong argument: answered before the terminal is touched.
  if (const auto status = answerCommandLine(argc, argv, stdout, stderr)) return *status;
  // Past a file-size limit a write fails with EFBIG (a printer out of
  // paper) instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);

  const bool onTerminal = ::isatty(STDOUT_FILENO) == 1;
  if (onTerminal) {
    if (const auto size = terminalSize(STDOUT_FILENO)) {
      if (const std::string complaint = sizeComplaint(*size); !complaint.empty()) {
        std::fprintf(stderr, "%s\n", complaint.c_str());
        return 1;
      }
    }
  }

  TerminalSession session(STDIN_FILENO, STDOUT_FILENO, kTerminalRestore);
  TerminalDisplay display(fileSink(STDOUT_FILENO),
                          TerminalOptions{.terminal = onTerminal,
                                          .unicode = localeUsesUtf8(),
                                          .resized = [&session] { return session.takeResize(); },
                                          .now = {}});
  TerminalKeys keys(STDIN_FILENO);
  RealFileSystem files;
  RealClock clock;
  std::array<std::unique_ptr<PrinterTransport>, PrinterDevice::kPrinters> transports;
  std::array<PrinterTransport*, PrinterDevice::kPrinters> printers{};
  for (std::size_t i = 0; i < transports.size(); ++i) {
    transports[i] = openHostPrinter(static_cast<int>(i) + 1);
    printers[i] = transports[i].get();
  }

  const auto machine = std::make_unique<Machine>(Host{display, keys, printers, files, clock});
  const int status = machine->run();
  display.finish();
  return status;
}
