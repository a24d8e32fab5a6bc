#ifndef PAGITOR_HOST_TERMINAL_PLAIN_LINES_H_
#define PAGITOR_HOST_TERMINAL_PLAIN_LINES_H_

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/terminal/terminal_mode.h"

namespace pagitor {

/// A terminal that cannot place its cursor: no sequence at all. The rows
/// are written as lines while they fill, as a teletype would print them; a
/// changed line is written again after a carriage return, and when the
/// screen scrolls the lines simply go on below.
class PlainLines final : public TerminalMode {
 public:
  /// Draws with |glyphs|; |continued| tells, once, that the program was
  /// continued after a stop (may be empty).
  PlainLines(const TerminalGlyphs& glyphs, std::function<bool()> continued)
      : glyphs_(glyphs), continued_(std::move(continued)) {}

  std::string show(const ScreenImage& image) override;
  /// A resize changes nothing on lines; after a stop they are written again.
  std::string idle(const ScreenImage& image) override;
  std::string redraw(const ScreenImage& image) override;
  std::string finish(const ScreenImage& image) override { return show(image); }
  std::string_view bell() const override;

 private:
  /// The lines for |image|: the rows from the first that changed on lines
  /// of their own (from row 1 when |fromScratch|).
  std::string writeLines(const ScreenImage& image, bool fromScratch);
  /// Makes the current line show |looks| with the cursor at |column|.
  void setLine(std::string looks, int column, std::string& out);
  /// |looks| without its trailing blanks.
  std::string trimmed(std::string_view looks) const;
  /// The looks of |row| of |image|, trailing blanks cut.
  std::string rowLooks(const ScreenImage& image, int row) const;

  // What the terminal shows: the rows written so far as lines, and the
  // line the cursor is on.
  struct Lines {
    std::array<std::string, kScreenRows> written{};  // rows above |row|, by looks
    int row = 0;          // the screen row the current line shows; 0 before any
    std::string current;  // what the current line shows, by looks
    int column = 1;       // the cursor's column on the current line
  };

  const TerminalGlyphs& glyphs_;
  std::function<bool()> continued_;
  Lines lines_;
  bool takenOver_ = false;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_PLAIN_LINES_H_
