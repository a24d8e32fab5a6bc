#include "input/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/error_code.h"
#include "output/printer_device.h"
#include "output/text_screen.h"
#include "support/code_raised.h"
#include "support/fake_host.h"

namespace pagitor {
namespace {

using namespace std::string_literals;

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() { screen.startUp(); }

  testing::FakeDisplay display;
  testing::FakeKeys keys;
  TextScreen screen{display};
  Keyboard keyboard{keys, screen};
};

TEST_F(KeyboardTest, PollWithAnEmptyQueueReturnsTheEmptyTextEveryTime) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(keyboard.pollKey(), "");
  EXPECT_FALSE(keys.exhausted);  // it never waited
}

struct PollCase {
  const char* label;
  KeyPress key;
  std::string text;
};

class PollTextTest : public KeyboardTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollTextTest, GivesTheKeysText) {
  keys.queue.push_back(GetParam().key);
  EXPECT_EQ(keyboard.pollKey(), GetParam().text);
  EXPECT_EQ(keyboard.pollKey(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, PollTextTest,
                         ::testing::Values(PollCase{"LetterA", {'a', 30}, "a"},
                                           PollCase{"CtrlC", {3, 46}, "\x03"},
                                           PollCase{"Enter", {13, 28}, "\r"},
                                           PollCase{"Byte255", {255, 0}, "\xff"},
                                           PollCase{"F1", {0, scan::kF1}, "\0\x3b"s},
                                           PollCase{"F10", {0, scan::kF10}, "\0\x44"s},
                                           PollCase{"CtrlEnd", {0, scan::kCtrlEnd}, "\0\x75"s}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST_F(KeyboardTest, BreakRequestGivesByteThree) {
  keys.requestBreak();
  EXPECT_EQ(keyboard.pollKey(), "\x03");
  EXPECT_EQ(keyboard.pollKey(), "");
}

TEST_F(KeyboardTest, TwoBreakRequestsBeforeAPollAreOne) {
  keys.requestBreak();
  keys.requestBreak();
  EXPECT_EQ(keyboard.pollKey(), "\x03");
  EXPECT_EQ(keyboard.pollKey(), "");
}

TEST_F(KeyboardTest, BreakComesAheadOfTheKeysTypedAhead) {
  keys.type("ab");
  keys.requestBreak();
  EXPECT_EQ(keyboard.pollKey(), "\x03");
  EXPECT_EQ(keyboard.pollKey(), "a");
  EXPECT_EQ(keyboard.readKey(), (KeyPress{'b', 0}));
}

TEST_F(KeyboardTest, PollGivesAKeyTheHostCannotNameAsAKeyWithoutACharacter) {
  // Any key ends a key wait, one without a character or scan code too.
  keys.queue.push_back(kUnknownKey);
  keys.queue.push_back(kUnknownKey);
  keys.type("x");
  EXPECT_EQ(keyboard.pollKey(), std::string(2, '\0'));
  EXPECT_EQ(keyboard.pollKey(), std::string(2, '\0'));
  EXPECT_EQ(keyboard.pollKey(), "x");
  EXPECT_EQ(keyboard.pollKey(), "");
  EXPECT_TRUE(keys.queue.empty());
}

TEST_F(KeyboardTest, ReadKeyTakesTheOldestKeyFirst) {
  keys.type("q");
  keys.press(scan::kUp);
  keys.queue.push_back(kUnknownKey);
  EXPECT_EQ(keyboard.readKey(), (KeyPress{'q', 0}));
  EXPECT_EQ(keyboard.readKey(), (KeyPress{0, scan::kUp}));
  EXPECT_EQ(keyboard.readKey(), kUnknownKey);  // the line editor refuses it
}

TEST_F(KeyboardTest, ReadKeyGivesAPendingBreakFirstAsCharacterThree) {
  keys.type("a");
  keys.requestBreak();
  EXPECT_EQ(keyboard.readKey(), (KeyPress{3, 0}));
  EXPECT_EQ(keyboard.readKey(), (KeyPress{'a', 0}));
}

TEST_F(KeyboardTest, ReadKeyWaitsUntilABreakArrives) {
  // The fake requests a break when a wait finds its script used up.
  EXPECT_EQ(keyboard.readKey(), (KeyPress{3, 0}));
  EXPECT_TRUE(keys.exhausted);
}

struct BreakReadCase {
  const char* name;
  bool readKey;   // else pollKey
  bool breakToo;  // a break requested as well as the key typed
};

class BreakSilence : public KeyboardTest, public ::testing::WithParamInterface<BreakReadCase> {};

// The break silences the tone that sounds and drops those that wait; a key does not.
TEST_P(BreakSilence, ReadsTakingABreakSilenceTheTones) {
  keys.type("a");
  if (GetParam().breakToo) keys.requestBreak();
  if (GetParam().readKey) {
    keyboard.readKey();
  } else {
    keyboard.pollKey();
  }
  EXPECT_EQ(display.silenced, GetParam().breakToo ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Reads, BreakSilence,
                         ::testing::Values(BreakReadCase{"ReadKeyBreak", true, true},
                                           BreakReadCase{"ReadKeyKey", true, false},
                                           BreakReadCase{"PollKeyBreak", false, true},
                                           BreakReadCase{"PollKeyKey", false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(KeyboardTest, AWaitForAKeyLetsTheDisplayActWhileASoundWaits) {
  // While a sound waits to begin, the wait does not block: it comes back to
  // the display each round, which rings the bell when its time has come.
  display.soundWaitingFor = 3;
  EXPECT_EQ(keyboard.readKey(), (KeyPress{3, 0}));  // the script's end, once it waited
  EXPECT_EQ(display.soundWaitingFor, 0);
  EXPECT_GE(display.idles, 3);
}

TEST_F(KeyboardTest, ReadsPresentTheScreenFirst) {
  screen.output('X');
  keys.type("a");
  EXPECT_EQ(keyboard.readKey().character, 'a');
  EXPECT_EQ(display.shown.cells[0][0].glyph, 'X');
  screen.output('Y');
  EXPECT_EQ(keyboard.pollKey(), "");
  EXPECT_EQ(display.shown.cells[0][1].glyph, 'Y');
}

TEST_F(KeyboardTest, ReadsWriteNothingAndLeaveTheCursorHidden) {
  keys.type("ab");
  screen.refresh();
  const ScreenImage before = display.shown;
  keyboard.readKey();
  keyboard.pollKey();
  screen.refresh();
  EXPECT_EQ(display.shown.cells, before.cells);
  EXPECT_EQ(display.shown.cursorRow, before.cursorRow);
  EXPECT_EQ(display.shown.cursorColumn, before.cursorColumn);
  EXPECT_EQ(display.shown.cursor, CursorShape::kHidden);
}

// Before every read the printer's gathered bytes are written, so that a
// user asked for a key has everything printed so far, and its fault raised.
TEST(KeyboardBeforeReading, WritesThePrintersBytesAndRaisesItsFault) {
  for (const bool poll : {false, true}) {
    testing::FakeDisplay display;
    testing::FakeKeys keys;
    TextScreen screen{display};
    screen.startUp();
    testing::FakePrinter lpt1;
    lpt1.gathers = 64;
    PrinterDevice printer({&lpt1, nullptr, nullptr});
    printer.startUp();
    Keyboard keyboard{keys, screen, &printer};
    const auto read = [&] { poll ? (void)keyboard.pollKey() : (void)keyboard.readKey(); };
    printer.send("AB");
    keys.type("xy");
    read();
    EXPECT_EQ(lpt1.received, "AB") << poll;
    lpt1.failAt = 3;
    printer.send("CD");
    EXPECT_EQ(testing::codeRaisedBy(read), codes::kDeviceFault) << poll;
    EXPECT_EQ(lpt1.received, "ABC") << poll;
  }
}

}  // namespace
}  // namespace pagitor
