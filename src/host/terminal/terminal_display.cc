#include "host/terminal/terminal_display.h"

#include <string>
#include <utility>

namespace pagitor {

TerminalDisplay::TerminalDisplay(ByteSink sink, TerminalOptions options)
    : sink_(std::move(sink)),
      clock_(std::move(options.now)),
      glyphs_(options.unicode),
      mode_(makeTerminalMode(glyphs_, options)) {}

TerminalDisplay::~TerminalDisplay() {
  try {
    finish();
  } catch (...) {
    // Nothing more can be shown.
  }
}

DisplayMode TerminalDisplay::startUpMode() { return DisplayMode{80, false}; }

void TerminalDisplay::setMode(DisplayMode) {}

void TerminalDisplay::show(const ScreenImage& image) {
  wanted_ = image;
  if (!finished_) emit(mode_->show(wanted_));
}

void TerminalDisplay::idle() {
  if (!finished_) emit(mode_->idle(wanted_));
}

void TerminalDisplay::tone(int, int milliseconds) {
  const std::string_view bell = mode_->bell();
  if (bell.empty() || finished_) return;
  const auto moment = now();
  if (moment >= quietUntil_) {
    emit(bell);
    quietUntil_ = moment + std::chrono::milliseconds(milliseconds);
  } else {
    // It would sound after the one that sounds now.
    quietUntil_ += std::chrono::milliseconds(milliseconds);
  }
}

void TerminalDisplay::silence() { quietUntil_ = now(); }

void TerminalDisplay::redraw() {
  if (!finished_) emit(mode_->redraw(wanted_));
}

void TerminalDisplay::finish() {
  if (finished_) return;
  const std::string bytes = mode_->finish(wanted_);
  finished_ = true;
  emit(bytes);
}

std::chrono::steady_clock::time_point TerminalDisplay::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void TerminalDisplay::emit(std::string_view bytes) {
  if (bytes.empty()) return;
  bytesWritten_ += bytes.size();
  sink_(bytes);
}

}  // namespace pagitor
