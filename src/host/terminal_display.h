#ifndef PAGITOR_HOST_TERMINAL_DISPLAY_H_
#define PAGITOR_HOST_TERMINAL_DISPLAY_H_

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/display.h"

namespace pagitor {

/// Where a TerminalDisplay's bytes go.
using ByteSink = std::function<void(std::string_view)>;

/// A sink that writes every byte to |fd|, retrying short and interrupted
/// writes; once the descriptor fails (the terminal has gone) it drops them.
ByteSink fileSink(int fd);

/// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) encodes text in UTF-8.
bool localeUsesUtf8();

/// Bytes that give the terminal back its own cursor (shape, visibility)
/// and drop a scrolling region, whatever the display was doing: they begin
/// by cancelling a sequence that may have been cut off. For the moments
/// when finish() cannot run, such as a signal that ends the program.
inline constexpr std::string_view kTerminalRestore =
    "\x18\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0 q\x1b[?25h";

/// How a TerminalDisplay works.
struct TerminalOptions {
  /// False when the output is no terminal: no sequences at all, and
  /// finish() writes the final screen's rows as plain lines.
  bool terminal = true;
  /// Glyphs through Unicode in UTF-8; otherwise bytes 32-126 as they are
  /// and "?" for the others.
  bool unicode = true;
  /// Tells, once, that the terminal was resized; may be empty.
  std::function<bool()> resized;
  /// The clock of the bell; empty for the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

/// The screen mirrored onto a terminal, from its top-left corner, with as
/// few bytes as it can: it remembers what the terminal shows and writes
/// only the cells that changed, moving the cursor by the shortest sequence.
/// The terminal counts as the 80-column text mode without colour in its
/// default colours; the cursor is blinking underline in its normal shape
/// and a blinking block in the insert shape.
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
  /// Redraws after a resize.
  void idle() override;
  /// Rings the terminal's bell, once for the tones that follow each other.
  void tone(int hertz, int milliseconds) override;
  /// Lets the next tone ring at once.
  void silence() override;

  /// Clears the terminal and draws the last image again.
  void redraw();
  /// The end of the run: the cursor left at the screen's cursor with the
  /// terminal's own shape, visible; in plain mode the final screen's rows
  /// up to the last that holds text, trailing blanks cut. Later calls do nothing.
  void finish();
  /// How many bytes went to the sink.
  std::size_t bytesWritten() const { return bytesWritten_; }

 private:
  // Where the terminal's cursor stands, as far as the display can tell.
  enum class Place {
    kUnknown,
    kKnown,
    kPending,  // just after a glyph in the last column: the next one wraps
  };
  // What the terminal shows: the glyph of each cell (its first byte of the
  // same look) and the cursor.
  struct Picture {
    std::array<std::array<std::uint8_t, kScreenColumns>, kScreenRows> cells{};
    int row = 1;
    int column = 1;
    Place place = Place::kUnknown;
  };
  using Row = std::array<std::uint8_t, kScreenColumns>;
  class Painter;

  /// Brings the terminal to |image|, first clearing it when |fromScratch|.
  void draw(const ScreenImage& image, bool fromScratch);
  /// The last image's rows as lines, up to the last row that holds text.
  std::string plainText() const;
  /// The time by the bell's clock.
  std::chrono::steady_clock::time_point now() const;
  /// Hands |bytes| to the sink and counts them.
  void emit(std::string_view bytes);

  ByteSink sink_;
  TerminalOptions options_;
  std::array<std::string, 256> glyphs_;       // the bytes that show each byte's glyph
  std::array<std::uint8_t, 256> sameLook_{};  // the first byte with the same glyph
  ScreenImage wanted_;
  Picture picture_;
  bool takenOver_ = false;
  bool finished_ = false;
  bool cursorVisible_ = true;                    // the terminal's cursor
  CursorShape shapeSet_ = CursorShape::kHidden;  // kHidden: the terminal's own
  std::chrono::steady_clock::time_point quietUntil_{};
  std::size_t bytesWritten_ = 0;
};

/// The UTF-8 bytes of the glyph of |byte| of the PC character set.
std::string cp437Utf8(std::uint8_t byte);

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_DISPLAY_H_
