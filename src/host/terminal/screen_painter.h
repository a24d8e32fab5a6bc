#ifndef PAGITOR_HOST_TERMINAL_SCREEN_PAINTER_H_
#define PAGITOR_HOST_TERMINAL_SCREEN_PAINTER_H_

#include <array>
#include <cstdint>
#include <string>

#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_sequences.h"
#include "platform/display.h"

namespace pagitor {

/// Where a terminal's cursor stands, as far as the display can tell.
enum class CursorPlace {
  kUnknown,
  kKnown,
  kPending,  ///< just after a glyph in the last column: the next one wraps
};

/// What a terminal of the VT100 and xterm family shows, as far as the
/// display can tell: the look of each cell, the cursor's place, whether
/// the cursor shows and in which shape.
struct TerminalPicture {
  using Row = std::array<std::uint8_t, kScreenColumns>;
  std::array<Row, kScreenRows> cells{};
  int row = 1;
  int column = 1;
  CursorPlace place = CursorPlace::kUnknown;
  bool cursorKnown = true;                   ///< false: visibility and shape unknown
  bool cursorVisible = true;                 ///< the terminal's cursor
  CursorShape shape = CursorShape::kHidden;  ///< kHidden: the terminal's own
};

/// The bytes of a step and the picture the terminal shows after them.
struct Painted {
  std::string bytes;
  TerminalPicture picture;
};

/// The screen painter: from what a terminal shows and the image it is to
/// show, the fewest bytes it finds that bring it there. Nothing is
/// written: each step is a pure function of its arguments.
class ScreenPainter {
 public:
  /// Draws with |glyphs|, and tells the cursor's shape as |dialect| says.
  ScreenPainter(const TerminalGlyphs& glyphs, const TerminalDialect& dialect);

  /// The bytes that bring a terminal showing |before| to |after|, with its
  /// cursor; |fromScratch|: the terminal is cleared first.
  Painted paint(const TerminalPicture& before, const ScreenImage& after, bool fromScratch) const;
  /// The bytes that move the cursor of a terminal showing |before| to
  /// |row|, |column|.
  Painted placeCursor(const TerminalPicture& before, int row, int column) const;

 private:
  const TerminalGlyphs& glyphs_;
  std::array<std::string_view, 3> shapes_;  // by CursorShape
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_SCREEN_PAINTER_H_
