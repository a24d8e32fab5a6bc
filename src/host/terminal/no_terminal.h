#ifndef PAGITOR_HOST_TERMINAL_NO_TERMINAL_H_
#define PAGITOR_HOST_TERMINAL_NO_TERMINAL_H_

#include "host/terminal/terminal_mode.h"

namespace pagitor {

/// Output that is no terminal (a file or a pipe): nothing while the
/// program runs, no sequence at all, and at the end the final screen's
/// rows up to the last that holds text, trailing blanks cut, as lines.
class NoTerminal final : public TerminalMode {
 public:
  explicit NoTerminal(const TerminalGlyphs& glyphs) : glyphs_(glyphs) {}

  std::string show(const ScreenImage&) override { return {}; }
  std::string idle(const ScreenImage&) override { return {}; }
  std::string redraw(const ScreenImage&) override { return {}; }
  std::string finish(const ScreenImage& image) override;
  std::string_view bell() const override { return {}; }

 private:
  const TerminalGlyphs& glyphs_;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_NO_TERMINAL_H_
