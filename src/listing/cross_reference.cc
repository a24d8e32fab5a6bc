#include "listing/cross_reference.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

#include "base/cp437.h"
#include "listing/listing_loop.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "output/print_channel.h"

namespace pagitor {
namespace {

// The keywords that matter here, by token.
namespace token {
constexpr std::uint16_t kGoto = 0x89, kRun = 0x8A, kRestore = 0x8C, kGosub = 0x8D, kReturn = 0x8E,
                        kList = 0x93, kOn = 0x95, kLlist = 0x9E, kElse = 0xA1, kEdit = 0xA6,
                        kError = 0xA7, kResume = 0xA8, kDelete = 0xA9, kKey = 0xC9, kThen = 0xCD,
                        kFn = 0xD1, kErl = 0xD4, kCom = 0xFE90, kPlay = 0xFE93, kTimer = 0xFE94,
                        kPen = 0xFFA0, kStrig = 0xFFA2, kDef = 0x97, kOption = 0xB8, kOpen = 0xBA,
                        kField = 0xFE82, kName = 0xFE84, kChain = 0xFE8C;
}  // namespace token

// Words that a statement reads in place: the interpreter stores them as
// letters, but they are none of its variables. DEF SEG and OPTION BASE
// right after their keyword, the others anywhere in their statement.
struct InPlace {
  std::uint16_t statement;
  bool rightAfter;
  std::array<std::string_view, 6> words;  // empty where there are fewer
};
constexpr InPlace kInPlace[] = {
    {token::kDef, true, {"SEG"}},
    {token::kOption, true, {"BASE"}},
    {token::kOpen, false, {"OUTPUT", "APPEND", "RANDOM", "AS", "ACCESS", "SHARED"}},
    {token::kName, false, {"AS"}},
    {token::kField, false, {"AS"}},
    {token::kChain, false, {"ALL"}},
};

// The words that the statement begun by |keyword| reads in place; null
// for the other statements.
const InPlace* inPlaceOf(std::uint16_t keyword) {
  for (const InPlace& entry : kInPlace) {
    if (entry.statement == keyword) return &entry;
  }
  return nullptr;
}

// Whether |name| is one of the words of |entry|; |rightAfter| when it
// stands right after the statement's keyword.
bool readInPlace(const InPlace& entry, bool rightAfter, std::string_view name) {
  if (entry.rightAfter && !rightAfter) return false;
  return std::any_of(entry.words.begin(), entry.words.end(), [&](std::string_view word) {
    return !word.empty() && sameLetters(name, word);
  });
}

// ON ERROR, ON KEY(n), ON TIMER(n) and the other events: GOTO or GOSUB 0
// after them turns the trap off and refers to no line.
bool isEvent(std::uint16_t keyword) {
  switch (keyword) {
    case token::kError:
    case token::kKey:
    case token::kTimer:
    case token::kCom:
    case token::kPen:
    case token::kPlay:
    case token::kStrig:
      return true;
    default:
      return false;
  }
}

constexpr std::uint32_t kNoNumber = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kLongestJump = 60;  // the text of a computed jump, at most
constexpr std::size_t kNameField = 10;    // a variable's name, left-aligned
constexpr std::size_t kNameLength = 40;   // the characters of a name that count
constexpr std::size_t kNumberField = 5;
constexpr std::size_t kFirstSettle = 65536;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number that |digits| begins with, as far as it fits; kNoNumber for a
// number that does not fit.
std::uint32_t numberOf(std::string_view digits) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < digits.size() && isDigit(digits[i]); ++i) {
    value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    if (value >= kNoNumber) return kNoNumber - 1;
  }
  return static_cast<std::uint32_t>(value);
}

std::size_t digitsOf(std::uint64_t value) {
  std::size_t digits = 1;
  while (value >= 10) value /= 10, ++digits;
  return digits;
}

// |value| right-aligned in a field of |width|.
void appendField(std::string& row, std::uint64_t value, std::size_t width) {
  char digits[20];  // backwards
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  row.append(width > count ? width - count : 0, ' ');
  while (count > 0) row += digits[--count];
}

// Rows of an entry and its numbers: |entry| first, then each number in a
// field of |width| after a blank, a new row indented by |indent| when the
// row is full.
class NumberRows {
 public:
  NumberRows(const std::function<void(std::string_view)>& row, std::size_t indent,
             std::size_t width)
      : row_(row), indent_(indent), width_(width) {}
  void start(std::string entry) {
    text_ = std::move(entry);
    if (text_.size() > indent_) flush();
  }
  void add(std::uint64_t number) {
    if (text_.size() + 1 + width_ > CrossReference::kRowWidth) flush();
    text_ += ' ';
    appendField(text_, number, width_);
  }
  void end() {
    const std::size_t last = text_.find_last_not_of(' ');
    if (last != std::string::npos) row_(std::string_view(text_).substr(0, last + 1));
    text_.clear();
  }

 private:
  void flush() {
    end();
    text_.assign(indent_, ' ');
  }

  const std::function<void(std::string_view)>& row_;
  std::size_t indent_;
  std::size_t width_;
  std::string text_;
};

std::string counted(std::uint64_t count, std::string_view one, std::string_view more) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : more);
}

// Whether what |lexer| reads next is line numbers, one or (|list|) more
// after commas, up to the statement's end, an ELSE or a remark; not an
// expression such as N or 100*K+10.
bool jumpsToNumbers(BasicLexer lexer, bool list) {
  for (;;) {
    const BasicPiece number = lexer.next();
    if (number.kind != BasicPieceKind::kNumber || !isDigit(number.text.front())) return false;
    const BasicPiece after = lexer.next();
    if (list && after.kind == BasicPieceKind::kOther && after.text == ",") continue;
    return after.kind == BasicPieceKind::kEnd || after.kind == BasicPieceKind::kRemark ||
           (after.kind == BasicPieceKind::kOther && after.text == ":") ||
           (after.kind == BasicPieceKind::kKeyword && after.token == token::kElse);
  }
}

}  // namespace

struct CrossReference::LineReader {
  BasicLexer lexer;
  std::uint32_t number;
  bool inOn = false;                 // in an ON statement: GOTO and GOSUB take a list
  bool onEvent = false;              // ... of an event (ON ERROR, ON KEY(n), ...)
  bool afterOn = false;              // the last piece was ON
  bool afterFn = false;              // the last piece was FN: a function's name follows
  bool statementStart = true;        // the next piece begins a statement
  const InPlace* inPlace = nullptr;  // the words that the statement reads in place
  bool afterStatement = false;       // the last piece was the statement's keyword
};

void CrossReference::Pairs::add(std::uint32_t key, std::uint32_t line) {
  pairs_.push_back(static_cast<std::uint64_t>(key) << 32 | line);
  // Kept once each when they have grown well past the last count: a
  // program listed many times over holds no more than once.
  if (pairs_.size() >= 2 * settledSize_ + kFirstSettle) settled();
}

const std::vector<std::uint64_t>& CrossReference::Pairs::settled() {
  if (pairs_.size() != settledSize_) {
    // Those since the last time sorted, then merged with the rest.
    const auto added = pairs_.begin() + static_cast<std::ptrdiff_t>(settledSize_);
    std::sort(added, pairs_.end());
    std::inplace_merge(pairs_.begin(), added, pairs_.end());
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
    settledSize_ = pairs_.size();
  }
  return pairs_;
}

void CrossReference::take(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      pending_.append(bytes);
      return;
    }
    std::string_view text = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (!pending_.empty()) {
      pending_.append(text);
      text = pending_;
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text);
    pending_.clear();
  }
}

void CrossReference::endOfFile() {
  const std::size_t kept = pending_.find_last_not_of('\0') + 1;  // npos + 1 is 0
  pending_.resize(kept);
  if (!pending_.empty()) line(pending_);
  pending_.clear();
}

void CrossReference::line(std::string_view text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos || !isDigit(text[at])) return;  // no program line
  const std::uint32_t number = numberOf(text.substr(at));
  while (at < text.size() && isDigit(text[at])) ++at;
  ++linesRead_;
  define(number);
  LineReader reader{BasicLexer(keywords_, text.substr(at)), number};
  for (BasicPiece piece = reader.lexer.next(); piece.kind != BasicPieceKind::kEnd;
       piece = reader.lexer.next()) {
    statementPiece(reader, piece);
  }
}

void CrossReference::statementPiece(LineReader& reader, const BasicPiece& piece) {
  const bool afterOn = std::exchange(reader.afterOn, false);
  const bool afterFn = std::exchange(reader.afterFn, false);
  const bool afterStatement = std::exchange(reader.afterStatement, false);
  if (std::exchange(reader.statementStart, false)) {
    reader.afterStatement = piece.kind == BasicPieceKind::kKeyword;
    reader.inPlace = reader.afterStatement ? inPlaceOf(piece.token) : nullptr;
  }
  if (piece.kind == BasicPieceKind::kName) {
    if (reader.inPlace != nullptr && !afterFn &&
        readInPlace(*reader.inPlace, afterStatement, piece.text)) {
      return;
    }
    nameUsed(reader, piece.text, afterFn);
    return;
  }
  if (piece.kind == BasicPieceKind::kOther && piece.text == ":") {
    reader.inOn = reader.onEvent = false;
    reader.statementStart = true;
    return;
  }
  if (piece.kind != BasicPieceKind::kKeyword) return;
  if (piece.token == token::kThen || piece.token == token::kElse) reader.statementStart = true;
  if (afterOn) reader.onEvent = isEvent(piece.token);
  switch (piece.token) {
    case token::kOn:
      reader.inOn = reader.afterOn = true;
      reader.onEvent = false;
      break;
    case token::kFn:
      reader.afterFn = true;
      break;
    case token::kGoto:
    case token::kGosub:
      if (!jumpsToNumbers(reader.lexer, reader.inOn)) {
        std::string jump(basicKeywordOf(piece.token));
        const std::string_view rest = reader.lexer.restOfStatement();
        if (!rest.empty()) jump += " " + std::string(rest);
        // A control byte would move the paper as the row prints: a blank stands for it.
        std::replace_if(
            jump.begin(), jump.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; },
            ' ');
        if (jump.size() > kLongestJump) jump.resize(kLongestJump);
        jump.resize(jump.find_last_not_of(' ') + 1);
        computed_.emplace(reader.number, std::move(jump));
        break;
      }
      lineNumberList(reader, reader.inOn, reader.onEvent);
      break;
    case token::kThen:
    case token::kElse:
    case token::kRestore:
    case token::kReturn:
    case token::kRun:
    case token::kEdit:
      lineNumberList(reader, false, false);
      break;
    case token::kResume:  // RESUME 0 resumes at the failed statement
      lineNumberList(reader, false, true);
      break;
    case token::kList:
    case token::kLlist:
    case token::kDelete:
      lineRange(reader);
      break;
    case token::kErl:
      // ERL = 100, ERL <> 100, ...: the number is a line's.
      for (int i = 0; i < 2; ++i) {
        const char next = reader.lexer.peek();
        if (next == '\0' || std::string_view("=<>").find(next) == std::string_view::npos) break;
        reader.lexer.next();
      }
      lineNumberList(reader, false, false);
      break;
    default:
      break;
  }
}

void CrossReference::lineNumberList(LineReader& reader, bool list, bool zeroIsNone) {
  while (isDigit(reader.lexer.peek())) {
    const std::uint32_t target = numberOf(reader.lexer.next().text);
    if (target != 0 || !zeroIsNone) references_.add(target, reader.number);
    if (!list || reader.lexer.peek() != ',') return;
    reader.lexer.next();
  }
}

void CrossReference::lineRange(LineReader& reader) {
  lineNumberList(reader, false, false);
  if (reader.lexer.peek() != '-') return;
  reader.lexer.next();
  lineNumberList(reader, false, false);
}

void CrossReference::nameUsed(LineReader& reader, std::string_view name, bool function) {
  std::string key = function ? "FN" : "";
  // The interpreter tells names apart by their first 40 characters.
  const bool marked = std::string_view("$%!#").find(name.back()) != std::string_view::npos;
  const std::string_view letters = name.substr(0, name.size() - (marked ? 1 : 0));
  for (char c : letters.substr(0, kNameLength)) {
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  if (marked) key += name.back();
  const char next = reader.lexer.peek();
  if (!function && (next == '(' || next == '[')) key += '(';
  const auto [found, added] =
      nameIndex_.try_emplace(std::move(key), static_cast<std::uint32_t>(names_.size()));
  if (added) {
    names_.push_back(found->first);
    occurrences_.push_back(0);
    lastLine_.push_back(-1);
  }
  const std::uint32_t index = found->second;
  ++occurrences_[index];
  if (std::exchange(lastLine_[index], linesRead_) != linesRead_) uses_.add(index, reader.number);
}

void CrossReference::define(std::uint32_t number) {
  if (number < definedLow_.size()) {
    definedLow_[number] = true;
  } else {
    definedHigh_.push_back(number);
  }
}

bool CrossReference::defined(std::uint32_t number) const {
  if (number < definedLow_.size()) return definedLow_[number];
  return std::binary_search(definedHigh_.begin(), definedHigh_.end(), number);
}

void CrossReference::rows(const std::function<void(std::string_view)>& row) {
  endOfFile();
  std::sort(definedHigh_.begin(), definedHigh_.end());
  definedHigh_.erase(std::unique(definedHigh_.begin(), definedHigh_.end()), definedHigh_.end());
  referenceRows(row);
  computedRows(row);
  variableRows(row);
}

void CrossReference::referenceRows(const std::function<void(std::string_view)>& row) {
  const std::vector<std::uint64_t>& pairs = references_.settled();
  std::uint64_t widest = 0;
  for (std::uint64_t pair : pairs) widest = std::max({widest, pair >> 32, pair & 0xFFFFFFFF});
  const std::size_t width = std::max(kNumberField, digitsOf(widest));
  row("LINE REFERENCES   (A LINE, THEN THE LINES THAT REFER TO IT; * NO SUCH LINE)");
  row("");
  NumberRows numbers(row, width + 1, width);
  std::uint64_t referredLines = 0;
  std::uint64_t missing = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto target = static_cast<std::uint32_t>(pairs[i] >> 32);
    if (i == 0 || target != pairs[i - 1] >> 32) {
      numbers.end();
      std::string entry;
      appendField(entry, target, width);
      const bool there = defined(target);
      entry += there ? ' ' : '*';
      ++(there ? referredLines : missing);
      numbers.start(std::move(entry));
    }
    numbers.add(pairs[i] & 0xFFFFFFFF);
  }
  numbers.end();
  const auto lines =
      static_cast<std::uint64_t>(std::count(definedLow_.begin(), definedLow_.end(), true) +
                                 static_cast<std::ptrdiff_t>(definedHigh_.size()));
  if (!pairs.empty()) row("");
  row(counted(lines, "LINE: ", "LINES: ") + std::to_string(referredLines) + " REFERRED TO, " +
      std::to_string(lines - referredLines) + " NOT REFERRED TO");
  if (missing > 0) {
    row(counted(missing, "NUMBER", "NUMBERS") + " REFERRED TO THAT NO LINE HAS (*)");
  }
}

void CrossReference::computedRows(const std::function<void(std::string_view)>& row) {
  if (computed_.empty()) return;
  std::uint32_t widest = 0;
  for (const auto& [number, jump] : computed_) widest = std::max(widest, number);
  const std::size_t width = std::max(kNumberField, digitsOf(widest));
  row("");
  row("COMPUTED JUMPS   (A LINE, THEN A JUMP IN IT TO NO LINE NUMBER)");
  row("");
  for (const auto& [number, jump] : computed_) {
    std::string text;
    appendField(text, number, width);
    text += "  " + jump;
    if (text.size() > kRowWidth) text.resize(kRowWidth);
    row(text);
  }
}

void CrossReference::variableRows(const std::function<void(std::string_view)>& row) {
  const std::vector<std::uint64_t>& pairs = uses_.settled();
  std::uint64_t widest = 0;
  for (std::uint64_t pair : pairs) widest = std::max(widest, pair & 0xFFFFFFFF);
  const std::size_t width = std::max(kNumberField, digitsOf(widest));
  // Where each name's lines begin among the pairs, which are in the order of the names' indexes.
  std::vector<std::size_t> firstPair(names_.size() + 1, pairs.size());
  for (std::size_t i = pairs.size(); i-- > 0;) firstPair[pairs[i] >> 32] = i;
  for (std::size_t n = names_.size(); n-- > 0;)
    firstPair[n] = std::min(firstPair[n], firstPair[n + 1]);
  std::vector<std::uint32_t> order(names_.size());
  std::iota(order.begin(), order.end(), 0U);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return names_[a] < names_[b]; });

  row("");
  row("VARIABLES   (A NAME, THEN THE LINES THAT USE IT; * USED ONCE)");
  row("");
  NumberRows numbers(row, kNameField + 1, width);
  std::uint64_t once = 0;
  for (std::uint32_t index : order) {
    std::string entry = names_[index];
    if (entry.size() < kNameField) entry.resize(kNameField, ' ');
    entry += occurrences_[index] == 1 ? '*' : ' ';
    once += occurrences_[index] == 1 ? 1 : 0;
    numbers.start(std::move(entry));
    for (std::size_t i = firstPair[index]; i < firstPair[index + 1]; ++i) {
      numbers.add(pairs[i] & 0xFFFFFFFF);
    }
    numbers.end();
  }
  if (!names_.empty()) row("");
  row(counted(names_.size(), "VARIABLE, ", "VARIABLES, ") + std::to_string(once) +
      " USED ONCE (*)");
}

void CrossReference::printAppendix() {
  state_.pageNumber = state_.pageNumber + 1;
  header_.printPageHeader();
  // Each row is held until the next: a page's last row stays open, as a
  // statement's line does, so that its form feed goes out on it.
  std::string held;
  bool holding = false;
  rows([&](std::string_view text) {
    if (holding) {
      const bool full = state_.lineCount >= ListingLoop::kPageLength;
      printer_.printText(held, full ? ItemEnding::kContinue : ItemEnding::kEndLine);
      if (full) header_.breakPage();
    }
    held.assign(text);
    holding = true;
    ++state_.lineCount;
  });
  if (holding) printer_.printText(held, ItemEnding::kContinue);
  header_.ejectPage();
}

}  // namespace pagitor
