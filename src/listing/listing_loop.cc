#include "listing/listing_loop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "errors/error_code.h"
#include "errors/string_store.h"
#include "input/file_layer.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "output/print_channel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagitor {
namespace {

constexpr char kQuote = '"';
constexpr char kColon = ':';
constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';
constexpr char kFormFeed[] = "\f";
// The bytes that can end a statement or change the quote flag. (A table, not
// comparisons: a branch on whether a byte is a letter or a digit would be
// mispredicted all the time.)
constexpr std::array<bool, 256> kMarked = [] {
  std::array<bool, 256> marked{};
  for (const char c : {kQuote, kColon, kLineFeed}) marked[static_cast<unsigned char>(c)] = true;
  return marked;
}();
// Each threshold that charCount exceeds adds a counted line.
constexpr long kExtraLineThresholds[] = {80, 160, 240};

// The index in |bytes| of the first byte of kMarked, or its size. (Sixteen
// bytes at a time where the processor compares them at once.)
std::size_t findMarked(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i colon = _mm_set1_epi8(kColon);
  const __m128i lineFeed = _mm_set1_epi8(kLineFeed);
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    const __m128i marked =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, colon)),
                     _mm_cmpeq_epi8(block, lineFeed));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(marked));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  while (i < bytes.size() && !kMarked[bytes[i]]) ++i;
  return i;
}

// Whether |byte|, just read, ends the statement: a colon outside double
// quotes, or a line feed. Keeps |inQuotes| up to date.
bool endsStatement(std::uint8_t byte, int& inQuotes) {
  if (!kMarked[byte]) return false;
  if (byte == kQuote) {
    inQuotes = 1 - inQuotes;
    return false;
  }
  if (byte == kLineFeed) {
    inQuotes = 0;
    return true;
  }
  return inQuotes == 0;  // a colon
}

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
// whose lengthening raises 14, as it would have byte by byte. The bytes are
// scanned in place for those of kMarked, a run of the file's record at a
// time; readByte hands over the others one by one: the first byte of a
// record still to be read, the end byte, a key, and the byte beyond the
// length the store allows.
ListingLoop::Ending ListingLoop::collectStatement() {
  std::string& text = state_.statement;
  text.clear();
  const std::size_t longest = store_.longestByOneByte(0);
  int inQuotes = 0;
  bool dataEnd = false;
  try {
    for (;;) {
      const std::span<const std::uint8_t> run = files_.view(kInputFile);
      if (!run.empty() && text.size() < longest) {
        const std::size_t limit = std::min(run.size(), longest - text.size());
        std::size_t count = 0;
        bool ended = false;
        while (!ended && count < limit) {
          count += findMarked(run.subspan(count, limit - count));
          if (count < limit) ended = endsStatement(run[count++], inQuotes);
        }
        text.append(reinterpret_cast<const char*>(run.data()), count);
        files_.take(kInputFile, count);
        if (ended) break;
        continue;
      }
      const std::uint8_t byte = files_.readByte(kInputFile);
      // The end byte is not kept: it is handed out once the data has ended.
      // (Only the keyboard hands it out as a key; its end test raises.)
      if (byte == FileLayer::kEndOfFile && files_.atEnd(kInputFile)) {
        dataEnd = true;
        break;
      }
      // The lengthening the store foresaw it cannot take.
      if (text.size() == longest) raiseError(codes::kOutOfStringSpace);
      text.push_back(static_cast<char>(byte));
      if (endsStatement(byte, inQuotes)) break;
    }
  } catch (...) {
    keep(inQuotes, false);
    throw;
  }
  keep(inQuotes, dataEnd);
  if (dataEnd) return Ending::kDataEnd;
  return text.back() == kLineFeed ? Ending::kLineFeed : Ending::kColon;
}

void ListingLoop::keep(int inQuotes, bool endByte) {
  ListingState& s = state_;
  s.charCount = static_cast<long>(s.statement.size());
  s.inQuotes = inQuotes;
  if (endByte) {
    s.lastChar = static_cast<char>(FileLayer::kEndOfFile);
  } else if (!s.statement.empty()) {
    s.lastChar = s.statement.back();
  }
  store_.take(s.statement.size());  // fits: every one-byte step up to its length did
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
  printer_.endJob();
}

}  // namespace pagitor
