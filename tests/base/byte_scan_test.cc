// The byte scanner against a plain search, at every length up to a few
// blocks and every place of the stops: the blocks that overlap at the end
// of a scan must neither miss a stop nor offer one twice.

#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pagitor {
namespace {

constexpr StopBytes kMarks{.values = {'"', ':', '\n'}, .count = 3};
constexpr StopBytes kControls{.below = 32};

// |length| bytes that are no stop of either set, with stops at |at|.
std::string textWith(std::size_t length, const std::vector<std::size_t>& at, char stop) {
  std::string text(length, 'x');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  for (std::size_t i : at) text[i] = stop;
  return text;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ByteScan, FindsTheFirstStopAtEveryLengthAndPlace) {
  for (std::size_t length = 0; length <= 50; ++length) {
    EXPECT_EQ(findStop<kMarks>(bytesOf(textWith(length, {}, ':'))), length) << length;
    for (std::size_t first = 0; first < length; ++first) {
      for (std::size_t second : {first, first + 1, length - 1}) {
        const std::string text = textWith(length, {first, second}, ':');
        EXPECT_EQ(findStop<kMarks>(bytesOf(text)), first) << length << " " << first;
        const std::string control = textWith(length, {first, second}, '\t');
        EXPECT_EQ(findStop<kControls>(control), first) << length << " " << first;
      }
    }
  }
}

TEST(ByteScan, FindsARareStopAtEveryLengthAndPlace) {
  for (std::size_t length = 0; length <= 200; ++length) {
    EXPECT_EQ(findRareStop<kMarks>(bytesOf(textWith(length, {}, ':'))), length) << length;
    for (std::size_t first = 0; first < length; ++first) {
      const std::string text = textWith(length, {first, length - 1}, ':');
      EXPECT_EQ(findRareStop<kMarks>(bytesOf(text)), first) << length << " " << first;
    }
  }
}

TEST(ByteScan, TellsStopsFromTheBytesAroundThem) {
  // Every byte value, in every lane of a block.
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    for (std::size_t lane = 0; lane < 20; ++lane) {
      std::string text(20, 'x');
      text[lane] = static_cast<char>(byte);
      const bool mark = byte == '"' || byte == ':' || byte == '\n';
      EXPECT_EQ(findStop<kMarks>(bytesOf(text)), mark ? lane : 20) << value << " " << lane;
      EXPECT_EQ(findStop<kControls>(text), byte < 32 ? lane : 20) << value << " " << lane;
    }
  }
}

TEST(ByteScan, OffersEveryStopOnceInOrder) {
  for (std::size_t length = 0; length <= 50; ++length) {
    for (std::size_t step = 1; step <= 7; ++step) {
      std::vector<std::size_t> stops;
      for (std::size_t i = step - 1; i < length; i += step) stops.push_back(i);
      const std::string text = textWith(length, stops, '"');
      std::vector<std::size_t> offered;
      const std::size_t found = findStopWhere<kMarks>(bytesOf(text), [&](std::size_t at) {
        offered.push_back(at);
        return false;
      });
      EXPECT_EQ(found, length) << length << " " << step;
      EXPECT_EQ(offered, stops) << length << " " << step;
      // Taken at the third stop: that one is the answer, and no later one is offered.
      if (stops.size() >= 3) {
        offered.clear();
        const std::size_t third = findStopWhere<kMarks>(bytesOf(text), [&](std::size_t at) {
          offered.push_back(at);
          return offered.size() == 3;
        });
        EXPECT_EQ(third, stops[2]);
        EXPECT_EQ(offered.size(), 3u);
      }
    }
  }
}

TEST(ByteScan, CopiesUpToTheStopAndWritesNothingBeyondTheBytes) {
  constexpr StopBytes kReturn{.values = {'\r'}, .count = 1};
  for (std::size_t length = 0; length <= 50; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      const std::string text = at < length ? textWith(length, {at}, '\r') : textWith(length, {}, 0);
      std::string out(length + 16, '#');
      const std::size_t stop = copyUntilStop<kReturn>(text, out.data());
      EXPECT_EQ(stop, at) << length;
      EXPECT_EQ(out.substr(0, at), text.substr(0, at)) << length << " " << at;
      EXPECT_EQ(out.substr(length), std::string(16, '#')) << length << " " << at;
    }
  }
}

}  // namespace
}  // namespace pagitor
