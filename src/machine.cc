#include "machine.h"

namespace pagitor {

Machine::Machine(const Host& host)
    : screen(host.display),
      screenChannel(screen),
      printer(host.printers),
      printerChannel(printer),
      keyboard(host.keys, screen),
      files(host.files, keyboard, printer, store),
      termination(screenChannel, screen, files, printer),
      editor(keyboard, screen, screenChannel, [this] { termination.breakStop(); }),
      header(state, printerChannel, host.clock, store),
      listing(state, files, printerChannel, header, store),
      report(state, trap, screenChannel, screen, keyboard, termination),
      program(ProgramParts{state, trap, store, files, screen, screenChannel, keyboard, editor,
                           header, listing, termination},
              host.storeBytes) {}

int Machine::run() {
  try {
    try {
      startUp();
      program.run();
    } catch (const Error& failure) {
      ErrorCode code = failure.code();
      if (trap.armed() && !trap.handling()) {
        // The job ends before the report. Its bytes were printed before
        // this failure arose; a failure in printing them came first.
        try {
          printer.endJob();
        } catch (const Error& earlier) {
          code = earlier.code();
        }
      }
      if (!trap.handle(code)) termination.fatalStop(code, trap.statement());
      try {
        report.run();
      } catch (const Error& second) {
        termination.fatalStop(second.code(), trap.statement());
      }
    }
  } catch (const ProgramEnd&) {
  }
  return 0;
}

void Machine::startUp() {
  screen.startUp();
  printer.startUp();
}

}  // namespace pagitor
