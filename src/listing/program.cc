#include "listing/program.h"

#include <array>
#include <string_view>

#include "errors/run_preparation.h"
#include "errors/string_store.h"
#include "errors/termination.h"
#include "errors/trap.h"
#include "input/file_layer.h"
#include "input/keyboard.h"
#include "input/line_editor.h"
#include "listing/listing_loop.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "output/print_channel.h"
#include "output/text_screen.h"

namespace pagitor {
namespace {

constexpr std::string_view kTitle = "PAGITOR  V1.0";
constexpr std::string_view kSubtitle = "A listing of BASIC programs on the line printer";
constexpr std::string_view kContactIndent = "                       ";  // 23 blanks

// Rows 3-21 of the notice screen, after the two title rows.
constexpr std::array<std::string_view, 19> kNoticeRows = {
    "",
    "",
    "",
    "",
    "Also, supporters will receive announcements of any new products that may be",
    "forthcoming.",
    "",
    "Regardless of wheter you contribute or not, feel free let us know if there",
    "are any utility programs you would like to see.",
    "",
    "",
    "",
    "",
    "You may contact Quenby at the following address:",
    "",
    "Attn: Q. Quenby",
    "Quenby Software",
    "P.O. Box 1024",
    "Springfield, IL 62704",
};
constexpr std::size_t kFirstContactRow = 15;  // index in kNoticeRows of row 18

}  // namespace

void Program::run() {
  ListingState& s = p_.state;
  p_.trap.setStatement(1000);
  prepareRun(
      p_.files, p_.store, p_.trap, [&s] { s.clear(); }, storeBytes_);
  p_.trap.setStatement(1010);
  p_.trap.arm();
  p_.trap.setStatement(1020);
  p_.screen.clearScreen();
  showNoticeScreen();
  p_.trap.setStatement(1200);
  p_.header.captureDateTime();
  p_.trap.setStatement(1210);
  p_.screen.clearScreen();
  p_.screen.setKeyLine(0);
  p_.screen.selectScreenMode(0, 0, 0);
  p_.screen.setScreenWidth(80);
  p_.trap.setStatement(1220);
  s.inQuotes = 0;
  s.charCount = 0;
  s.pageNumber = 0;
  s.lineCount = 0;
  askFileName();
  p_.trap.setStatement(1300);
  p_.files.openInput(1, s.fileName);
  p_.trap.setStatement(1310);
  s.pageNumber = s.pageNumber + 1;
  p_.trap.setStatement(1320);
  p_.header.printPageHeader();
  p_.trap.setStatement(1330);
  p_.listing.listStatements();
  p_.trap.setStatement(1340);
  p_.termination.endProgram();
}

void Program::showNoticeScreen() {
  ScreenChannel& out = p_.channel;
  p_.trap.setStatement(1030);
  out.tabTo(34);
  out.printText({}, ItemEnding::kContinue);
  out.printText(kTitle, ItemEnding::kEndLine);
  out.tabTo(20);
  out.printText({}, ItemEnding::kContinue);
  out.printText(kSubtitle, ItemEnding::kEndLine);
  for (std::size_t i = 0; i < kNoticeRows.size(); ++i) {
    if (i >= kFirstContactRow) out.printText(kContactIndent, ItemEnding::kContinue);
    out.printText(kNoticeRows[i], ItemEnding::kEndLine);
  }
  p_.trap.setStatement(1170);
  p_.screen.locate(23, 1);
  out.printText("Press any key to continue", ItemEnding::kContinue);
  p_.trap.setStatement(1180);
  do {
    p_.state.keyText = p_.keyboard.pollKey();
  } while (p_.state.keyText.empty());
  p_.trap.setStatement(1190);
  out.printText({}, ItemEnding::kEndLine);
}

void Program::askFileName() {
  ScreenChannel& out = p_.channel;
  p_.trap.setStatement(1230);
  out.printText("ENTER THE NAME OF THE FILE THAT YOU WISH TO PRINT.", ItemEnding::kEndLine);
  out.printText({}, ItemEnding::kEndLine);
  p_.trap.setStatement(1240);
  do {
    p_.state.fileName = p_.editor.enterLine({}, EntryOptions{true, true});
  } while (p_.state.fileName.empty());
  p_.store.allocate(p_.state.fileName.size());
}

}  // namespace pagitor
