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
#include "listing/key_request.h"
#include "listing/listing_loop.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "output/print_channel.h"
#include "output/text_screen.h"
#include "platform/host.h"

namespace pagitor {
namespace {

constexpr int kTitleColumn = 34;
constexpr int kSubtitleColumn = 20;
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
  startListing();
  p_.listing.listStatements();
  p_.termination.endProgram();
}

void Program::startListing() {
  ListingState& s = p_.state;
  // Statements 1000 and 1010. A failure before the trap is armed can only
  // be the preparation's, and the fatal stop names 1000 for it; after that
  // the report takes every failure, so the flow marks no statement numbers.
  prepareRun(
      p_.files, p_.store, p_.trap, [&s] { s.clear(); }, storeBytes_);
  p_.trap.arm();
  p_.screen.clearScreen();
  showNoticeScreen();
  p_.header.captureDateTime();
  p_.screen.clearScreen();
  p_.screen.setKeyLine(TextScreen::kKeyLineOff);
  p_.screen.selectScreenMode(TextScreen::kTextMode, TextScreen::kColourOff, TextScreen::kFirstPage);
  p_.screen.setScreenWidth(kScreenColumns);
  s.inQuotes = false;
  s.charCount = 0;
  s.pageNumber = 0;
  s.lineCount = 0;
  askFileName();
  p_.files.openInput(ListingLoop::kInputFile, s.fileName);
  s.pageNumber = s.pageNumber + 1;
  p_.header.printPageHeader();
}

void Program::listNamedFile(const NamedFile& file) {
  ListingState& s = p_.state;
  prepareRun(
      p_.files, p_.store, p_.trap, [&s] { s.clear(); }, storeBytes_);
  p_.trap.arm();
  p_.header.captureDateTime();
  s.fileName = headerName(file.shownName);
  p_.store.allocate(s.fileName.size());
  p_.files.openInputPath(ListingLoop::kInputFile, file.path);
  s.pageNumber = 1;
  p_.header.printPageHeader();
  p_.listing.listStatements();
  p_.termination.endProgram();
}

std::string Program::headerName(std::string_view name) {
  constexpr std::string_view kCut = "...";
  if (name.size() <= kHeaderNameBytes) return std::string(name);
  return std::string(kCut) +
         std::string(name.substr(name.size() - (kHeaderNameBytes - kCut.size())));
}

void Program::showNoticeScreen() {
  ScreenChannel& out = p_.channel;
  out.tabTo(kTitleColumn);
  out.printText({}, ItemEnding::kContinue);
  out.printText(kTitle, ItemEnding::kEndLine);
  out.tabTo(kSubtitleColumn);
  out.printText({}, ItemEnding::kContinue);
  out.printText(kSubtitle, ItemEnding::kEndLine);
  for (std::size_t i = 0; i < kNoticeRows.size(); ++i) {
    if (i >= kFirstContactRow) out.printText(kContactIndent, ItemEnding::kContinue);
    out.printText(kNoticeRows[i], ItemEnding::kEndLine);
  }
  p_.screen.locate(key_request::kRow, 1);
  out.printText(key_request::kText, ItemEnding::kContinue);
  p_.state.keyText = p_.keyboard.awaitKey();
  out.printText({}, ItemEnding::kEndLine);
}

void Program::askFileName() {
  ScreenChannel& out = p_.channel;
  out.printText("ENTER THE NAME OF THE FILE THAT YOU WISH TO PRINT.", ItemEnding::kEndLine);
  out.printText({}, ItemEnding::kEndLine);
  do {
    p_.state.fileName =
        p_.editor.enterLine({}, EntryOptions{.noQuestionMark = true, .stayOnLine = true});
  } while (p_.state.fileName.empty());
  p_.store.allocate(p_.state.fileName.size());
}

}  // namespace pagitor
