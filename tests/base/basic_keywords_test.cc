#include "base/basic_keywords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pagitor {
namespace {

TEST(BasicKeywords, EachTokenListsItsKeyword) {
  const struct {
    std::uint16_t token;
    std::string_view text;
  } cases[] = {
      {0x81, "END"},      {0x8F, "REM"},    {0xA1, "ELSE"},  {0xCE, "TAB("},     {0xD9, "'"},
      {0xE9, "+"},        {0xF4, "\\"},     {0xFD81, "CVI"}, {0xFD8B, "EXTERR"}, {0xFE81, "FILES"},
      {0xFEA8, "UNLOCK"}, {0xFF83, "MID$"}, {0xFFA5, "LOF"},
  };
  for (const auto& c : cases) EXPECT_EQ(basicKeywordOf(c.token), c.text) << std::hex << c.token;
}

TEST(BasicKeywords, ATokenNoKeywordHasListsNothing) {
  for (const int token : {0x80, 0x9A, 0x9B, 0x9F, 0xB4, 0xCB, 0xDF, 0xE5, 0xF5, 0xFC, 0xFD80,
                          0xFD8C, 0xFEA2, 0xFF80, 0xFFA6, 0xFFFF}) {
    EXPECT_EQ(basicKeywordOf(static_cast<std::uint16_t>(token)), "") << std::hex << token;
  }
}

TEST(BasicKeywords, NoKeywordIsStoredTwice) {
  std::set<std::string_view> texts;
  for (const BasicKeyword& keyword : basicKeywords()) {
    EXPECT_TRUE(texts.insert(keyword.text).second) << keyword.text;
  }
  EXPECT_EQ(texts.size(), 184U);
}

}  // namespace
}  // namespace pagitor
