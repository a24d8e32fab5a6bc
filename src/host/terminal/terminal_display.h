#ifndef PAGITOR_HOST_TERMINAL_TERMINAL_DISPLAY_H_
#define PAGITOR_HOST_TERMINAL_TERMINAL_DISPLAY_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "host/files/file_sink.h"
#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_mode.h"
#include "host/terminal/terminal_sequences.h"
#include "platform/display.h"

namespace pagitor {

/// The screen on the program's output, in the mode its kind calls for
/// (TerminalOptions): mirrored onto a terminal with as few bytes as the
/// screen painter finds, written as plain lines, or, with no terminal, the
/// final screen at the end. The terminal counts as the 80-column text mode
/// without colour in its default colours; the cursor is blinking underline
/// in its normal shape and a blinking block in the insert shape.
class TerminalDisplay final : public Display {
 public:
  /// Writes to |sink| as |options| say.
  TerminalDisplay(ByteSink sink, TerminalOptions options);
  /// Finishes, if finish() has not been called.
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  /// The 80-column text mode without colour.
  DisplayMode startUpMode() override;
  /// Nothing: the terminal has the one mode.
  void setMode(DisplayMode mode) override;
  /// Brings the terminal up to |image|; the first call clears the terminal.
  void show(const ScreenImage& image) override;
  /// Redraws after a resize or a stop.
  void idle() override;
  /// Rings the terminal's bell once for the sound, when it begins: at once,
  /// or once the sounds before it have ended; where the bell takes a pitch
  /// and a length (the Linux console), each tone rings as itself. A sound that would begin more
  /// than a second after it was asked for is dropped: a bell that late no
  /// longer tells of its key.
  void sound(std::span<const Tone> tones) override;
  /// Whether a bell waits to ring.
  bool soundWaiting() override;
  /// Drops the bells that wait and lets the next sound ring at once.
  void silence() override;

  /// Clears the terminal and draws the last image again.
  void redraw();
  /// The end of the run: the cursor left at the screen's cursor with the
  /// terminal's own shape, visible; without a terminal the final screen's
  /// rows up to the last that holds text, trailing blanks cut, as they are
  /// when the terminal is too small for the screen. Later calls do nothing.
  void finish();
  /// How many bytes went to the sink.
  std::size_t bytesWritten() const { return bytesWritten_; }

 private:
  using Moment = std::chrono::steady_clock::time_point;

  /// The time by the bell's clock.
  Moment now() const;
  /// Rings the bells whose sounds have begun by |moment|.
  void ringBells(Moment moment);
  /// Hands |bytes| to the sink and counts them.
  void emit(std::string_view bytes);

  ByteSink sink_;
  std::function<std::chrono::steady_clock::time_point()> clock_;
  TerminalGlyphs glyphs_;
  std::unique_ptr<TerminalMode> mode_;  // draws with glyphs_
  ScreenImage wanted_;
  bool finished_ = false;
  /// A bell that waits: when it begins, and the tone that it stands for.
  struct Bell {
    Moment begins;
    Tone tone;
  };

  bool tones_;              // the bell takes each tone's pitch and length
  bool pitched_ = false;    // it has been given a pitch, to be undone at the end
  Moment quietUntil_{};     // the end of the last sound asked for
  std::deque<Bell> bells_;  // in the order they begin
  std::size_t bytesWritten_ = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_TERMINAL_DISPLAY_H_
