#include "listing/error_report.h"

#include <cstdint>
#include <string_view>

#include "errors/termination.h"
#include "errors/trap.h"
#include "input/keyboard.h"
#include "listing/key_request.h"
#include "listing/listing_state.h"
#include "output/print_channel.h"
#include "output/text_screen.h"

namespace pagitor {

namespace {

// The report's message lines by code, each with the number of the statement
// that prints it; every other code gets the numbered message (2260).
struct Message {
  int code;
  std::uint16_t statement;
  std::string_view line;
};

constexpr Message kMessages[] = {
    {53, 2120, "FILE WAS NOT FOUND.  GET A DIRECTORY AND TRY AGAIN."},
    {68, 2150, "PRINTER NOT READY.  CHECK IT AND TRY AGAIN."},
    {24, 2150, "PRINTER NOT READY.  CHECK IT AND TRY AGAIN."},
    {27, 2150, "PRINTER NOT READY.  CHECK IT AND TRY AGAIN."},
    {72, 2180, "BAD DISKETTE."},
    {71, 2210, "DISK DRIVE DOOR NOT CLOSED.  CHECK IT AND TRY AGAIN."},
    {7, 2240, "NOT ENOUGH MEMORY."},
};

const Message* messageOf(int code) {
  for (const Message& m : kMessages) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

}  // namespace

void ErrorReport::run() {
  Trap& t = trap_;
  t.runStatement(2090, [&] { channel_.printText({}, ItemEnding::kEndLine); });
  t.runStatement(2100, [&] { channel_.printText({}, ItemEnding::kEndLine); });
  // Statements 2110 to 2260 test the code in turn and print one message line.
  const int code = t.currentErrorCode();
  if (const Message* message = messageOf(code)) {
    t.runStatement(message->statement,
                   [&] { channel_.printText(message->line, ItemEnding::kEndLine); });
  } else {
    t.runStatement(2260, [&] {
      channel_.printText("ERROR NUMBER ", ItemEnding::kContinue);
      channel_.printNumber(code, ItemEnding::kContinue);
      channel_.printText(" HAS OCCURED CONTACT QUENBY.", ItemEnding::kEndLine);
    });
  }
  t.runStatement(2270, [&] { screen_.locate(key_request::kRow, 1); });
  t.runStatement(2280, [&] { channel_.printText(key_request::kText, ItemEnding::kContinue); });
  t.runStatement(2290, [&] { state_.keyText = keyboard_.awaitKey(); });
  t.runStatement(2300, [&] { channel_.printText({}, ItemEnding::kEndLine); });
  t.runStatement(2310, [&] { termination_.endProgram(); });
  __builtin_unreachable();  // endProgram does not return
}

}  // namespace pagitor
