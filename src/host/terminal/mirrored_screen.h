#ifndef PAGITOR_HOST_TERMINAL_MIRRORED_SCREEN_H_
#define PAGITOR_HOST_TERMINAL_MIRRORED_SCREEN_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/screen_painter.h"
#include "host/terminal/terminal_mode.h"

namespace pagitor {

/// The screen mirrored onto a terminal of the VT100 and xterm family, from
/// its top-left corner, by the screen painter. After a resize or a stop the
/// terminal is drawn again from scratch. While the terminal is smaller than
/// the screen, a one-line note saying the size it needs stands in for the
/// screen, which comes back whole once the terminal is large enough.
class MirroredScreen final : public TerminalMode {
 public:
  /// Draws with |glyphs|; |options| tell of resizes, stops and the size.
  MirroredScreen(const TerminalGlyphs& glyphs, const TerminalOptions& options);

  std::string show(const ScreenImage& image) override { return update(image, false); }
  std::string idle(const ScreenImage& image) override { return update(image, true); }
  std::string redraw(const ScreenImage& image) override;
  /// The cursor left at the screen's cursor with the terminal's own shape,
  /// visible; while the terminal is too small, the final screen as lines
  /// for the terminal to wrap and scroll.
  std::string finish(const ScreenImage& image) override;
  std::string_view bell() const override;

 private:
  /// The bytes for |image|; |idling|: only where the terminal lost what it
  /// showed (a resize, a stop).
  std::string update(const ScreenImage& image, bool idling);
  /// The bytes for |image|, first clearing the terminal when |fromScratch|.
  std::string draw(const ScreenImage& image, bool fromScratch);
  /// The note that the terminal, of |size|, is too small, in place of the screen.
  std::string sizeNote(TerminalSize size);
  /// The terminal's size when it is too small for the screen; nothing when
  /// it holds the screen or does not say its size.
  std::optional<TerminalSize> sizeTooSmall() const;

  const TerminalGlyphs& glyphs_;
  ScreenPainter painter_;
  std::string_view ownShape_;  // the terminal's own cursor, given back at the end
  std::function<bool()> resized_;
  std::function<bool()> continued_;
  std::function<std::optional<TerminalSize>()> size_;
  TerminalPicture picture_;
  bool takenOver_ = false;
  bool tooSmall_ = false;  // the size note stands for the screen
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_MIRRORED_SCREEN_H_
