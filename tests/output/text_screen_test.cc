#include "output/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "errors/error_code.h"
#include "support/code_raised.h"
#include "support/fake_host.h"

namespace pagitor::testing {
namespace {

struct Rig {
  FakeDisplay display;
  TextScreen screen{display};

  explicit Rig(DisplayMode startUp = {}) {
    display.initialMode = startUp;
    screen.startUp();
  }
  void write(std::string_view text) {
    for (char c : text) screen.output(static_cast<std::uint8_t>(c));
  }
  // Writes |text| from row |row|, column 1.
  void writeAt(int row, std::string_view text) {
    screen.locate(row, 1);
    write(text);
  }
  // What the display shows once the screen is refreshed.
  const ScreenImage& shown() {
    screen.refresh();
    return display.shown;
  }
  // Row |r| as the display shows it.
  std::string row(int r) { return rowOf(shown(), r); }
  // The mode the display was set to last.
  DisplayMode mode() const { return display.modesSet.back(); }
};

TEST(TextScreen, StartUpClearsHidesTheCursorAndHomesIt) {
  Rig rig;
  // Nothing is shown until the first refresh().
  EXPECT_EQ(rig.display.shows, 0);
  EXPECT_EQ(rig.shown().cursor, CursorShape::kHidden);
  EXPECT_EQ(rig.screen.cursorRow(), 1);
  EXPECT_EQ(rig.screen.cursorColumn(), 1);
  EXPECT_EQ(rig.screen.width(), 80);
  // All rows blank, the key line's too.
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(rig.row(row), "");
  // The start-up mode is the display's, set once.
  ASSERT_EQ(rig.display.modesSet.size(), 1u);
  EXPECT_EQ(rig.display.modesSet[0], (DisplayMode{80, false}));
}

TEST(TextScreen, FortyColumnStartUpHasWidth40) {
  Rig rig(DisplayMode{40, true});
  EXPECT_EQ(rig.screen.width(), 40);
  EXPECT_EQ(rig.mode(), (DisplayMode{40, true}));
}

TEST(TextScreen, GlyphsAreWrittenWithAttribute7AndTheCursorMovesRight) {
  Rig rig;
  rig.write("AB");
  EXPECT_EQ(rig.row(1), "AB");
  EXPECT_EQ(rig.screen.cursorColumn(), 3);
  EXPECT_EQ(rig.shown().cells[0][1], (Cell{'B', 7}));
}

TEST(TextScreen, ControlBytesWithoutAnEffectAreGlyphs) {
  Rig rig;
  const std::vector<std::uint8_t> expected = {0, 1, 8, 9, 27, 127, 255};
  for (std::uint8_t byte : expected) rig.screen.output(byte);
  const auto& cells = rig.shown().cells[0];
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(cells[i].glyph, expected[i]) << i;
  EXPECT_EQ(rig.screen.cursorColumn(), 8);
}

TEST(TextScreen, TheBellSoundsAndLeavesTheCursor) {
  Rig rig;
  rig.write("X\a");
  EXPECT_EQ(rig.screen.cursorColumn(), 2);
  EXPECT_EQ(rig.row(1), "X");
  ASSERT_EQ(rig.display.tones.size(), 1u);
  EXPECT_EQ(rig.display.tones[0], (std::pair<int, int>{800, 220}));
}

TEST(TextScreen, TonesLastTheirTicksOfTheSystemClock) {
  Rig rig;
  rig.screen.sound({{1000, 1}, {500, 1}});
  rig.screen.silence();
  EXPECT_EQ(rig.display.tones, (std::vector<std::pair<int, int>>{{1000, 55}, {500, 55}}));
  EXPECT_EQ(rig.display.sounds, 1);
  EXPECT_EQ(rig.display.silenced, 1);
}

struct Move {
  const char* name;
  int row, column;      // where the cursor starts
  std::uint8_t byte;    // what is output
  int toRow, toColumn;  // where it ends
};

class CursorMoves : public ::testing::TestWithParam<Move> {};

TEST_P(CursorMoves, EndWhereTheyShould) {
  const Move& m = GetParam();
  Rig rig;
  rig.screen.locate(m.row, m.column);
  rig.screen.output(m.byte);
  EXPECT_EQ(rig.screen.cursorRow(), m.toRow);
  EXPECT_EQ(rig.screen.cursorColumn(), m.toColumn);
  for (int row = 1; row <= kScreenRows; ++row) {
    if (m.byte == 28 || m.byte == 29 || m.byte == 10 || m.byte == 13) {
      EXPECT_EQ(rig.row(row), "") << "row " << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    TextScreen, CursorMoves,
    ::testing::Values(
        Move{"CrInTheMiddle", 5, 40, 13, 6, 1}, Move{"LfInTheMiddle", 5, 40, 10, 6, 1},
        Move{"CrOnRow23", 23, 1, 13, 24, 1}, Move{"CrOnRow24", 24, 9, 13, 24, 1},
        Move{"CrOnRow25", 25, 9, 13, 24, 1}, Move{"RightInTheRow", 3, 10, 28, 3, 11},
        Move{"RightFromColumn80", 3, 80, 28, 4, 1},
        Move{"RightFromColumn80OfRow24", 24, 80, 28, 24, 1}, Move{"LeftInTheRow", 3, 10, 29, 3, 9},
        Move{"LeftFromColumn1", 3, 1, 29, 2, 80}, Move{"LeftAtHome", 1, 1, 29, 1, 1},
        Move{"LeftFromRow25Column1", 25, 1, 29, 24, 80}, Move{"GlyphInColumn79", 7, 79, 'x', 7, 80},
        Move{"GlyphInColumn80", 7, 80, 'x', 8, 1},
        Move{"GlyphInColumn80OfRow24", 24, 80, 'x', 24, 1},
        Move{"GlyphInColumn80OfRow25", 25, 80, 'x', 24, 1}),
    [](const ::testing::TestParamInfo<Move>& p) { return std::string(p.param.name); });

TEST(TextScreen, AByteInColumn80OfRow24ScrollsAtOnce) {
  Rig rig;
  rig.writeAt(1, "first");
  rig.writeAt(24, std::string(79, '-'));
  rig.write("!");
  EXPECT_EQ(rig.row(23), std::string(79, '-') + "!");
  EXPECT_EQ(rig.row(24), "");
  EXPECT_EQ(rig.row(1), "");
  EXPECT_EQ(rig.screen.cursorRow(), 24);
  EXPECT_EQ(rig.screen.cursorColumn(), 1);
}

TEST(TextScreen, ALineEndOnRow25ScrollsRows1To24AndKeepsRow25) {
  Rig rig;
  rig.writeAt(2, "second");
  rig.writeAt(24, "row 24");
  rig.writeAt(25, "row 25");
  rig.screen.output(13);
  EXPECT_EQ(rig.row(1), "second");
  EXPECT_EQ(rig.row(23), "row 24");
  EXPECT_EQ(rig.row(24), "");
  EXPECT_EQ(rig.row(25), "row 25");
  EXPECT_EQ(rig.screen.cursorRow(), 24);
  EXPECT_EQ(rig.screen.cursorColumn(), 1);
}

TEST(TextScreen, TextOnRow25WrapsIntoRow24WithAScroll) {
  Rig rig;
  rig.writeAt(24, "row 24");
  rig.writeAt(25, std::string(80, '=') + "next");
  EXPECT_EQ(rig.row(25), std::string(80, '='));
  EXPECT_EQ(rig.row(23), "row 24");
  EXPECT_EQ(rig.row(24), "next");
}

TEST(TextScreen, FormFeedClearsAndKeepsTheCursorVisibility) {
  Rig rig;
  rig.writeAt(25, "bottom");
  rig.screen.showCursor(false);
  rig.screen.output(12);
  EXPECT_EQ(rig.row(25), "");
  EXPECT_EQ(rig.screen.cursorRow(), 1);
  EXPECT_EQ(rig.screen.cursorColumn(), 1);
  EXPECT_EQ(rig.shown().cursor, CursorShape::kUnderline);
}

TEST(TextScreen, ClearScreenBlanksAll25Rows) {
  Rig rig;
  for (int row = 1; row <= kScreenRows; ++row) rig.writeAt(row, "text");
  rig.screen.clearScreen();
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(rig.row(row), "") << row;
  EXPECT_EQ(rig.shown().cells[24][79], (Cell{' ', 7}));
}

struct Place {
  int row, column;
  int code;  // raised, or 0
};

class Locate : public ::testing::TestWithParam<Place> {};

TEST_P(Locate, AcceptsTheScreenAndRaises5Elsewhere) {
  const Place& p = GetParam();
  Rig rig;
  rig.screen.locate(7, 9);
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.locate(p.row, p.column); }), p.code);
  if (p.code == 0) {
    EXPECT_EQ(rig.screen.cursorRow(), p.row);
    EXPECT_EQ(rig.screen.cursorColumn(), p.column);
  } else {
    EXPECT_EQ(rig.screen.cursorRow(), 7);
    EXPECT_EQ(rig.screen.cursorColumn(), 9);
  }
}

INSTANTIATE_TEST_SUITE_P(TextScreen, Locate,
                         ::testing::Values(Place{25, 1, 0}, Place{1, 1, 0}, Place{23, 1, 0},
                                           Place{1, 80, 0}, Place{25, 80, 0}, Place{0, 1, 5},
                                           Place{26, 1, 5}, Place{1, 81, 5}, Place{1, 0, 5},
                                           Place{-1, 1, 5}, Place{256, 1, 5}, Place{1, 256, 5}));

TEST(TextScreen, LocateWritesNothingAndKeepsTheCursorShape) {
  Rig rig;
  rig.screen.showCursor(true);
  rig.screen.locate(23, 1);
  EXPECT_EQ(rig.shown().cursor, CursorShape::kInsert);
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(rig.row(row), "");
}

TEST(TextScreen, LocateAtWidth40StopsAtColumn40) {
  Rig rig(DisplayMode{40, false});
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.locate(1, 40); }), 0);
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.locate(1, 41); }), 5);
}

TEST(TextScreen, KeyLineOffWhenOffLeavesRow25Alone) {
  Rig rig;
  rig.writeAt(25, "kept");
  const int shows = rig.display.shows;
  rig.screen.refresh();
  rig.screen.setKeyLine(0);
  rig.screen.refresh();
  EXPECT_EQ(rig.row(25), "kept");
  EXPECT_EQ(rig.display.shows, shows + 1);  // only the first refresh showed anything
}

TEST(TextScreen, KeyLineOnLimitsLocateToRow24AndOffBlanksRow25) {
  Rig rig;
  rig.screen.locate(10, 10);
  rig.screen.setKeyLine(1);
  EXPECT_NE(rig.row(25), "");
  EXPECT_EQ(rig.screen.cursorRow(), 10);
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.locate(25, 1); }), 5);
  rig.screen.clearScreen();
  EXPECT_NE(rig.row(25), "");  // drawn again
  rig.screen.setKeyLine(0);
  EXPECT_EQ(rig.row(25), "");
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.setKeyLine(2); }), 5);
}

TEST(TextScreen, SetScreenWidthToTheWidthLeavesTheScreenAlone) {
  Rig rig;
  rig.writeAt(4, "stays");
  rig.screen.locate(6, 7);
  const std::size_t modes = rig.display.modesSet.size();
  rig.screen.setScreenWidth(80);
  EXPECT_EQ(rig.row(4), "stays");
  EXPECT_EQ(rig.screen.cursorRow(), 6);
  EXPECT_EQ(rig.screen.cursorColumn(), 7);
  EXPECT_EQ(rig.display.modesSet.size(), modes);
}

class BadWidth : public ::testing::TestWithParam<int> {};

TEST_P(BadWidth, Raises5AndChangesNothing) {
  Rig rig;
  rig.writeAt(4, "stays");
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.setScreenWidth(GetParam()); }), 5);
  EXPECT_EQ(rig.screen.width(), 80);
  EXPECT_EQ(rig.row(4), "stays");
}

INSTANTIATE_TEST_SUITE_P(TextScreen, BadWidth, ::testing::Values(60, 0, -80, 81, 39, 256));

TEST(TextScreen, SetScreenWidth40ChangesTheModeAndClears) {
  Rig rig(DisplayMode{80, true});
  rig.writeAt(4, "gone");
  rig.screen.setScreenWidth(40);
  EXPECT_EQ(rig.screen.width(), 40);
  EXPECT_EQ(rig.mode(), (DisplayMode{40, true}));
  EXPECT_EQ(rig.display.modesSet.back(), (DisplayMode{40, true}));
  EXPECT_EQ(rig.row(4), "");
  EXPECT_EQ(rig.screen.cursorRow(), 1);
  EXPECT_EQ(rig.screen.cursorColumn(), 1);
}

TEST(TextScreen, SelectScreenModeWithTheModeInForceDoesNotClear) {
  Rig rig;  // 80 columns without colour
  rig.writeAt(5, "stays");
  rig.screen.locate(9, 3);
  rig.screen.selectScreenMode(0, 0, 0);
  EXPECT_EQ(rig.row(5), "stays");
  EXPECT_EQ(rig.screen.cursorRow(), 9);
  EXPECT_EQ(rig.screen.cursorColumn(), 3);
  EXPECT_EQ(rig.display.modesSet.size(), 1u);
}

struct ModeCall {
  int mode, colour, page;
};

class BadMode : public ::testing::TestWithParam<ModeCall> {};

TEST_P(BadMode, Raises5AndChangesNothing) {
  const ModeCall& m = GetParam();
  Rig rig(DisplayMode{80, true});
  rig.writeAt(5, "stays");
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.selectScreenMode(m.mode, m.colour, m.page); }), 5);
  EXPECT_EQ(rig.row(5), "stays");
  EXPECT_EQ(rig.mode(), (DisplayMode{80, true}));
}

INSTANTIATE_TEST_SUITE_P(TextScreen, BadMode,
                         ::testing::Values(ModeCall{3, 0, 0}, ModeCall{-1, 0, 0},
                                           ModeCall{256, 0, 0}, ModeCall{0, 256, 0},
                                           ModeCall{0, -1, 0}, ModeCall{0, 0, 4},
                                           ModeCall{0, 0, -1},
                                           // the graphics modes, which the host does not have
                                           ModeCall{1, 0, 0}, ModeCall{2, 0, 0}));

TEST(TextScreen, PagesUpTo7AreAcceptedAtWidth40) {
  Rig rig(DisplayMode{40, false});
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.selectScreenMode(0, 0, 7); }), 0);
  EXPECT_EQ(codeRaisedBy([&] { rig.screen.selectScreenMode(0, 0, 8); }), 5);
}

TEST(TextScreen, AColourStartUpIsClearedByTheModeSelectionAndRestoredAtANormalEnd) {
  Rig rig(DisplayMode{80, true});
  rig.writeAt(3, "notice");
  rig.screen.selectScreenMode(0, 0, 0);
  EXPECT_EQ(rig.mode(), (DisplayMode{80, false}));
  EXPECT_EQ(rig.row(3), "");
  EXPECT_EQ(rig.screen.cursorRow(), 1);
  EXPECT_EQ(rig.display.modesSet.back(), (DisplayMode{80, false}));

  rig.writeAt(4, "message");
  rig.screen.restore(true);
  EXPECT_EQ(rig.mode(), (DisplayMode{80, true}));
  EXPECT_EQ(rig.display.modesSet.back(), (DisplayMode{80, true}));
  EXPECT_EQ(rig.row(4), "");
  EXPECT_EQ(rig.screen.cursorRow(), 1);
  EXPECT_EQ(rig.screen.cursorColumn(), 1);
}

TEST(TextScreen, AStoppedEndKeepsTheModeAndTheMessage) {
  Rig rig(DisplayMode{80, true});
  rig.screen.selectScreenMode(0, 0, 0);
  rig.writeAt(4, "message");
  const std::size_t modes = rig.display.modesSet.size();
  rig.screen.restore(false);
  EXPECT_EQ(rig.mode(), (DisplayMode{80, false}));
  EXPECT_EQ(rig.row(4), "message");
  EXPECT_EQ(rig.display.modesSet.size(), modes);
}

TEST(TextScreen, ANormalEndInTheStartUpModeDoesNotClear) {
  Rig rig;
  rig.screen.selectScreenMode(0, 0, 0);
  rig.writeAt(4, "message");
  rig.screen.restore(true);
  EXPECT_EQ(rig.row(4), "message");
  EXPECT_EQ(rig.screen.cursorRow(), 4);
}

TEST(TextScreen, RestoreSwitchesTheKeyLineOff) {
  Rig rig;
  rig.screen.setKeyLine(1);
  rig.screen.restore(false);
  EXPECT_EQ(rig.row(25), "");
}

TEST(TextScreen, CursorShapes) {
  Rig rig;
  rig.screen.showCursor(false);
  EXPECT_EQ(rig.shown().cursor, CursorShape::kUnderline);
  rig.screen.showCursor(true);
  EXPECT_EQ(rig.shown().cursor, CursorShape::kInsert);
  rig.screen.hideCursor();
  EXPECT_EQ(rig.shown().cursor, CursorShape::kHidden);
}

TEST(TextScreen, CursorLeftAndRightAreBytes29And28) {
  Rig rig;
  rig.screen.locate(2, 1);
  rig.screen.cursorLeft();
  EXPECT_EQ(rig.screen.cursorRow(), 1);
  EXPECT_EQ(rig.screen.cursorColumn(), 80);
  rig.screen.cursorRight();
  EXPECT_EQ(rig.screen.cursorRow(), 2);
  EXPECT_EQ(rig.screen.cursorColumn(), 1);
}

TEST(TextScreen, PresentShowsOnlyWhatChanged) {
  Rig rig;
  rig.screen.refresh();
  const int shows = rig.display.shows;
  rig.screen.refresh();
  EXPECT_EQ(rig.display.shows, shows);
  rig.write("A");
  rig.screen.refresh();
  rig.screen.refresh();
  EXPECT_EQ(rig.display.shows, shows + 1);
  EXPECT_EQ(rig.display.shown.cells[0][0].glyph, 'A');
  rig.screen.hideCursor();
  rig.screen.refresh();
  EXPECT_EQ(rig.display.shows, shows + 2);
}

}  // namespace
}  // namespace pagitor::testing
