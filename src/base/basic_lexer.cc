#include "base/basic_lexer.h"

#include <algorithm>
#include <utility>

namespace pagitor {
namespace {

constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool isTypeMark(char c) { return c == '$' || c == '%' || c == '!' || c == '#'; }

// Whether |text| begins with |keyword| (in capitals), in any letter case.
bool beginsWith(std::string_view text, std::string_view keyword) {
  return keyword.size() <= text.size() && std::equal(keyword.begin(), keyword.end(), text.begin(),
                                                     [](char k, char c) { return k == upper(c); });
}

constexpr std::uint16_t kDataToken = 0x84, kRemToken = 0x8F, kPrintToken = 0x91, kElseToken = 0xA1,
                        kThenToken = 0xCD, kFnToken = 0xD1;

}  // namespace

BasicKeywordIndex::BasicKeywordIndex() {
  for (const BasicKeyword& keyword : basicKeywords()) {
    if (isLetter(keyword.text.front())) {
      byLetter_[static_cast<std::size_t>(keyword.text.front() - 'A')].push_back(&keyword);
    }
  }
}

const BasicKeyword* BasicKeywordIndex::wordAt(std::string_view text, std::size_t length) const {
  if (length == 0 || length > text.size() || !isLetter(text.front())) return nullptr;
  const bool marked = length < text.size() && (text[length] == '$' || text[length] == '(');
  for (const BasicKeyword* keyword : byLetter_[static_cast<std::size_t>(upper(text[0]) - 'A')]) {
    const std::string_view word = keyword->text;
    if (word.size() == length + 1 && !marked) continue;
    if ((word.size() == length || word.size() == length + 1) && beginsWith(text, word)) {
      return keyword;
    }
  }
  return nullptr;
}

void BasicLexer::skipBlanks() {
  while (at_ < line_.size() && isBlank(line_[at_])) ++at_;
}

char BasicLexer::peek() {
  skipBlanks();
  return at_ < line_.size() ? line_[at_] : '\0';
}

std::string_view BasicLexer::restOfStatement() {
  skipBlanks();
  const std::size_t start = at_;
  std::size_t end = start;
  for (bool quoted = false; end < line_.size() && (quoted || line_[end] != ':'); ++end) {
    if (line_[end] == '"') quoted = !quoted;
  }
  while (end > start && isBlank(line_[end - 1])) --end;
  return line_.substr(start, end - start);
}

BasicPiece BasicLexer::take(BasicPieceKind kind, std::size_t length, std::uint16_t token) {
  const BasicPiece piece{kind, line_.substr(at_, length), token};
  at_ += length;
  return piece;
}

BasicPiece BasicLexer::next() {
  skipBlanks();
  if (dataNext_) {
    dataNext_ = false;
    return take(BasicPieceKind::kData, dataLength());
  }
  if (at_ >= line_.size()) return {};
  const std::string_view rest = line_.substr(at_);
  const char c = rest.front();
  if (isLetter(c)) return word();
  statementStart_ = c == ':';
  nameNext_ = false;
  if (c == '"') {
    const std::size_t close = rest.find('"', 1);
    return take(BasicPieceKind::kString, close == std::string_view::npos ? rest.size() : close + 1);
  }
  if (c == '\'') return take(BasicPieceKind::kRemark, rest.size());
  if (isDigit(c) || c == '&' || (c == '.' && rest.size() > 1 && isDigit(rest[1]))) {
    return take(BasicPieceKind::kNumber, numberLength());
  }
  return take(BasicPieceKind::kOther, 1);
}

BasicPiece BasicLexer::word() {
  const std::string_view rest = line_.substr(at_);
  const bool statementStart = std::exchange(statementStart_, false);
  if (std::exchange(nameNext_, false)) return take(BasicPieceKind::kName, nameLength());
  const std::size_t length = wordLength();
  const auto begins = [&](std::string_view keyword) {
    return length > keyword.size() && beginsWith(rest, keyword);
  };
  if (begins("FN")) {
    nameNext_ = true;
    return take(BasicPieceKind::kKeyword, 2, kFnToken);
  }
  // ?A is listed PRINTA; PRINTED=1 is still an assignment.
  if (statementStart && begins("PRINT")) {
    const std::size_t after = line_.find_first_not_of(" \t", at_ + nameLength());
    if (after == std::string_view::npos || line_[after] != '=') {
      return take(BasicPieceKind::kKeyword, 5, kPrintToken);
    }
  }
  const BasicKeyword* keyword = keywords_.wordAt(rest, length);
  if (keyword == nullptr) return take(BasicPieceKind::kName, nameLength());
  // REM is a remark with its keyword; what DATA lists is the next piece.
  if (keyword->token == kRemToken) return take(BasicPieceKind::kRemark, rest.size(), kRemToken);
  dataNext_ = keyword->token == kDataToken;
  nameNext_ = keyword->token == kFnToken;
  statementStart_ = keyword->token == kThenToken || keyword->token == kElseToken;
  return take(BasicPieceKind::kKeyword, keyword->text.size(), keyword->token);
}

std::size_t BasicLexer::wordLength() const {
  const std::string_view rest = line_.substr(at_);
  std::size_t n = 1;
  while (n < rest.size() && (isLetter(rest[n]) || isDigit(rest[n]) || rest[n] == '.')) ++n;
  return n;
}

std::size_t BasicLexer::nameLength() const {
  const std::string_view rest = line_.substr(at_);
  std::size_t n = wordLength();
  if (n < rest.size() && isTypeMark(rest[n])) ++n;
  return n;
}

std::size_t BasicLexer::numberLength() const {
  const std::string_view rest = line_.substr(at_);
  std::size_t n = 0;
  const auto digitsWhile = [&](auto accepts) {
    while (n < rest.size() && accepts(rest[n])) ++n;
  };
  if (rest[0] == '&') {
    n = 1;
    const char base = n < rest.size() ? upper(rest[n]) : '\0';
    if (base == 'H') {
      ++n;
      digitsWhile([](char d) { return isDigit(d) || (upper(d) >= 'A' && upper(d) <= 'F'); });
    } else {
      if (base == 'O') ++n;
      digitsWhile([](char d) { return d >= '0' && d <= '7'; });
    }
    return n;
  }
  digitsWhile(isDigit);
  if (n < rest.size() && rest[n] == '.') {
    ++n;
    digitsWhile(isDigit);
  }
  // An exponent only where digits follow: 1E5, 2.5D-3; not 100ELSE.
  if (n < rest.size() && (upper(rest[n]) == 'E' || upper(rest[n]) == 'D')) {
    std::size_t digit = n + 1;
    if (digit < rest.size() && (rest[digit] == '+' || rest[digit] == '-')) ++digit;
    if (digit < rest.size() && isDigit(rest[digit])) {
      n = digit;
      digitsWhile(isDigit);
    }
  }
  if (n < rest.size() && (rest[n] == '!' || rest[n] == '#' || rest[n] == '%')) ++n;
  return n;
}

std::size_t BasicLexer::dataLength() const {
  const std::string_view rest = line_.substr(at_);
  std::size_t n = 0;
  for (bool quoted = false; n < rest.size() && (quoted || rest[n] != ':'); ++n) {
    if (rest[n] == '"') quoted = !quoted;
  }
  return n;
}

}  // namespace pagitor
