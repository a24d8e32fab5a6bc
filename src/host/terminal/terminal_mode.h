#ifndef PAGITOR_HOST_TERMINAL_TERMINAL_MODE_H_
#define PAGITOR_HOST_TERMINAL_TERMINAL_MODE_H_

#include <locale.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_kind.h"
#include "host/terminal/terminal_sequences.h"
#include "host/terminal/terminal_session.h"
#include "platform/display.h"

namespace pagitor {

/// How a TerminalDisplay works.
struct TerminalOptions {
  /// What the output is. No terminal: no sequences at all, and finish()
  /// writes the final screen's rows as plain lines. A terminal of plain
  /// lines: no sequences either; the rows are written as lines while they
  /// fill, as a teletype would print them, and a changed line is written
  /// again after a carriage return. A screen: the screen mirrored.
  TerminalKind kind = TerminalKind::kScreen;
  /// Glyphs through Unicode in UTF-8; otherwise bytes 32-126 as they are,
  /// the glyphs that |charset|'s character set has in one byte as that
  /// byte, and "?" for the others.
  bool unicode = true;
  /// Without Unicode, the locale of the terminal's character set (kept
  /// only while the display is made); null: ASCII alone.
  locale_t charset = static_cast<locale_t>(nullptr);
  /// How the terminal is told the cursor's shape, and whether it sounds tones.
  TerminalDialect dialect = kXtermDialect;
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

/// One way of showing the screen on the output, for one kind of it: each
/// call gives the bytes that the output is to get, and the mode takes them
/// as written.
class TerminalMode {
 public:
  virtual ~TerminalMode() = default;
  /// The bytes for |image|, which the program shows.
  virtual std::string show(const ScreenImage& image) = 0;
  /// The bytes for |image|, shown before, while the program waits: only
  /// where the output lost it (a resize, a stop).
  virtual std::string idle(const ScreenImage& image) = 0;
  /// The bytes that clear the output and draw |image| again.
  virtual std::string redraw(const ScreenImage& image) = 0;
  /// The bytes that end the run, |image| being the final screen.
  virtual std::string finish(const ScreenImage& image) = 0;
  /// The bytes that ring the bell; empty where there is none.
  virtual std::string_view bell() const = 0;
};

/// The mode for |options|' kind of output, drawing with |glyphs| (which it
/// keeps a reference to).
std::unique_ptr<TerminalMode> makeTerminalMode(const TerminalGlyphs& glyphs,
                                               const TerminalOptions& options);

/// Whether |tells| is there and tells.
inline bool told(const std::function<bool()>& tells) { return tells && tells(); }

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_TERMINAL_MODE_H_
