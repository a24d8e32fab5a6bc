#ifndef PAGITOR_TESTS_SUPPORT_GENERATED_PROGRAM_H_
#define PAGITOR_TESTS_SUPPORT_GENERATED_PROGRAM_H_

// BASIC programs of a chosen size and shape, written by rules of our own,
// for tests that need a large program or one of a particular kind.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pagitor::testing {

/// The shape of a program that generatedProgram writes.
struct ProgramShape {
  std::size_t bytes = 10'000;  ///< lines are added until the text holds this many bytes
  int statements = 3;          ///< statements on a program line: 1 to this many
  int longLineEvery = 0;       ///< every n-th line opens with a statement of 85 to 180 bytes
  int quotedEvery = 0;         ///< every n-th statement prints a string with colons in it
  std::uint32_t seed = 1;      ///< another seed, another program of the same shape
};

/// A program of |shape| as saved on this host (each line ended by a line
/// feed alone): line numbers from 10 in steps of 10, statements joined by
/// colons, drawn from assignments, FOR and NEXT, IF, GOTO, REM and PRINT by
/// a fixed pseudo-random sequence, so one shape always gives one program.
inline std::string generatedProgram(const ProgramShape& shape) {
  static constexpr std::array<const char*, 12> kWords = {
      "THE", "MAZE", "HAS", "NO", "EXIT", "GOLD", "ROOM", "KEY", "NORTH", "WALL", "TURN", "SCORE"};
  std::uint32_t state = shape.seed * 2654435761u + 1;
  const auto next = [&state](std::uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % below;
  };
  const auto words = [&](std::size_t atLeast, const char* between) {
    std::string text = kWords[next(kWords.size())];
    while (text.size() < atLeast) text += between + std::string(kWords[next(kWords.size())]);
    return text;
  };

  std::string program;
  long statementCount = 0;
  for (int line = 1; program.size() < shape.bytes; ++line) {
    program += std::to_string(line * 10) + ' ';
    const int count = 1 + static_cast<int>(next(static_cast<std::uint32_t>(shape.statements)));
    for (int s = 0; s < count; ++s) {
      if (s > 0) program += next(4) == 0 ? ":" : ": ";
      ++statementCount;
      const std::string variable = std::string(1, static_cast<char>('A' + next(26)));
      if (s == 0 && shape.longLineEvery > 0 && line % shape.longLineEvery == 0) {
        program += "PRINT \"" + words(80 + next(90), " ") + "\"";
      } else if (shape.quotedEvery > 0 && statementCount % shape.quotedEvery == 0) {
        program += "PRINT \"" + words(4 + next(30), next(2) == 0 ? ": " : ";") + "\";" + variable;
      } else {
        switch (next(7)) {
          case 0:
            program += variable + "=" + variable + "+" + std::to_string(next(100));
            break;
          case 1:
            program += "FOR " + variable + "=1 TO " + std::to_string(1 + next(20));
            break;
          case 2:
            program += "NEXT " + variable;
            break;
          case 3:
            program += "IF " + variable + ">9 THEN " + std::to_string(10 * (1 + next(line)));
            break;
          case 4:
            program += "GOTO " + std::to_string(10 * (1 + next(line)));
            break;
          case 5:
            program += "REM " + words(next(40), " ");
            break;
          default:
            program += "PRINT " + variable + ";";
            break;
        }
      }
    }
    program += '\n';
  }
  return program;
}

/// A program of |lines| remarks as saved on the PC: line numbers from 10 in
/// steps of 10 (6552 lines at most), each line REM and |letters| letters
/// (up to 240), CR LF, and a Ctrl+Z after the last.
inline std::string remarkLines(int lines, std::size_t letters = 60) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    text += std::to_string(10 * i) + " REM " + std::string(letters, 'X') + "\r\n";
  }
  return text + "\x1a";
}

/// The program of remarkLines(|lines|, |letters|) in the tokenised form
/// the interpreter saves (REM is the token 8F): its text form is remarkLines.
inline std::string tokenisedRemarkLines(int lines, std::size_t letters = 60) {
  std::string program = "\xff";
  for (int i = 1; i <= lines; ++i) {
    const int number = 10 * i;
    program += std::string("\x34\x12") + static_cast<char>(number & 0xff) +
               static_cast<char>(number >> 8) + "\x8f " + std::string(letters, 'X') + '\0';
  }
  return program + std::string("\0\0\x1a", 3);
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_GENERATED_PROGRAM_H_
