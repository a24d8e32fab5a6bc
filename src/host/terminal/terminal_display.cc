#include "host/terminal/terminal_display.h"

#include <algorithm>
#include <string>
#include <utility>

namespace pagitor {
namespace {

// How long after it was asked for a sound may begin: later, it is dropped.
constexpr std::chrono::seconds kLatestBell{1};

}  // namespace

TerminalDisplay::TerminalDisplay(ByteSink sink, TerminalOptions options)
    : sink_(std::move(sink)),
      clock_(std::move(options.now)),
      glyphs_(options.unicode, options.charset),
      mode_(makeTerminalMode(glyphs_, options)),
      tones_(options.kind == TerminalKind::kScreen && options.dialect.tones) {}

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
  if (finished_) return;
  ringBells(now());
  emit(mode_->show(wanted_));
}

void TerminalDisplay::idle() {
  if (finished_) return;
  ringBells(now());
  emit(mode_->idle(wanted_));
}

void TerminalDisplay::sound(std::span<const Tone> tones) {
  if (mode_->bell().empty() || finished_) return;
  const Moment moment = now();
  ringBells(moment);
  const Moment begins = std::max(moment, quietUntil_);
  if (begins - moment > kLatestBell) return;
  Moment next = begins;
  for (const Tone& tone : tones) {
    // One bell for the sound, or, where the bell takes a pitch, one a tone.
    if (tones_ || next == begins) bells_.push_back(Bell{next, tone});
    next += std::chrono::milliseconds(tone.milliseconds);
  }
  quietUntil_ = next;
  ringBells(moment);
}

bool TerminalDisplay::soundWaiting() { return !bells_.empty(); }

void TerminalDisplay::silence() {
  bells_.clear();
  quietUntil_ = now();
}

void TerminalDisplay::redraw() {
  if (!finished_) emit(mode_->redraw(wanted_));
}

void TerminalDisplay::finish() {
  if (finished_) return;
  ringBells(now());
  if (pitched_) emit(kDefaultBell);
  const std::string bytes = mode_->finish(wanted_);
  finished_ = true;
  emit(bytes);
}

TerminalDisplay::Moment TerminalDisplay::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void TerminalDisplay::ringBells(Moment moment) {
  while (!bells_.empty() && bells_.front().begins <= moment) {
    const Tone tone = bells_.front().tone;
    bells_.pop_front();
    if (tones_) {
      emit(toneBell(tone.hertz, tone.milliseconds));
      pitched_ = true;
    } else {
      emit(mode_->bell());
    }
  }
}

void TerminalDisplay::emit(std::string_view bytes) {
  if (bytes.empty()) return;
  bytesWritten_ += bytes.size();
  sink_(bytes);
}

}  // namespace pagitor
