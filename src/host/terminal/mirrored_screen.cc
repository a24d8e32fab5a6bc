#include "host/terminal/mirrored_screen.h"

#include <utility>

#include "host/terminal/terminal_sequences.h"

namespace pagitor {

MirroredScreen::MirroredScreen(const TerminalGlyphs& glyphs, const TerminalOptions& options)
    : glyphs_(glyphs),
      painter_(glyphs, options.dialect),
      ownShape_(options.dialect.ownShape),
      resized_(options.resized),
      continued_(options.continued),
      size_(options.size) {}

std::string MirroredScreen::update(const ScreenImage& image, bool idling) {
  if (idling && !takenOver_) return {};
  const bool continued = told(continued_);
  const bool resized = told(resized_);
  const bool lost = continued || resized || !takenOver_;
  if (idling && !lost) return {};
  // After a stop the terminal's cursor is what the shell left.
  if (continued) picture_.cursorKnown = false;
  std::string out;
  if (lost) {
    const std::optional<TerminalSize> small = sizeTooSmall();
    tooSmall_ = small.has_value();
    if (small) out = sizeNote(*small);
  }
  if (!tooSmall_) out = draw(image, lost);
  return out;
}

std::string MirroredScreen::redraw(const ScreenImage& image) {
  if (!takenOver_ || tooSmall_) return {};
  return draw(image, true);
}

std::string MirroredScreen::finish(const ScreenImage& image) {
  if (!takenOver_) return {};
  std::string out = update(image, true);
  if (tooSmall_) {
    // The final screen as lines, for the terminal to wrap and scroll.
    out += vt::kTakeOver;
    out += glyphs_.plainText(image, vt::kNewLine);
  } else {
    Painted placed = painter_.placeCursor(picture_, image.cursorRow, image.cursorColumn);
    out += placed.bytes;
    picture_ = placed.picture;
  }
  if (picture_.shape != CursorShape::kHidden || !picture_.cursorKnown) out += ownShape_;
  if (!picture_.cursorVisible || !picture_.cursorKnown) out += vt::kShowCursor;
  return out;
}

std::string_view MirroredScreen::bell() const { return vt::kBell; }

std::optional<TerminalSize> MirroredScreen::sizeTooSmall() const {
  if (!size_) return std::nullopt;
  const std::optional<TerminalSize> size = size_();
  if (!size || holdsTheScreen(*size)) return std::nullopt;
  return size;
}

std::string MirroredScreen::sizeNote(TerminalSize size) {
  std::string out(vt::kTakeOver);
  if (picture_.cursorVisible || !picture_.cursorKnown) out += vt::kHideCursor;
  out += sizeComplaint(size);
  takenOver_ = true;
  picture_.cursorKnown = true;
  picture_.cursorVisible = false;
  return out;
}

std::string MirroredScreen::draw(const ScreenImage& image, bool fromScratch) {
  Painted painted = painter_.paint(picture_, image, fromScratch);
  // Nothing above may fail once the terminal has been told.
  picture_ = painted.picture;
  takenOver_ = true;
  return std::move(painted.bytes);
}

}  // namespace pagitor
