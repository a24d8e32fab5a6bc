#ifndef PAGITOR_INPUT_LINE_EDITOR_H_
#define PAGITOR_INPUT_LINE_EDITOR_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pagitor {

class Keyboard;
struct KeyPress;
class ScreenChannel;
class TextScreen;

/// Options of enterLine().
struct EntryOptions {
  bool noQuestionMark = false;  ///< no "? " after the prompt
  bool stayOnLine = false;      ///< no line end after Enter
};

/// The on-screen line editor with which the user types one line.
class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  /// Reads keys from |keyboard| and edits on |screen|; the prompt goes out
  /// through |channel|. |breakStop| ends the program on a break and does not return.
  LineEditor(Keyboard& keyboard, TextScreen& screen, ScreenChannel& channel,
             std::function<void()> breakStop)
      : keyboard_(keyboard), screen_(screen), channel_(channel), breakStop_(std::move(breakStop)) {}

  /// Writes |prompt|, lets the user type one line and returns it as typed.
  /// Should breakStop return after a break, the entry ends with the empty text.
  std::string enterLine(std::string_view prompt, EntryOptions options);

 private:
  /// Acts on one key; true when the key ends the entry.
  bool act(KeyPress key);
  /// Enters |c| at the cursor, overwriting or inserting.
  void enterCharacter(std::uint8_t c);
  /// Enters blanks up to the next column that is a multiple of 8.
  void tab();
  /// Moves the cursor one character left within the text.
  void cursorLeft();
  /// Moves the cursor one character right within the text.
  void cursorRight();
  /// Deletes the character at the cursor.
  void deleteAt();
  /// Deletes the character before the cursor.
  void deleteBefore();
  /// Moves the cursor to the end of the text.
  void toEnd();
  /// Erases the text from the cursor to its end.
  void eraseToEnd();
  /// Blanks the whole entry and starts it again at its first cell.
  void clearEntry();
  /// Writes the text from |from| on (the screen cursor standing at its cell),
  /// blanks what is left of the |oldCells| cells the text used from there,
  /// and puts the screen cursor back at the cursor index's cell.
  void redraw(std::size_t from, int oldCells);
  /// Cells that the bytes from |from| to |to| take on the screen (the bell takes none).
  int cells(std::size_t from, std::size_t to) const;
  /// Moves the screen cursor |count| cells back, across rows.
  void moveLeft(int count);
  /// Moves the screen cursor |count| cells on, across rows.
  void moveRight(int count);

  Keyboard& keyboard_;
  TextScreen& screen_;
  ScreenChannel& channel_;
  std::function<void()> breakStop_;
  bool insertMode_ = false;
  std::string text_;        // the entry as typed
  std::size_t cursor_ = 0;  // where the next character goes, 0 to text_.size()
};

/// The editor's refusal: 1000 Hz for one tick, then 500 Hz for one tick.
void errorSignal(TextScreen& screen);

}  // namespace pagitor

#endif  // PAGITOR_INPUT_LINE_EDITOR_H_
