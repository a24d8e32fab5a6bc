#ifndef PAGITOR_HOST_TERMINAL_TERMINAL_DISPLAY_H_
#define PAGITOR_HOST_TERMINAL_TERMINAL_DISPLAY_H_

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/terminal_kind.h"
#include "host/terminal/terminal_session.h"
#include "platform/display.h"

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
  /// What the output is. No terminal: no sequences at all, and finish()
  /// writes the final screen's rows as plain lines. A terminal of plain
  /// lines: no sequences either; the rows are written as lines while they
  /// fill, as a teletype would print them, and a changed line is written
  /// again after a carriage return. A screen: the screen mirrored.
  TerminalKind kind = TerminalKind::kScreen;
  /// Glyphs through Unicode in UTF-8; otherwise bytes 32-126 as they are
  /// and "?" for the others.
  bool unicode = true;
  /// Tells, once, that the terminal was resized; may be empty.
  std::function<bool()> resized;
  /// Tells, once, that the program was continued after a stop, so that the
  /// terminal lost what it showed; may be empty.
  std::function<bool()> continued;
  /// The terminal's size now, or nothing when it does not tell; may be empty.
  std::function<std::optional<TerminalSize>()> size;
  /// The clock of the bell; empty for the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

/// The screen mirrored onto a terminal, from its top-left corner, with as
/// few bytes as it can: it remembers what the terminal shows and writes
/// only the cells that changed, moving the cursor by the shortest sequence.
/// The terminal counts as the 80-column text mode without colour in its
/// default colours; the cursor is blinking underline in its normal shape
/// and a blinking block in the insert shape. While the terminal is smaller
/// than the screen, a one-line note saying the size it needs stands in for
/// the screen, which comes back whole once the terminal is large enough.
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
  /// Rings the terminal's bell, once for the tones that follow each other.
  void tone(int hertz, int milliseconds) override;
  /// Lets the next tone ring at once.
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
  // What a terminal of plain lines shows: the rows written so far as
  // lines, and the line the cursor is on.
  struct Lines {
    std::array<std::string, kScreenRows> written{};  // rows above |row|, by looks
    int row = 0;          // the screen row the current line shows; 0 before any
    std::string current;  // what the current line shows, by looks
    int column = 1;       // the cursor's column on the current line
  };
  using Row = std::array<std::uint8_t, kScreenColumns>;
  class Painter;

  /// Brings the terminal up to the last image; |idling|: only where it lost
  /// what it showed (a resize, a stop).
  void update(bool idling);
  /// Brings the terminal to |image|, first clearing it when |fromScratch|.
  void draw(const ScreenImage& image, bool fromScratch);
  /// Replaces the screen by the note that the terminal is too small.
  void drawSizeNote(TerminalSize size);
  /// The terminal's size when it is too small for the screen; nothing when
  /// it holds the screen or does not say its size.
  std::optional<TerminalSize> sizeTooSmall() const;
  /// Brings a terminal of plain lines to |image|: the rows from the first
  /// that changed on lines of their own (from row 1 when |fromScratch|).
  void writeLines(const ScreenImage& image, bool fromScratch);
  /// Makes the current line show |looks| with the cursor at |column|.
  void setLine(std::string looks, int column, std::string& out);
  /// |looks| without its trailing blanks.
  std::string trimmed(std::string_view looks) const;
  /// The looks of |row| of |image|, trailing blanks cut.
  std::string rowLooks(const ScreenImage& image, int row) const;
  /// The glyphs of |looks| for the terminal.
  std::string glyphsOf(std::string_view looks) const;
  /// The last image's rows as lines ended by |lineEnd|, up to the last row
  /// that holds text.
  std::string plainText(std::string_view lineEnd) const;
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
  Lines lines_;
  bool takenOver_ = false;
  bool finished_ = false;
  bool tooSmall_ = false;                        // the size note stands for the screen
  bool cursorKnown_ = true;                      // false: visibility and shape unknown
  bool cursorVisible_ = true;                    // the terminal's cursor
  CursorShape shapeSet_ = CursorShape::kHidden;  // kHidden: the terminal's own
  std::chrono::steady_clock::time_point quietUntil_{};
  std::size_t bytesWritten_ = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_TERMINAL_DISPLAY_H_
