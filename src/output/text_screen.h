#ifndef PAGITOR_OUTPUT_TEXT_SCREEN_H_
#define PAGITOR_OUTPUT_TEXT_SCREEN_H_

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/display.h"

namespace pagitor {

/// A tone of |hertz| for |ticks| of the 18.2 Hz system clock.
struct TickTone {
  int hertz = 0;
  int ticks = 0;
};

/// The 25-row text display: its cells, cursor, mode and key line, the
/// screen text output of single bytes and the screen control operations.
/// The model is mirrored onto the host's display by refresh().
class TextScreen {
 public:
  /// selectScreenMode()'s arguments for text without colour on page 0.
  static constexpr int kTextMode = 0;
  static constexpr int kColourOff = 0;
  static constexpr int kFirstPage = 0;
  /// setKeyLine()'s arguments.
  static constexpr int kKeyLineOff = 0;
  static constexpr int kKeyLineOn = 1;

  /// Shows itself on |display|.
  explicit TextScreen(Display& display) : display_(display) {}

  /// Start-up: the text mode matching the display's, remembered as the
  /// start-up mode; the cursor hidden; the screen cleared; key line off.
  void startUp();
  /// The screen text output of one byte (bell, line ends, cursor moves, glyphs).
  void output(std::uint8_t byte);
  /// Blanks all 25 rows and homes the cursor.
  void clearScreen();
  /// Moves the cursor to |row|, |column|; raises kIllegalFunctionCall when out of range.
  void locate(int row, int column);
  /// Switches the function-key line off (0) or on (1).
  void setKeyLine(int on);
  /// Selects a screen mode (0 = text); raises kIllegalFunctionCall on a bad
  /// argument.
  void selectScreenMode(int mode, int colour, int page);
  /// Sets the width to 40 or 80; raises kIllegalFunctionCall otherwise.
  void setScreenWidth(int n);
  /// Shows the cursor in its normal (underline) or its insert shape.
  void showCursor(bool insertShape);
  /// Hides the cursor.
  void hideCursor();
  /// Moves the cursor one cell left without writing (from column 1 to the
  /// end of the row above; it stays at row 1, column 1).
  void cursorLeft() { output(29); }
  /// Moves the cursor one cell right without writing.
  void cursorRight() { output(28); }
  /// Sounds |tones| one after the other as one sound, once the sound before
  /// it has ended; output goes on meanwhile.
  void sound(std::initializer_list<TickTone> tones);
  /// Whether a sound waits to begin after the one sounding.
  bool soundWaiting() { return display_.soundWaiting(); }
  /// Stops the tones: the one sounding, and those waiting.
  void silence();
  /// Termination: key line off and, after a normal end, the start-up mode
  /// set again (which clears the screen) when the mode in force differs.
  void restore(bool normalEnd);
  /// Mirrors the model onto the display: shows the image when it changed
  /// since the last call, else lets the display idle.
  void refresh();

  /// Row of the cursor, 1-25.
  int cursorRow() const { return image_.cursorRow; }
  /// Column of the cursor, 1-width.
  int cursorColumn() const { return image_.cursorColumn; }
  /// Columns per row: 40 or 80.
  int width() const { return image_.width; }
  /// The whole model, as refresh() shows it.
  const ScreenImage& image() const { return image_; }

 private:
  /// Column 1 of the next row; on row 24 or 25, rows 1-24 scroll instead
  /// and the cursor stands on row 24.
  void newLine();
  /// Rows 1-24 up by one row; row 24 becomes blank, row 25 stays.
  void scrollUp();
  /// Blanks |row| (1-25) across the whole row.
  void blankRow(int row);
  /// Draws the function-key labels on row 25.
  void drawKeyLine();
  /// Sets |mode|: the width follows it, the screen is cleared, the cursor homed.
  void setMode(DisplayMode mode);

  Display& display_;
  ScreenImage image_;
  DisplayMode mode_;
  DisplayMode startUpMode_;
  bool keyLine_ = false;
  std::uint8_t attribute_ = 7;
  bool changed_ = true;  // since the last refresh()
};

}  // namespace pagitor

#endif  // PAGITOR_OUTPUT_TEXT_SCREEN_H_
