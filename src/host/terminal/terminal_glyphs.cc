#include "host/terminal/terminal_glyphs.h"

#include <functional>

#include "base/cp437.h"

namespace pagitor {

TerminalGlyphs::TerminalGlyphs(bool unicode) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (unicode) {
      glyphs_[byte] = cp437Utf8(byte);
    } else {
      glyphs_[byte] = b >= 32 && b <= 126 ? std::string(1, static_cast<char>(b)) : "?";
    }
  }
  // The first byte of each glyph, met in order: an open hash table of twice
  // as many places as there are bytes, so that the probes stay few.
  std::array<std::int16_t, 512> firstOf;
  firstOf.fill(-1);
  const std::hash<std::string> hash;
  for (int b = 0; b < 256; ++b) {
    std::size_t place = hash(glyphs_[b]) % firstOf.size();
    while (firstOf[place] >= 0 && glyphs_[firstOf[place]] != glyphs_[b]) {
      place = (place + 1) % firstOf.size();
    }
    if (firstOf[place] < 0) firstOf[place] = static_cast<std::int16_t>(b);
    sameLook_[b] = static_cast<std::uint8_t>(firstOf[place]);
  }
}

std::string TerminalGlyphs::text(std::string_view looks) const {
  std::string out;
  for (char c : looks) out += glyphs_[static_cast<std::uint8_t>(c)];
  return out;
}

std::string TerminalGlyphs::plainText(const ScreenImage& image, std::string_view lineEnd) const {
  std::string text;
  std::size_t kept = 0;  // the length up to the last row that holds text
  for (const auto& cells : image.cells) {
    // The blanks at the end of the row are left off before they are made:
    // every glyph is one character, and only the blank's looks like one.
    int width = image.width;
    while (width > 0 && sameLook_[cells[width - 1].glyph] == blank()) --width;
    for (int c = 0; c < width; ++c) text += glyphs_[cells[c].glyph];
    if (width > 0) kept = text.size() + lineEnd.size();
    text += lineEnd;
  }
  text.resize(kept);
  return text;
}

}  // namespace pagitor
