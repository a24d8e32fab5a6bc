#include "host/terminal/terminal_mode.h"

#include "host/terminal/mirrored_screen.h"
#include "host/terminal/no_terminal.h"
#include "host/terminal/plain_lines.h"

namespace pagitor {

std::unique_ptr<TerminalMode> makeTerminalMode(const TerminalGlyphs& glyphs,
                                               const TerminalOptions& options) {
  switch (options.kind) {
    case TerminalKind::kNone:
      return std::make_unique<NoTerminal>(glyphs);
    case TerminalKind::kLines:
      return std::make_unique<PlainLines>(glyphs, options.continued);
    case TerminalKind::kScreen:
      break;
  }
  return std::make_unique<MirroredScreen>(glyphs, options);
}

}  // namespace pagitor
