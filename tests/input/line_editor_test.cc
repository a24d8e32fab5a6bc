#include "input/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/keyboard.h"
#include "output/print_channel.h"
#include "output/text_screen.h"
#include "support/fake_host.h"

namespace pagitor {
namespace {

using Script = std::vector<KeyPress>;
using Tones = std::vector<std::pair<int, int>>;

// ---- scripts of keys ----

Script typed(std::string_view text) {
  Script keys;
  for (char c : text) keys.push_back(KeyPress{static_cast<std::uint8_t>(c), 0});
  return keys;
}
Script typed(std::size_t count, char c) { return typed(std::string(count, c)); }
Script pressed(std::uint8_t scanCode, int times = 1) {
  return Script(static_cast<std::size_t>(times), KeyPress{0, scanCode});
}
Script ctrl(char letter) { return typed(std::string(1, static_cast<char>(letter & 0x1F))); }
Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Script kEnter = typed("\r");
const Script kEsc = typed("\x1b");
const Script kTab = typed("\t");
const Script kBackspace = typed("\b");

// ---- tones ----

constexpr std::pair<int, int> kHigh{1000, 55};
constexpr std::pair<int, int> kLow{500, 55};
constexpr std::pair<int, int> kBell{800, 220};

Tones refusals(int count) {
  Tones tones;
  for (int i = 0; i < count; ++i) {
    tones.push_back(kHigh);
    tones.push_back(kLow);
  }
  return tones;
}

struct BreakStopped {};

// A line editor on the real screen, reading scripted keys.
class LineEditorTest : public ::testing::Test {
 protected:
  LineEditorTest() { screen.startUp(); }

  void queue(const Script& script) {
    for (KeyPress key : script) keys.queue.push_back(key);
  }
  std::string enter(EntryOptions options = {.noQuestionMark = true, .stayOnLine = true},
                    std::string_view prompt = {}) {
    return editor.enterLine(prompt, options);
  }
  /// Row |r| as the display shows it.
  std::string row(int r) {
    screen.refresh();
    return display.row(r);
  }
  /// The cursor as the display shows it.
  CursorShape shownCursor() {
    screen.refresh();
    return display.shown.cursor;
  }

  testing::FakeDisplay display;
  testing::FakeKeys keys;
  TextScreen screen{display};
  ScreenChannel channel{screen};
  Keyboard keyboard{keys, screen};
  int breakStops = 0;
  LineEditor editor{keyboard, screen, channel, [this] {
                      ++breakStops;
                      throw BreakStopped{};
                    }};
};

// ---- the table of entries: scripted keys -> text, cursor, rows, tones ----

struct EntryCase {
  const char* label;
  int startRow;
  int startColumn;
  Script keys;  // Enter follows
  std::string text;
  int row;
  int column;
  std::vector<std::pair<int, std::string>> rows;
  Tones tones;
};

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string as(std::size_t n) { return std::string(n, 'A'); }

const std::vector<EntryCase> kEntries = {
    // Plain typing; the text comes back byte for byte.
    {"Typed", 1, 1, typed("HELLO"), "HELLO", 1, 6, {{1, "HELLO"}}, {}},
    {"Empty", 1, 1, {}, "", 1, 1, {{1, ""}}, {}},
    {"OneBlank", 1, 1, typed(" "), " ", 1, 2, {{1, ""}}, {}},
    {"BlanksCommaQuote", 1, 1, typed("  A,\"B\" "), "  A,\"B\" ", 1, 9, {{1, "  A,\"B\""}}, {}},
    {"CaseKept", 1, 1, typed("File.Bas"), "File.Bas", 1, 9, {{1, "File.Bas"}}, {}},
    {"StartsAtTheCursor", 5, 10, typed("AB"), "AB", 5, 12, {{5, blanks(9) + "AB"}}, {}},
    // Overwrite and insert.
    {"OverwriteReplaces",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft, 2) + typed("XY"),
     "ABXY",
     1,
     5,
     {{1, "ABXY"}},
     {}},
    {"OverwriteInTheMiddle",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft, 3) + typed("X"),
     "AXCD",
     1,
     3,
     {{1, "AXCD"}},
     {}},
    {"OverwritePastTheEndAppends",
     1,
     1,
     typed("ABC") + pressed(scan::kLeft) + typed("XYZ"),
     "ABXYZ",
     1,
     6,
     {{1, "ABXYZ"}},
     {}},
    {"InsInserts",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft, 2) + pressed(scan::kIns) + typed("XY"),
     "ABXYCD",
     1,
     5,
     {{1, "ABXYCD"}},
     {}},
    {"CtrlRInserts",
     1,
     1,
     typed("AB") + pressed(scan::kLeft) + ctrl('R') + typed("X"),
     "AXB",
     1,
     3,
     {{1, "AXB"}},
     {}},
    {"InsAtTheEndAppends",
     1,
     1,
     typed("AB") + pressed(scan::kIns) + typed("C"),
     "ABC",
     1,
     4,
     {{1, "ABC"}},
     {}},
    {"InsTwiceOverwritesAgain",
     1,
     1,
     typed("AB") + pressed(scan::kLeft) + pressed(scan::kIns, 2) + typed("X"),
     "AX",
     1,
     3,
     {{1, "AX"}},
     {}},
    {"LeftSwitchesInsertOff",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft) + pressed(scan::kIns) + pressed(scan::kLeft) + typed("X"),
     "ABXD",
     1,
     4,
     {{1, "ABXD"}},
     {}},
    {"BackspaceKeepsInsertOn",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft) + pressed(scan::kIns) + kBackspace + typed("XY"),
     "ABXYD",
     1,
     5,
     {{1, "ABXYD"}},
     {}},
    // Esc.
    {"EscStartsAgain", 1, 1, typed("HELLO") + kEsc + typed("HI"), "HI", 1, 3, {{1, "HI"}}, {}},
    {"EscFromTheMiddle",
     3,
     5,
     typed("HELLO") + pressed(scan::kLeft, 2) + kEsc + typed("HI"),
     "HI",
     3,
     7,
     {{3, blanks(4) + "HI"}},
     {}},
    {"EscLeavesTheStartCell", 3, 5, typed("HELLO") + kEsc, "", 3, 5, {{3, ""}}, {}},
    // Tab to the next multiple of 8.
    {"TabAtColumn1", 1, 1, kTab + typed("X"), blanks(7) + "X", 1, 9, {{1, blanks(7) + "X"}}, {}},
    {"TabAtColumn7", 1, 7, kTab + typed("X"), " X", 1, 9, {{1, blanks(7) + "X"}}, {}},
    {"TabAtColumn8", 1, 8, kTab + typed("X"), blanks(8) + "X", 1, 17, {{1, blanks(15) + "X"}}, {}},
    {"TabAtColumn9",
     1,
     1,
     typed("ABCDEFGH") + kTab + typed("X"),
     "ABCDEFGH" + blanks(7) + "X",
     1,
     17,
     {{1, "ABCDEFGH" + blanks(7) + "X"}},
     {}},
    {"CtrlIIsTab", 1, 1, ctrl('I') + typed("X"), blanks(7) + "X", 1, 9, {}, {}},
    {"TabInsertsInInsertMode",
     1,
     1,
     typed("AB") + pressed(scan::kLeft) + pressed(scan::kIns) + kTab,
     "A" + blanks(6) + "B",
     1,
     8,
     {{1, "A" + blanks(6) + "B"}},
     {}},
    {"TabOf5After250Refused",
     1,
     1,
     typed(250, 'A') + kTab,
     as(250),
     4,
     11,
     {{4, as(10)}},
     refusals(1)},
    {"TabOf3After250Accepted",
     1,
     3,
     typed(250, 'A') + kTab,
     as(250) + blanks(3),
     4,
     16,
     {{4, as(12)}},
     {}},
    // The limit of 255 bytes.
    {"The256thCharacterRefused", 1, 1, typed(256, 'A'), as(255), 4, 16, {{4, as(15)}}, refusals(1)},
    {"OverwriteAtTheLimitAccepted",
     1,
     1,
     typed(255, 'A') + pressed(scan::kLeft) + typed("BC"),
     as(254) + "B",
     4,
     16,
     {{4, as(14) + "B"}},
     refusals(1)},
    {"InsertAtTheLimitRefused",
     1,
     1,
     typed(255, 'A') + pressed(scan::kLeft, 5) + pressed(scan::kIns) + typed("B"),
     as(255),
     4,
     11,
     {{4, as(15)}},
     refusals(1)},
    {"TabAtTheLimitRefused",
     1,
     1,
     typed(255, 'A') + pressed(scan::kLeft, 8) + kTab,
     as(255),
     4,
     8,
     {{4, as(15)}},
     refusals(1)},
    // Refused keys change nothing.
    {"RefusedKeys",
     1,
     1,
     typed("AB") + pressed(scan::kHome) + pressed(scan::kUp) + pressed(scan::kDown) +
         pressed(scan::kF1) + ctrl('L'),
     "AB",
     1,
     3,
     {{1, "AB"}},
     refusals(5)},
    {"MoreRefusedKeys",
     1,
     1,
     typed("AB") + pressed(scan::kLeft) + pressed(scan::kCtrlHome) + pressed(scan::kCtrlLeft) +
         pressed(scan::kCtrlRight) + ctrl('B') + ctrl('F') + ctrl('J') + ctrl('K') + typed("\x1e") +
         typed("\x1f") + pressed(scan::kF10) + pressed(scan::kPgUp) + Script{kUnknownKey},
     "AB",
     1,
     2,
     {{1, "AB"}},
     refusals(12)},
    {"RefusedKeyKeepsInsertMode",
     1,
     1,
     typed("AB") + pressed(scan::kLeft) + pressed(scan::kIns) + pressed(scan::kUp) + typed("X"),
     "AXB",
     1,
     3,
     {{1, "AXB"}},
     refusals(1)},
    // Cursor moves.
    {"RightMovesOn",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft, 2) + pressed(scan::kRight) + typed("X"),
     "ABCX",
     1,
     5,
     {{1, "ABCX"}},
     {}},
    {"RightAtTheEndDoesNothing",
     1,
     1,
     typed("AB") + pressed(scan::kRight, 3) + typed("C"),
     "ABC",
     1,
     4,
     {{1, "ABC"}},
     {}},
    {"LeftAtTheStartDoesNothing",
     1,
     1,
     typed("A") + pressed(scan::kLeft, 3) + typed("B"),
     "B",
     1,
     2,
     {{1, "B"}},
     {}},
    {"CtrlBracketsMoveTheCursor", 1, 1, typed("ABC\x1d\x1d\x1cX"), "ABX", 1, 4, {{1, "ABX"}}, {}},
    {"EnterInTheMiddle",
     1,
     1,
     typed("HELLO") + pressed(scan::kLeft, 2),
     "HELLO",
     1,
     4,
     {{1, "HELLO"}},
     {}},
    // Deleting.
    {"DelAtTheCursor",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft, 2) + pressed(scan::kDel),
     "ABD",
     1,
     3,
     {{1, "ABD"}},
     {}},
    {"DelAtTheEndDoesNothing",
     1,
     1,
     typed("AB") + pressed(scan::kDel),
     "AB",
     1,
     3,
     {{1, "AB"}},
     {}},
    {"BackspaceAtTheEnd", 1, 1, typed("ABCD") + kBackspace, "ABC", 1, 4, {{1, "ABC"}}, {}},
    {"BackspaceInTheMiddle",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft) + kBackspace,
     "ABD",
     1,
     3,
     {{1, "ABD"}},
     {}},
    {"BackspaceAtTheStartDoesNothing",
     1,
     1,
     typed("AB") + pressed(scan::kLeft, 2) + kBackspace,
     "AB",
     1,
     1,
     {{1, "AB"}},
     {}},
    {"CtrlHIsBackspace", 1, 1, typed("AB") + ctrl('H'), "A", 1, 2, {{1, "A"}}, {}},
    // To the end and erase to the end.
    {"EndGoesToTheEnd",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft, 3) + pressed(scan::kEnd) + typed("X"),
     "ABCDX",
     1,
     6,
     {{1, "ABCDX"}},
     {}},
    {"CtrlNGoesToTheEnd",
     1,
     1,
     typed("ABCD") + pressed(scan::kLeft, 3) + ctrl('N') + typed("X"),
     "ABCDX",
     1,
     6,
     {{1, "ABCDX"}},
     {}},
    {"CtrlEndErases",
     1,
     1,
     typed("ABCDEF") + pressed(scan::kLeft, 3) + pressed(scan::kCtrlEnd),
     "ABC",
     1,
     4,
     {{1, "ABC"}},
     {}},
    {"CtrlEErases",
     1,
     1,
     typed("ABCDEF") + pressed(scan::kLeft, 3) + ctrl('E') + typed("X"),
     "ABCX",
     1,
     5,
     {{1, "ABCX"}},
     {}},
    // Other characters: control glyphs, Ctrl+PgDn as code 1, the bell.
    {"ControlGlyphs",
     1,
     1,
     ctrl('A') + pressed(scan::kCtrlPgDn) + ctrl('Z') + typed("\xfe"),
     "\x01\x01\x1a\xfe",
     1,
     5,
     {{1, "\x01\x01\x1a\xfe"}},
     {}},
    {"BellSoundsInsteadOfAGlyph",
     1,
     1,
     typed("A") + ctrl('G') + typed("B"),
     "A\aB",
     1,
     3,
     {{1, "AB"}},
     {kBell}},
    // Entries over several rows.
    {"RunsOntoTheNextRow",
     1,
     75,
     typed("ABCDEFGHIJ"),
     "ABCDEFGHIJ",
     2,
     5,
     {{1, blanks(74) + "ABCDEF"}, {2, "GHIJ"}},
     {}},
    {"LeftAcrossRows",
     1,
     75,
     typed("ABCDEFGHIJ") + pressed(scan::kLeft, 5) + typed("X"),
     "ABCDEXGHIJ",
     2,
     1,
     {{1, blanks(74) + "ABCDEX"}, {2, "GHIJ"}},
     {}},
    {"RightAcrossRows",
     1,
     75,
     typed("ABCDEFGHIJ") + pressed(scan::kLeft, 6) + pressed(scan::kRight, 2) + typed("X"),
     "ABCDEFXHIJ",
     2,
     2,
     {{1, blanks(74) + "ABCDEF"}, {2, "XHIJ"}},
     {}},
    {"DelAcrossRows",
     1,
     78,
     typed("ABCDEF") + pressed(scan::kLeft, 4) + pressed(scan::kDel),
     "ABDEF",
     1,
     80,
     {{1, blanks(77) + "ABD"}, {2, "EF"}},
     {}},
    {"DelPullsTheEndBackARow",
     1,
     78,
     typed("ABCD") + pressed(scan::kLeft, 4) + pressed(scan::kDel),
     "BCD",
     1,
     78,
     {{1, blanks(77) + "BCD"}, {2, ""}},
     {}},
    {"BackspaceFromColumnOne",
     1,
     79,
     typed("ABC") + kBackspace + kBackspace,
     "A",
     1,
     80,
     {{1, blanks(78) + "A"}, {2, ""}},
     {}},
    {"InsertAcrossRows",
     1,
     78,
     typed("ABC") + pressed(scan::kLeft, 3) + pressed(scan::kIns) + typed("XY"),
     "XYABC",
     1,
     80,
     {{1, blanks(77) + "XYA"}, {2, "BC"}},
     {}},
    {"CtrlEndAcrossRows",
     1,
     78,
     typed("ABCDEF") + pressed(scan::kLeft, 5) + ctrl('E'),
     "A",
     1,
     79,
     {{1, blanks(77) + "A"}, {2, ""}},
     {}},
    {"EndAcrossRows",
     1,
     78,
     typed("ABCDEF") + pressed(scan::kLeft, 5) + pressed(scan::kEnd),
     "ABCDEF",
     2,
     4,
     {{1, blanks(77) + "ABC"}, {2, "DEF"}},
     {}},
    {"EscAcrossRows",
     1,
     78,
     typed("ABCDEF") + kEsc + typed("Z"),
     "Z",
     1,
     79,
     {{1, blanks(77) + "Z"}, {2, ""}},
     {}},
    // Writing on row 24 scrolls, and the entry moves up with its text.
    {"ScrollsFromRow24",
     24,
     75,
     typed("ABCDEFGHIJ"),
     "ABCDEFGHIJ",
     24,
     5,
     {{23, blanks(74) + "ABCDEF"}, {24, "GHIJ"}},
     {}},
    {"EscAfterScrollingGoesToTheStartCell",
     24,
     75,
     typed("ABCDEFGHIJ") + kEsc + typed("Z"),
     "Z",
     23,
     76,
     {{23, blanks(74) + "Z"}, {24, ""}},
     {}},
    {"LeftAfterScrolling",
     24,
     75,
     typed("ABCDEFGHIJ") + pressed(scan::kLeft, 5) + typed("X"),
     "ABCDEXGHIJ",
     24,
     1,
     {{23, blanks(74) + "ABCDEX"}, {24, "GHIJ"}},
     {}},
    {"InsertThatScrolls",
     24,
     1,
     typed(79, 'A') + pressed(scan::kLeft, 79) + pressed(scan::kIns) + typed("B"),
     "B" + as(79),
     23,
     2,
     {{23, "B" + as(79)}, {24, ""}},
     {}},
    {"FullEntryFromRow24",
     24,
     1,
     typed(255, 'A'),
     as(255),
     24,
     16,
     {{20, ""}, {21, as(80)}, {22, as(80)}, {23, as(80)}, {24, as(15)}},
     {}},
};

class EntryTest : public LineEditorTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTest, EditsAsTyped) {
  const EntryCase& c = GetParam();
  screen.locate(c.startRow, c.startColumn);
  queue(c.keys + kEnter);
  EXPECT_EQ(enter(), c.text);
  EXPECT_EQ(screen.cursorRow(), c.row);
  EXPECT_EQ(screen.cursorColumn(), c.column);
  for (const auto& [r, text] : c.rows) EXPECT_EQ(row(r), text) << "row " << r;
  EXPECT_EQ(display.tones, c.tones);
  EXPECT_TRUE(keys.queue.empty());
  EXPECT_EQ(shownCursor(), CursorShape::kHidden);
  EXPECT_EQ(breakStops, 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryTest, ::testing::ValuesIn(kEntries),
                         [](const auto& param) { return std::string(param.param.label); });

// ---- the prompt and the line end ----

TEST_F(LineEditorTest, PromptWithQuestionMark) {
  queue(typed("X\r"));
  EXPECT_EQ(enter({.noQuestionMark = false, .stayOnLine = true}, "NAME"), "X");
  EXPECT_EQ(row(1), "NAME? X");
}

TEST_F(LineEditorTest, PromptWithoutQuestionMark) {
  queue(typed("X\r"));
  EXPECT_EQ(enter({true, true}, "NAME"), "X");
  EXPECT_EQ(row(1), "NAMEX");
}

TEST_F(LineEditorTest, EnterEndsTheLineUnlessStayOnLine) {
  queue(typed("AB") + pressed(scan::kLeft) + kEnter);
  EXPECT_EQ(enter({.noQuestionMark = true, .stayOnLine = false}), "AB");
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(LineEditorTest, NextEntryStartsWhereTheLastLeftTheCursor) {
  queue(typed("ABC") + pressed(scan::kLeft) + kEnter + typed("X\r"));
  EXPECT_EQ(enter(), "ABC");
  EXPECT_EQ(enter(), "X");
  EXPECT_EQ(row(1), "ABX");
}

// ---- the cursor while the editor waits ----

TEST_F(LineEditorTest, ShowsTheCursorInItsShapeForEachKey) {
  queue(typed("A") + pressed(scan::kIns) + typed("B") + pressed(scan::kIns) + kEnter);
  const int before = display.shows;
  EXPECT_EQ(enter(), "AB");
  std::vector<CursorShape> shapes;
  for (std::size_t i = static_cast<std::size_t>(before); i < display.history.size(); ++i) {
    shapes.push_back(display.history[i].cursor);
  }
  EXPECT_EQ(shapes, (std::vector<CursorShape>{CursorShape::kUnderline, CursorShape::kUnderline,
                                              CursorShape::kInsert, CursorShape::kInsert,
                                              CursorShape::kUnderline, CursorShape::kHidden}));
  // Hidden on the display as the entry ends, not only at the next update.
  EXPECT_EQ(shownCursor(), CursorShape::kHidden);
}

TEST_F(LineEditorTest, EnterSwitchesInsertModeOff) {
  queue(typed("A") + pressed(scan::kIns) + kEnter);
  enter();
  // The next entry overwrites: Y takes the place of X.
  queue(typed("X") + pressed(scan::kLeft) + typed("Y") + kEnter);
  EXPECT_EQ(enter(), "Y");
}

// ---- break ----

TEST_F(LineEditorTest, CtrlCCallsBreakStop) {
  queue(typed("AB\x03"));
  EXPECT_THROW(enter(), BreakStopped);
  EXPECT_EQ(breakStops, 1);
}

TEST_F(LineEditorTest, BreakRequestCallsBreakStop) {
  queue(typed("AB"));
  keys.requestBreak();
  EXPECT_THROW(enter(), BreakStopped);
  EXPECT_EQ(breakStops, 1);
  EXPECT_EQ(keys.queue.size(), 2u);  // the break came ahead of the keys
}

TEST_F(LineEditorTest, EndOfTheScriptIsABreak) {
  queue(typed("AB"));
  EXPECT_THROW(enter(), BreakStopped);
  EXPECT_TRUE(keys.exhausted);
}

TEST(LineEditorBreak, BreakStopThatReturnsEndsTheEntryEmpty) {
  testing::FakeDisplay display;
  testing::FakeKeys keys;
  TextScreen screen{display};
  screen.startUp();
  ScreenChannel channel{screen};
  Keyboard keyboard{keys, screen};
  int stops = 0;
  LineEditor editor{keyboard, screen, channel, [&stops] { ++stops; }};
  keys.type("AB\x03");
  EXPECT_EQ(editor.enterLine({}, {true, true}), "");
  EXPECT_EQ(stops, 1);
}

// ---- the error signal ----

TEST_F(LineEditorTest, ErrorSignalIsTwoTonesOfOneTick) {
  errorSignal(screen);
  EXPECT_EQ(display.tones, (Tones{kHigh, kLow}));
  EXPECT_EQ(display.sounds, 1);  // one sound: one bell of a terminal
}

}  // namespace
}  // namespace pagitor
