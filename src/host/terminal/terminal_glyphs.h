#ifndef PAGITOR_HOST_TERMINAL_TERMINAL_GLYPHS_H_
#define PAGITOR_HOST_TERMINAL_TERMINAL_GLYPHS_H_

#include <locale.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace pagitor {

/// How the terminal shows each byte of the PC character set: the bytes of
/// its glyph, and its look, the first byte with the same glyph (bytes that
/// look alike need not be written again over each other).
class TerminalGlyphs {
 public:
  /// Glyphs through Unicode in UTF-8 when |unicode|; otherwise bytes
  /// 32-126 as they are and the byte 0 as a blank, each other glyph that
  /// the character set of |charset| (unless null) has as one byte of its
  /// upper half (Latin-1's letters, say) as that byte, and "?" for the others.
  explicit TerminalGlyphs(bool unicode, locale_t charset = static_cast<locale_t>(nullptr));

  /// The bytes that show |byte|'s glyph.
  const std::string& of(std::uint8_t byte) const { return glyphs_[byte]; }
  /// The first byte with the glyph of |byte|.
  std::uint8_t look(std::uint8_t byte) const { return sameLook_[byte]; }
  /// The look of the blank.
  std::uint8_t blank() const { return sameLook_[' ']; }
  /// The glyphs of |looks|, a string of looks.
  std::string text(std::string_view looks) const;
  /// The rows of |image| as lines ended by |lineEnd|, up to the last row
  /// that holds text, each without its trailing blanks.
  std::string plainText(const ScreenImage& image, std::string_view lineEnd) const;

 private:
  std::array<std::string, 256> glyphs_;
  std::array<std::uint8_t, 256> sameLook_{};
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_TERMINAL_GLYPHS_H_
