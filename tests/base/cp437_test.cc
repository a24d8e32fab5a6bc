#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace pagitor {
namespace {

TEST(Cp437, EveryByteHasAGlyphThatLeadsBack) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t glyph = cp437ToUnicode(byte);
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(glyph, static_cast<char32_t>(b));
    } else {
      EXPECT_EQ(unicodeToCp437(glyph), byte) << "byte " << b;
    }
  }
}

TEST(Cp437, GlyphsOfSomeBytes) {
  EXPECT_EQ(cp437ToUnicode(0), U' ');
  EXPECT_EQ(cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(cp437ToUnicode(0x1B), U'\u2190');
  EXPECT_EQ(cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(cp437ToUnicode(0x82), U'\u00E9');
  EXPECT_EQ(cp437ToUnicode(0xB1), U'\u2592');
  EXPECT_EQ(cp437ToUnicode(0xC4), U'\u2500');
  EXPECT_EQ(cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(cp437ToUnicode(0xE6), U'\u00B5');
  EXPECT_EQ(cp437ToUnicode(0xFE), U'\u25A0');
  EXPECT_EQ(cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437, AsciiMapsOntoItself) {
  for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(unicodeToCp437(c), static_cast<std::uint8_t>(c));
}

TEST(Cp437, LookAlikes) {
  EXPECT_EQ(unicodeToCp437(U'\u03B2'), 0xE1);
  EXPECT_EQ(unicodeToCp437(U'\u03BC'), 0xE6);
  EXPECT_EQ(unicodeToCp437(U'\u2126'), 0xEA);
  EXPECT_EQ(unicodeToCp437(U'\u2208'), 0xEE);
}

TEST(Cp437, CharactersWithoutAByte) {
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);  // euro sign
  EXPECT_EQ(unicodeToCp437(U'\u00E3'), std::nullopt);  // a with tilde
  EXPECT_EQ(unicodeToCp437(U'\U0001F600'), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U'\u0080'), std::nullopt);
}

TEST(SameLetters, ComparesThePcsLettersWithoutCase) {
  EXPECT_TRUE(sameLetters("Prog.Bas", "PROG.BAS"));
  EXPECT_TRUE(sameLetters("\x84pfel", "\x8EPFEL"));    // ä and Ä
  EXPECT_TRUE(sameLetters("\x82t\x82", "\x90T\x90"));  // é and É
  EXPECT_FALSE(sameLetters("\x85", "A"));              // à has no capital of its own
  EXPECT_FALSE(sameLetters("PROG", "PROG "));
}

}  // namespace
}  // namespace pagitor
