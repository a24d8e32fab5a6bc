#include "host/terminal/terminal_glyphs.h"

#include <climits>
#include <cwchar>
#include <functional>

#include "base/cp437.h"

namespace pagitor {
namespace {

// The glyph of the PC's |byte|, outside ASCII's printable bytes, in the
// character set of |charset|: ASCII's blank for the byte 0, else one byte
// of the set's upper half, from 0xA0 (a byte from 0x80 to 0x9F would be a
// control of the terminal's), one cell wide; "?" where the set has none.
std::string glyphInCharset(std::uint8_t byte, locale_t charset) {
  const char32_t unicode = cp437ToUnicode(byte);
  if (unicode >= U' ' && unicode <= U'~') return std::string(1, static_cast<char>(unicode));
  std::string glyph = "?";
  if (charset == static_cast<locale_t>(nullptr)) return glyph;
  const locale_t previous = ::uselocale(charset);
  const auto character = static_cast<wchar_t>(unicode);
  std::array<char, MB_LEN_MAX> bytes{};
  std::mbstate_t state{};
  const std::size_t length = std::wcrtomb(bytes.data(), character, &state);
  if (length == 1 && static_cast<unsigned char>(bytes[0]) >= 0xA0 && ::wcwidth(character) == 1) {
    glyph.assign(1, bytes[0]);
  }
  ::uselocale(previous);
  return glyph;
}

}  // namespace

TerminalGlyphs::TerminalGlyphs(bool unicode, locale_t charset) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (unicode) {
      glyphs_[byte] = cp437Utf8(byte);
    } else if (b >= 32 && b <= 126) {
      glyphs_[byte] = std::string(1, static_cast<char>(b));
    } else {
      glyphs_[byte] = glyphInCharset(byte, charset);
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
