#ifndef PAGITOR_BASE_BASIC_LEXER_H_
#define PAGITOR_BASE_BASIC_LEXER_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/basic_keywords.h"

namespace pagitor {

/// What a piece of a BASIC line is.
enum class BasicPieceKind {
  kKeyword,  ///< a keyword of basicKeywords(), as the interpreter reads it
  kName,     ///< a variable's name with its type mark, if any
  kNumber,   ///< a numeric constant (&H and &O ones too)
  kString,   ///< a double-quoted text, its quotes included
  kRemark,   ///< the rest of the line after REM or '
  kData,     ///< what follows DATA, up to a colon outside quotes
  kOther,    ///< one byte of anything else: operators, parentheses, the colon
  kEnd,      ///< the line is read
};

/// A piece of a line: its kind and its bytes in the line.
struct BasicPiece {
  BasicPieceKind kind = BasicPieceKind::kEnd;
  std::string_view text;
  std::uint16_t token = 0;  ///< the keyword's token, for kKeyword
};

/// The keywords that begin with a letter, by that letter: the table the
/// lexer looks a word up in.
class BasicKeywordIndex {
 public:
  BasicKeywordIndex();
  /// The keyword that the word of |length| bytes at the start of |text| is,
  /// in any letter case: the word itself, or the word and the `$` or `(`
  /// after it (MID$, TAB(); null when it is none.
  const BasicKeyword* wordAt(std::string_view text, std::size_t length) const;

 private:
  std::array<std::vector<const BasicKeyword*>, 26> byLetter_;
};

/// Reads one program line, without its line number, as the interpreter
/// reads a typed line: blanks apart, outside double quotes, remarks and
/// DATA, a word of letters, digits and full stops is a keyword where the
/// whole word is one, else a name (with a type mark after it, if any):
/// keywords at its start or inside it belong to it, so TOTAL and IFLAG are
/// names and IF X>3 THEN 100 is IF, X, >, 3, THEN, 100. Two words are read
/// at their start: FN begins a function's name (FNA is FN, A), and at a
/// statement's start PRINT begins a longer word but that of an assignment
/// (the interpreter lists ?A as PRINTA, so PRINTA is PRINT, A; PRINTED=1
/// assigns PRINTED).
class BasicLexer {
 public:
  /// Reads |line| with the keywords of |keywords| (which outlives the lexer).
  BasicLexer(const BasicKeywordIndex& keywords, std::string_view line)
      : keywords_(keywords), line_(line) {}

  /// The next piece; kEnd from the end of the line on.
  BasicPiece next();
  /// The next byte that is not a blank, without taking it; 0 at the end.
  char peek();
  /// The rest of the line from the next piece on, up to the colon that
  /// ends its statement (outside quotes) or the line's end, its blanks
  /// at either end left off; nothing is taken.
  std::string_view restOfStatement();

 private:
  void skipBlanks();
  BasicPiece take(BasicPieceKind kind, std::size_t length, std::uint16_t token = 0);
  BasicPiece word();
  std::size_t numberLength() const;
  std::size_t wordLength() const;
  std::size_t nameLength() const;
  std::size_t dataLength() const;

  const BasicKeywordIndex& keywords_;
  std::string_view line_;
  std::size_t at_ = 0;
  bool dataNext_ = false;       // the last piece was DATA
  bool nameNext_ = false;       // ... FN: a function's name follows
  bool statementStart_ = true;  // a statement begins with the next piece
};

}  // namespace pagitor

#endif  // PAGITOR_BASE_BASIC_LEXER_H_
