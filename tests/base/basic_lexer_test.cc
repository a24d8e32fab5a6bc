// The lexer of BASIC lines: words read as the interpreter reads a typed line.

#include "base/basic_lexer.h"

#include <gtest/gtest.h>

#include <string>

namespace pagitor {
namespace {

// The pieces of |line| as "kind:text", blank-separated; K keyword, N name,
// # number, S string, R remark, D data, O anything else.
std::string piecesOf(std::string_view line) {
  const BasicKeywordIndex keywords;
  BasicLexer lexer(keywords, line);
  std::string all;
  for (BasicPiece piece = lexer.next(); piece.kind != BasicPieceKind::kEnd; piece = lexer.next()) {
    static constexpr char kKinds[] = "KN#SRDO";
    all += (all.empty() ? "" : " ") + std::string(1, kKinds[static_cast<int>(piece.kind)]) + ":" +
           std::string(piece.text);
  }
  return all;
}

TEST(BasicLexer, ReadsWordsAsTheInterpreterReadsATypedLine) {
  const struct {
    const char* line;
    const char* pieces;
  } cases[] = {
      // The longest keyword where a word begins; keywords run together.
      {"IFX>3THEN100", "K:IF N:X O:> #:3 K:THEN #:100"},
      {"FORI=1TO10STEP2", "K:FOR N:I O:= #:1 K:TO #:10 K:STEP #:2"},
      {"INPUTA$:LOCATE1,1:LOCX", "K:INPUT N:A$ O:: K:LOCATE #:1 O:, #:1 O:: K:LOC N:X"},
      {"printx;y", "K:print N:x O:; N:y"},
      // A name holds the keywords inside it; one that begins with one is that keyword.
      {"SCORE=TOTAL", "N:SCORE O:= K:TO N:TAL"},
      {"A.B1%=FNF(2)", "N:A.B1% O:= K:FN N:F O:( #:2 O:)"},
      // Strings, remarks and DATA are not read for words.
      {"PRINT \"GOTO 10\";A", "K:PRINT S:\"GOTO 10\" O:; N:A"},
      {"X=1:REM GOTO 10: Y", "N:X O:= #:1 O:: R:REM GOTO 10: Y"},
      {"X=1 ' GOTO 10", "N:X O:= #:1 R:' GOTO 10"},
      {"DATA 1,\"A:B\",GOTO:GOTO 5", "K:DATA D:1,\"A:B\",GOTO O:: K:GOTO #:5"},
      {"PRINT \"OPEN", "K:PRINT S:\"OPEN"},
      // Numbers: exponents only where digits follow, hexadecimal and octal.
      {"X=1E5+2.5D-3+.5#+7%", "N:X O:= #:1E5 O:+ #:2.5D-3 O:+ #:.5# O:+ #:7%"},
      {"THEN100ELSE200", "K:THEN #:100 K:ELSE #:200"},
      {"Y=&HFF+&O17+&7", "N:Y O:= #:&HFF O:+ #:&O17 O:+ #:&7"},
      {"PRINT TAB(5);MID$(A$,1)", "K:PRINT K:TAB( #:5 O:) O:; K:MID$ O:( N:A$ O:, #:1 O:)"},
  };
  for (const auto& c : cases) EXPECT_EQ(piecesOf(c.line), c.pieces) << c.line;
}

TEST(BasicLexer, TellsTheRestOfAStatement) {
  const BasicKeywordIndex keywords;
  BasicLexer lexer(keywords, "GOTO  N*10 + \"A:B\" : PRINT");
  EXPECT_EQ(lexer.next().text, "GOTO");
  EXPECT_EQ(lexer.peek(), 'N');
  EXPECT_EQ(lexer.restOfStatement(), "N*10 + \"A:B\"");
  EXPECT_EQ(lexer.next().text, "N");  // nothing was taken
}

}  // namespace
}  // namespace pagitor
