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
      // A word is a keyword where the whole of it is one, in any case.
      {"IF X>3 THEN 100", "K:IF N:X O:> #:3 K:THEN #:100"},
      {"for i=1 to 10 step 2", "K:for N:i O:= #:1 K:to #:10 K:step #:2"},
      {"INPUT A$:LOCATE 1,1:LOC X", "K:INPUT N:A$ O:: K:LOCATE #:1 O:, #:1 O:: K:LOC N:X"},
      // A keyword at the start of a word or inside it belongs to it: the
      // interpreter stores TOT, IFLAG, OR1$ and TOG4 as names, and runs
      // like IFX>3THEN100 as names too.
      {"TOT=SCORE+IFLAG+OR1$+TOG4", "N:TOT O:= N:SCORE O:+ N:IFLAG O:+ N:OR1$ O:+ N:TOG4"},
      {"IFX>3THEN100ELSE20", "N:IFX O:> #:3 N:THEN100ELSE20"},
      {"REMAINDER=1:DATAIO$=\"A\":REM X",
       "N:REMAINDER O:= #:1 O:: N:DATAIO$ O:= S:\"A\" O:: R:REM X"},
      // A type mark ends a word: what follows begins the next.
      {"FOR I=1 TO N%STEP 2", "K:FOR N:I O:= #:1 K:TO N:N% K:STEP #:2"},
      // Keywords with a $ or ( take it; without it the word is a name.
      {"PRINT TAB(5);MID$(A$,1);TAB (2)",
       "K:PRINT K:TAB( #:5 O:) O:; K:MID$ O:( N:A$ O:, #:1 O:) O:; N:TAB O:( #:2 O:)"},
      {"TIME=TIMER:D$=DATE$+MIDX$", "N:TIME O:= K:TIMER O:: N:D$ O:= K:DATE$ O:+ N:MIDX$"},
      // FN begins a function's name, whatever follows it.
      {"A.B1%=FNF(2)+FNTOTAL+FN END",
       "N:A.B1% O:= K:FN N:F O:( #:2 O:) O:+ K:FN N:TOTAL O:+ K:FN N:END"},
      // Where a statement begins, PRINT begins a longer word (?Y2 is listed
      // PRINTY2) but for one assigned to. Elsewhere such a word is a name.
      {"PRINTY2:PRINTTAB(5);PRINTED", "K:PRINT N:Y2 O:: K:PRINT K:TAB( #:5 O:) O:; N:PRINTED"},
      {"PRINTED =1:PRINTER$=\"\"", "N:PRINTED O:= #:1 O:: N:PRINTER$ O:= S:\"\""},
      {"IF A THEN PRINTA ELSE PRINTB", "K:IF N:A K:THEN K:PRINT N:A K:ELSE K:PRINT N:B"},
      // Strings, remarks and DATA are not read for words.
      {"PRINT \"GOTO 10\";A", "K:PRINT S:\"GOTO 10\" O:; N:A"},
      {"X=1:REM GOTO 10: Y", "N:X O:= #:1 O:: R:REM GOTO 10: Y"},
      {"X=1 ' GOTO 10", "N:X O:= #:1 R:' GOTO 10"},
      {"DATA 1,\"A:B\",GOTO:GOTO 5", "K:DATA D:1,\"A:B\",GOTO O:: K:GOTO #:5"},
      {"PRINT \"OPEN", "K:PRINT S:\"OPEN"},
      // Numbers: exponents only where digits follow, hexadecimal and octal.
      {"X=1E5+2.5D-3+.5#+7%", "N:X O:= #:1E5 O:+ #:2.5D-3 O:+ #:.5# O:+ #:7%"},
      {"THEN 100ELSE 200", "K:THEN #:100 K:ELSE #:200"},
      {"Y=&HFF+&O17+&7", "N:Y O:= #:&HFF O:+ #:&O17 O:+ #:&7"},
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
