#include "errors/error_code.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pagitor {
namespace {

TEST(MessageText, CodesWithTextsOfTheirOwn) {
  struct Case {
    int code;
    std::string_view text;
  };
  const Case cases[] = {
      {2, "Syntax error"},        {5, "Illegal function call"},
      {7, "Out of memory"},       {14, "Out of string space"},
      {24, "Device Timeout"},     {25, "Device Fault"},
      {27, "Out of Paper"},       {52, "Bad file number"},
      {53, "File not found"},     {54, "Bad file mode"},
      {55, "File already open"},  {64, "Bad file name"},
      {68, "Device Unavailable"}, {69, "Communication buffer overflow"},
      {70, "Disk Write Protect"}, {71, "Disk not Ready"},
      {72, "Disk Media Error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageText(static_cast<ErrorCode>(c.code)), c.text) << c.code;
  }
}

TEST(MessageText, EveryOtherCodeIsUnprintable) {
  for (int code : {1, 8, 10, 12, 15, 17, 18, 21, 23, 26, 28, 49, 56, 59, 60, 65, 66, 73, 255}) {
    EXPECT_EQ(messageText(static_cast<ErrorCode>(code)), "Unprintable error") << code;
  }
}

TEST(RaiseError, ThrowsTheCode) {
  try {
    raiseError(codes::kFileNotFound);
    FAIL() << "raiseError returned";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), 53);
    EXPECT_STREQ(e.what(), "File not found");
  }
}

}  // namespace
}  // namespace pagitor
