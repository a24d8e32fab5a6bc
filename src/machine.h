#ifndef PAGITOR_MACHINE_H_
#define PAGITOR_MACHINE_H_

#include <optional>

#include "errors/string_store.h"
#include "errors/termination.h"
#include "errors/trap.h"
#include "input/file_layer.h"
#include "input/keyboard.h"
#include "input/line_editor.h"
#include "listing/cross_reference.h"
#include "listing/error_report.h"
#include "listing/listing_loop.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "listing/program.h"
#include "output/print_channel.h"
#include "output/printer_device.h"
#include "output/text_screen.h"
#include "platform/host.h"

namespace pagitor {

/// The whole PC: every component, once, for the whole run.
class Machine {
 public:
  /// Builds the components on |host|.
  explicit Machine(const Host& host);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  /// Starts the machine up and runs the program to one of its ends;
  /// returns the process exit status: always 0 for the interactive run; for
  /// the run of a named file, 1 when it was not listed (failure() says why).
  /// A failed allocation counts as kOutOfMemory, "Out of memory".
  int run();
  /// The code of the first failure of the run, 0 when there was none: the
  /// one its error report or fatal stop told of, or why a named file was
  /// not listed.
  ErrorCode failure() const { return failure_; }
  /// The start-up before the program's first statement: the screen reset
  /// and cleared, the printer ports initialised.
  void startUp();

  TextScreen screen;
  ScreenChannel screenChannel;
  PrinterDevice printer;
  PrinterChannel printerChannel;
  Keyboard keyboard;
  StringStore store;
  FileLayer files;
  Trap trap;
  Termination termination;
  LineEditor editor;
  ListingState state;
  PageHeader header;
  std::optional<CrossReference> crossReference;  ///< when the host asks for it
  ListingLoop listing;
  ErrorReport report;
  Program program;

 private:
  /// The statement that prepares the run, which a failure before the trap
  /// is armed is charged to.
  static constexpr int kPreparationStatement = 1000;

  /// Passes the failure |code| to the trap: the error report, or the fatal
  /// stop; for a named file, the end of its run.
  void handle(ErrorCode code);

  const NamedFile* namedFile_;
  ErrorCode failure_ = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_MACHINE_H_
