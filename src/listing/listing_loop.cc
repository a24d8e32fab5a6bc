#include "listing/listing_loop.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "errors/string_store.h"
#include "input/file_layer.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "output/print_channel.h"

namespace pagitor {
namespace {

constexpr char kQuote = '"';
constexpr char kColon = ':';
constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';
constexpr char kFormFeed[] = "\f";
// The bytes the loop looks at: the rest are only appended. (A table, not
// comparisons: a branch on whether a byte is a letter or a digit would be
// mispredicted all the time.)
constexpr std::array<bool, 256> kMarked = [] {
  std::array<bool, 256> marked{};
  for (const char c : {kQuote, kColon, kLineFeed, static_cast<char>(FileLayer::kEndOfFile)}) {
    marked[static_cast<unsigned char>(c)] = true;
  }
  return marked;
}();
// Each threshold that charCount exceeds adds a counted line.
constexpr long kExtraLineThresholds[] = {80, 160, 240};

}  // namespace

void ListingLoop::listStatements() {
  // lastChar holds a one-byte text from the first read to the end of the run.
  store_.take(1);
  for (;;) {
    const Ending ending = collectStatement();
    if (ending == Ending::kDataEnd) {
      // The data ended inside a statement: what is left of it once the
      // padding is dropped is the last statement.
      dropPadding();
      if (state_.statement.empty()) break;
    } else if (ending == Ending::kLineFeed) {
      cutLineEnd();
    }
    // A full page is broken when the next statement is there to print, so
    // the padding of a file without an end byte never makes a page of its own.
    if (state_.lineCount >= kPageLength) header_.breakPage();
    printStatement();
    if (ending == Ending::kDataEnd || files_.atEnd(kInputFile)) break;
  }
  finish();
}

// The statement text is lengthened by one byte for every byte read, each
// copy made while the old text still takes its room. Nothing else takes room
// meanwhile, so the store can tell at the start how long the text may grow,
// and take the text once, at the end; the byte beyond that length is the one
// whose lengthening raises 14, as it would have byte by byte. The counts
// stay in locals, which the byte loop keeps in registers: charCount is the
// text's length until the line end is cut, and lastChar its last byte.
ListingLoop::Ending ListingLoop::collectStatement() {
  FileLayer& files = files_;
  Window window = openWindow();
  std::size_t length = 0;
  int inQuotes = 0;
  Ending ending = Ending::kColon;
  try {
    for (;;) {
      const std::uint8_t byte = files.readByte(kInputFile);
      if (!kMarked[byte]) {
        if (length == window.stop) window = widen(length);
        window.bytes[length++] = static_cast<char8_t>(byte);
        continue;
      }
      // The end byte is not kept: it is handed out once the data has ended.
      // (Only the keyboard hands it out as a key; its end test raises.)
      if (byte == FileLayer::kEndOfFile && files.atEnd(kInputFile)) {
        ending = Ending::kDataEnd;
        break;
      }
      if (length == window.stop) window = widen(length);
      window.bytes[length++] = static_cast<char8_t>(byte);
      if (byte == kQuote) {
        inQuotes = 1 - inQuotes;
      } else if (byte == kColon && inQuotes == 0) {
        break;
      } else if (byte == kLineFeed) {
        inQuotes = 0;
        ending = Ending::kLineFeed;
        break;
      }
    }
  } catch (...) {
    keep(length, inQuotes, false);
    throw;
  }
  keep(length, inQuotes, ending == Ending::kDataEnd);
  return ending;
}

ListingLoop::Window ListingLoop::openWindow() {
  constexpr std::size_t kFirstSize = 256;
  if (scratch_.size() < kFirstSize) scratch_.resize(kFirstSize);
  charged_ = 0;
  longest_ = store_.longestByOneByte(0);
  return Window{scratch_.data(), std::min(longest_, scratch_.size())};
}

ListingLoop::Window ListingLoop::widen(std::size_t length) {
  if (length == longest_) {
    charge(length);
    store_.lengthen(length, length + 1);  // raises 14
    charged_ = length + 1;
    longest_ = store_.longestByOneByte(charged_);
  }
  if (length == scratch_.size()) scratch_.resize(2 * length);
  return Window{scratch_.data(), std::min(longest_, scratch_.size())};
}

void ListingLoop::keep(std::size_t length, int inQuotes, bool endByte) {
  ListingState& s = state_;
  s.statement.assign(reinterpret_cast<const char*>(scratch_.data()), length);
  s.charCount = static_cast<long>(length);
  s.inQuotes = inQuotes;
  if (endByte) {
    s.lastChar = static_cast<char>(FileLayer::kEndOfFile);
  } else if (length != 0) {
    s.lastChar = s.statement.back();
  }
  charge(length);
}

void ListingLoop::charge(std::size_t length) {
  if (length == charged_) return;
  store_.lengthen(charged_, length);  // fits: every one-byte step up to |length| did
  charged_ = length;
}

void ListingLoop::cutLineEnd() {
  // A line feed alone ends the lines of files saved on this host, so only a
  // carriage return that is there is cut with it. A statement of a lone line
  // feed becomes the empty statement: the cut never goes below zero bytes,
  // so it cannot fail (with 5) as a cut of two bytes would.
  std::string& statement = state_.statement;
  const std::size_t length = statement.size();
  const bool withReturn = length >= 2 && statement[length - 2] == kReturn;
  const std::size_t kept = length - (withReturn ? 2 : 1);
  store_.lengthen(length, kept);
  statement.resize(kept);
}

void ListingLoop::dropPadding() {
  std::string& statement = state_.statement;
  const std::size_t last = statement.find_last_not_of('\0');
  const std::size_t kept = last == std::string::npos ? 0 : last + 1;
  if (kept == statement.size()) return;
  store_.lengthen(statement.size(), kept);
  state_.charCount -= static_cast<long>(statement.size() - kept);  // the padding is no program text
  statement.resize(kept);
}

void ListingLoop::printStatement() {
  ListingState& s = state_;
  const char first = s.statement.empty() ? '\0' : s.statement.front();
  const int column = first >= '1' && first <= '9' ? 1 : 7;
  printer_.tabTo(column);
  printer_.printText({}, ItemEnding::kContinue);
  printer_.printText(s.statement, ItemEnding::kContinue);
  for (long threshold : kExtraLineThresholds) {
    if (s.charCount > threshold) ++s.lineCount;
  }
  s.charCount = 0;
  store_.release(s.statement.size());
  s.statement.clear();
  ++s.lineCount;
}

void ListingLoop::finish() {
  files_.closeAll();
  printer_.printText(kFormFeed, ItemEnding::kEndLine);
  printer_.handOver();
}

}  // namespace pagitor
