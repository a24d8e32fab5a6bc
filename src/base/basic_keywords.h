#ifndef PAGITOR_BASE_BASIC_KEYWORDS_H_
#define PAGITOR_BASE_BASIC_KEYWORDS_H_

#include <cstdint>
#include <span>
#include <string_view>

namespace pagitor {

/// A keyword of the BASIC interpreter and the token it is stored as in a
/// tokenised program: one byte from 0x81, or a prefix byte (0xFD, 0xFE,
/// 0xFF) and a code from 0x81, as 0xFD81.
struct BasicKeyword {
  std::uint16_t token;
  std::string_view text;  ///< as the interpreter lists it: upper case, "TAB(" with its parenthesis
};

/// Every keyword, in ascending order of token.
std::span<const BasicKeyword> basicKeywords();

/// The keyword stored as |token|, or empty where no keyword has it.
std::string_view basicKeywordOf(std::uint16_t token);

/// Whether |byte| begins a two-byte token (0xFD, 0xFE, 0xFF).
constexpr bool isTokenPrefix(std::uint8_t byte) { return byte >= 0xFD; }

}  // namespace pagitor

#endif  // PAGITOR_BASE_BASIC_KEYWORDS_H_
