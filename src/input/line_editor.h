#ifndef PAGITOR_INPUT_LINE_EDITOR_H_
#define PAGITOR_INPUT_LINE_EDITOR_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pagitor {

class Keyboard;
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
  std::string enterLine(std::string_view prompt, EntryOptions options);
  /// Whether the next character is inserted rather than overwriting.
  bool insertMode() const { return insertMode_; }

 private:
  Keyboard& keyboard_;
  TextScreen& screen_;
  ScreenChannel& channel_;
  std::function<void()> breakStop_;
  bool insertMode_ = false;
};

/// The editor's refusal: 1000 Hz for one tick, then 500 Hz for one tick.
void errorSignal(TextScreen& screen);

}  // namespace pagitor

#endif  // PAGITOR_INPUT_LINE_EDITOR_H_
