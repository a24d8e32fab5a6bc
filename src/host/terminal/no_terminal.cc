#include "host/terminal/no_terminal.h"

namespace pagitor {

std::string NoTerminal::finish(const ScreenImage& image) { return glyphs_.plainText(image, "\n"); }

}  // namespace pagitor
