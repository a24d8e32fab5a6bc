#include "listing/error_report.h"

#include "errors/termination.h"
#include "errors/trap.h"
#include "input/keyboard.h"
#include "listing/listing_state.h"
#include "output/print_channel.h"
#include "output/text_screen.h"

namespace pagitor {

std::string_view ErrorReport::messageFor(int code) {
  switch (code) {
    case 53:
      return "FILE WAS NOT FOUND.  GET A DIRECTORY AND TRY AGAIN.";
    case 68:
    case 24:
    case 27:
      return "PRINTER NOT READY.  CHECK IT AND TRY AGAIN.";
    case 72:
      return "BAD DISKETTE.";
    case 71:
      return "DISK DRIVE DOOR NOT CLOSED.  CHECK IT AND TRY AGAIN.";
    case 7:
      return "NOT ENOUGH MEMORY.";
    default:
      return {};
  }
}

void ErrorReport::run() {
  trap_.setStatement(2090);
  channel_.printText({}, ItemEnding::kEndLine);
  trap_.setStatement(2100);
  channel_.printText({}, ItemEnding::kEndLine);
  const int code = trap_.currentErrorCode();
  const std::string_view message = messageFor(code);
  if (!message.empty()) {
    // Statements 2120, 2150, 2180, 2210 and 2240, each reached by its test.
    const int statement = code == 53   ? 2120
                          : code == 72 ? 2180
                          : code == 71 ? 2210
                          : code == 7  ? 2240
                                       : 2150;
    trap_.setStatement(static_cast<std::uint16_t>(statement));
    channel_.printText(message, ItemEnding::kEndLine);
  } else {
    trap_.setStatement(2260);
    channel_.printText("ERROR NUMBER ", ItemEnding::kContinue);
    channel_.printNumber(code, ItemEnding::kContinue);
    channel_.printText(" HAS OCCURED CONTACT QUENBY.", ItemEnding::kEndLine);
  }
  trap_.setStatement(2270);
  screen_.locate(23, 1);
  trap_.setStatement(2280);
  channel_.printText("Press any key to continue", ItemEnding::kContinue);
  trap_.setStatement(2290);
  do {
    state_.keyText = keyboard_.pollKey();
  } while (state_.keyText.empty());
  trap_.setStatement(2300);
  channel_.printText({}, ItemEnding::kEndLine);
  trap_.setStatement(2310);
  termination_.endProgram();
}

}  // namespace pagitor
