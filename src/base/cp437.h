#ifndef PAGITOR_BASE_CP437_H_
#define PAGITOR_BASE_CP437_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pagitor {

/// The Unicode character that shows the glyph of |byte| of the PC character
/// set (code page 437). Bytes 1-31 and 127 give their glyphs (U+263A for 1,
/// U+2302 for 127), not control characters; byte 0 gives a blank (U+0020).
char32_t cp437ToUnicode(std::uint8_t byte);

/// The byte of the PC character set for |character|, or nothing when the set
/// has none. U+0000-U+007F map onto themselves; the glyphs of bytes 1-31 and
/// 127 map onto those bytes, and a few look-alikes (Greek small beta for the
/// sharp s, the ohm sign, Greek small mu, ...) onto the byte they resemble.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

/// |byte| of the PC character set in upper case: a-z, and the accented
/// small letters whose capital the set has (ç ü é ä å æ ö ñ); any other
/// byte as it is.
std::uint8_t cp437Upper(std::uint8_t byte);

/// Whether |byte| is a letter or a digit of the PC character set: A-Z, a-z,
/// 0-9 and the accented letters (bytes 128-154 and 160-165).
bool cp437IsLetterOrDigit(std::uint8_t byte);

/// Appends the UTF-8 bytes of |character| to |out|.
void appendUtf8(std::string& out, char32_t character);

/// The UTF-8 bytes of the glyph of |byte| of the PC character set.
std::string cp437Utf8(std::uint8_t byte);

/// Whether |a| and |b| are the same text, letters compared without case
/// (the PC's accented letters too, where the PC set has both cases).
bool sameLetters(std::string_view a, std::string_view b);

}  // namespace pagitor

#endif  // PAGITOR_BASE_CP437_H_
