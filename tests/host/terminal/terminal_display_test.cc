#include "host/terminal/terminal_display.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "host/terminal/terminal_sequences.h"
#include "output/text_screen.h"
#include "support/case_names.h"

namespace pagitor::testing {
namespace {

// Which terminal of the family the emulator plays.
enum class TerminalModel {
  kXterm,  ///< all that libvterm knows
  kVt100,  ///< no insert-blank (ICH): such a sequence does nothing
};

// A terminal emulator (libvterm) fed with everything the display writes;
// it also checks that no glyph is ever written into the last cell of the
// screen while the wrap is on, where a terminal that wraps at once would
// scroll.
class VirtualTerminal {
 public:
  explicit VirtualTerminal(int rows = kScreenRows, int columns = kScreenColumns,
                           TerminalModel model = TerminalModel::kXterm)
      : rows_(rows), model_(model), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      auto* self = static_cast<VirtualTerminal*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean != 0;
      if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
      if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = value->boolean != 0;
      return 1;
    };
    callbacks_.bell = [](void* user) {
      ++static_cast<VirtualTerminal*>(user)->bells;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  // The sink of a TerminalDisplay.
  ByteSink sink() {
    return [this](std::string_view bytes) { feed(bytes); };
  }

  void feed(std::string_view bytes) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (parse_ == Parse::kGround && startsGlyph(b)) {
        VTermPos pos;
        vterm_state_get_cursorpos(state_, &pos);
        if (wraps_ && pos.row == kScreenRows - 1 && pos.col == kScreenColumns - 1) {
          ++lastCellWrites;
        }
      }
      advance(b);
      if (parse_ != Parse::kGround) {
        sequence_ += c;  // given to the emulator whole, once it ends
        continue;
      }
      if (!sequence_.empty()) {
        sequence_ += c;
        endSequence();
        continue;
      }
      vterm_input_write(vt_, &c, 1);
    }
    written += bytes;
  }

  // The character of a cell (1-based); a blank for an erased one.
  char32_t at(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }
  int cursorRow() const { return cursor().row + 1; }
  int cursorColumn() const { return cursor().col + 1; }

  // Fills every cell with |c|, as a screen left by someone else.
  void scribble(char c) {
    feed("\x1b[H");
    for (int i = 0; i < rows_ * kScreenColumns - 1; ++i) feed(std::string_view(&c, 1));
    feed("\x1b[H");
    written.clear();
  }

  bool cursorVisible = true;
  int cursorShape = 0;
  bool cursorBlink = false;
  int bells = 0;
  int lastCellWrites = 0;
  std::string written;

 private:
  enum class Parse { kGround, kEscape, kControl };

  // The escape or control sequence just ended, for the emulator unless the
  // terminal played lacks it.
  void endSequence() {
    const std::string sequence = std::exchange(sequence_, std::string());
    if (sequence == "\x1b[?7l") wraps_ = false;
    if (sequence == "\x1b[?7h") wraps_ = true;
    const bool insertBlank = sequence.size() > 2 && sequence[1] == '[' && sequence.back() == '@';
    if (insertBlank && model_ == TerminalModel::kVt100) return;
    vterm_input_write(vt_, sequence.data(), sequence.size());
  }

  static bool startsGlyph(unsigned char b) { return (b >= 0x20 && b < 0x7F) || b >= 0xC0; }

  void advance(unsigned char b) {
    switch (parse_) {
      case Parse::kGround:
        if (b == 0x1B) parse_ = Parse::kEscape;
        break;
      case Parse::kEscape:
        parse_ = b == '[' ? Parse::kControl : Parse::kGround;
        break;
      case Parse::kControl:
        if (b >= 0x40 && b <= 0x7E) parse_ = Parse::kGround;
        break;
    }
    if (b == 0x18) parse_ = Parse::kGround;
  }

  VTermPos cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos;
  }

  int rows_;
  TerminalModel model_;
  bool wraps_ = true;     // at the end of a row (DECAWM)
  std::string sequence_;  // the sequence being read
  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  VTermScreenCallbacks callbacks_{};
  Parse parse_ = Parse::kGround;
};

// The character a terminal should show for the cell |cell|.
char32_t expectedChar(const Cell& cell, bool unicode) {
  if (unicode) {
    const char32_t c = cp437ToUnicode(cell.glyph);
    return c;
  }
  if (cell.glyph == 0) return U' ';  // its glyph is a blank
  return cell.glyph >= 32 && cell.glyph <= 126 ? static_cast<char32_t>(cell.glyph) : U'?';
}

// Every cell of |terminal| against |image|; the cursor too when it shows.
::testing::AssertionResult Mirrors(const VirtualTerminal& terminal, const ScreenImage& image,
                                   bool unicode = true) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const char32_t want = expectedChar(image.cells[r - 1][c - 1], unicode);
      const char32_t got = terminal.at(r, c);
      if (want != got) {
        return ::testing::AssertionFailure()
               << "cell " << r << "," << c << ": want U+" << std::hex << static_cast<unsigned>(want)
               << ", got U+" << static_cast<unsigned>(got);
      }
    }
  }
  const bool visible = image.cursor != CursorShape::kHidden;
  if (terminal.cursorVisible != visible) {
    return ::testing::AssertionFailure() << "cursor visible: " << terminal.cursorVisible;
  }
  if (visible &&
      (terminal.cursorRow() != image.cursorRow || terminal.cursorColumn() != image.cursorColumn)) {
    return ::testing::AssertionFailure()
           << "cursor at " << terminal.cursorRow() << "," << terminal.cursorColumn() << ", want "
           << image.cursorRow << "," << image.cursorColumn;
  }
  if (terminal.lastCellWrites != 0) {
    return ::testing::AssertionFailure() << "a glyph was written into the last cell";
  }
  return ::testing::AssertionSuccess();
}

// Options for a display on |kind| with glyphs through Unicode or not.
TerminalOptions optionsFor(TerminalKind kind, bool unicode) {
  TerminalOptions options;
  options.kind = kind;
  options.unicode = unicode;
  return options;
}

// A screen model shown on a display that writes into a virtual terminal.
struct Rig {
  explicit Rig(TerminalOptions options = {}, int rows = kScreenRows,
               TerminalModel model = TerminalModel::kXterm)
      : terminal(rows, kScreenColumns, model),
        display(terminal.sink(), withClock(std::move(options))) {}

  TerminalOptions withClock(TerminalOptions options) {
    if (!options.now) options.now = [this] { return clock; };
    if (!options.resized) options.resized = [this] { return std::exchange(resized, false); };
    if (!options.continued) options.continued = [this] { return std::exchange(continued, false); };
    if (!options.size) options.size = [this] { return size; };
    return options;
  }

  // Start-up, and the terminal taken over by the first refresh.
  void start() {
    screen.startUp();
    screen.refresh();
  }
  void write(std::string_view text) {
    for (char c : text) screen.output(static_cast<std::uint8_t>(c));
  }
  // The bytes written for what happened since the last refresh.
  std::size_t refresh() {
    const std::size_t before = display.bytesWritten();
    screen.refresh();
    return display.bytesWritten() - before;
  }

  VirtualTerminal terminal;
  std::chrono::steady_clock::time_point clock{};
  bool resized = false;
  bool continued = false;
  std::optional<TerminalSize> size = TerminalSize{kScreenColumns, kScreenRows};
  TerminalDisplay display;
  TextScreen screen{display};
};

TEST(TerminalDisplay, TheFirstShowClearsTheTerminalAndHidesTheCursor) {
  Rig rig;
  rig.terminal.scribble('#');
  rig.screen.startUp();
  EXPECT_EQ(rig.terminal.written, "");
  rig.screen.refresh();
  EXPECT_EQ(rig.terminal.written, std::string(vt::kTakeOver) + "\x1b[?25l");
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

TEST(TerminalDisplay, TheTerminalIsTheMonochrome80ColumnTextMode) {
  Rig rig;
  EXPECT_EQ(rig.display.startUpMode(), (DisplayMode{80, false}));
  rig.start();
  rig.screen.selectScreenMode(0, 0, 0);
  rig.screen.setScreenWidth(80);
  rig.write("kept");
  rig.refresh();
  EXPECT_EQ(rig.terminal.at(1, 1), U'k');
}

TEST(TerminalDisplay, TypingOneCharacterCostsOneByte) {
  Rig rig;
  rig.start();
  rig.write("ENTER THE NAME OF THE FILE THAT YOU WISH TO PRINT.\r\r");
  rig.screen.showCursor(false);
  rig.refresh();
  for (char c : std::string_view("FILE.BAS")) {
    rig.screen.hideCursor();
    rig.screen.output(static_cast<std::uint8_t>(c));
    rig.screen.showCursor(false);
    EXPECT_EQ(rig.refresh(), 1u) << c;
  }
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

TEST(TerminalDisplay, TypingAGlyphBeyondAsciiCostsItsUtf8Bytes) {
  Rig rig;
  rig.start();
  rig.screen.showCursor(false);
  rig.refresh();
  rig.screen.output(0x82);  // e acute
  EXPECT_EQ(rig.refresh(), 2u);
  rig.screen.output(0xB0);  // light shade
  EXPECT_EQ(rig.refresh(), 3u);
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

TEST(TerminalDisplay, EditorMovesAreCheap) {
  Rig rig;
  rig.start();
  rig.screen.locate(3, 1);
  rig.write("ABCDEF");
  rig.screen.showCursor(false);
  rig.refresh();
  rig.screen.cursorLeft();
  EXPECT_EQ(rig.refresh(), 1u);  // BS
  rig.screen.output('x');        // overwrite
  EXPECT_EQ(rig.refresh(), 1u);
  rig.screen.locate(3, 1);
  EXPECT_EQ(rig.refresh(), 1u);  // CR
  rig.screen.showCursor(true);
  EXPECT_EQ(rig.refresh(), 5u);  // the insert shape
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

TEST(TerminalDisplay, CursorShapesBlinkLikeThePc) {
  Rig rig;
  rig.start();
  rig.screen.showCursor(false);
  rig.refresh();
  EXPECT_TRUE(rig.terminal.cursorVisible);
  EXPECT_EQ(rig.terminal.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_TRUE(rig.terminal.cursorBlink);
  rig.screen.showCursor(true);
  rig.refresh();
  EXPECT_EQ(rig.terminal.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);
  rig.screen.hideCursor();
  rig.refresh();
  EXPECT_FALSE(rig.terminal.cursorVisible);
}

struct ShapesCase {
  const char* name;
  TerminalDialect dialect;
  TerminalDialect otherFamily;  // none of its sequences is written to this terminal
};

class CursorShapesOf : public ::testing::TestWithParam<ShapesCase> {};

// Each terminal is told the shapes in its own way, and given its own back at the end.
TEST_P(CursorShapesOf, TheTerminalIsToldInItsOwnWay) {
  const TerminalDialect& dialect = GetParam().dialect;
  TerminalOptions options;
  options.dialect = dialect;
  Rig rig(options);
  rig.start();
  rig.screen.showCursor(false);
  rig.refresh();
  EXPECT_TRUE(rig.terminal.written.ends_with(std::string(dialect.shapes[1]) + "\x1b[?25h"));
  const std::size_t before = rig.terminal.written.size();
  rig.screen.showCursor(true);
  rig.refresh();
  EXPECT_EQ(rig.terminal.written.substr(before), dialect.shapes[2]);
  rig.display.finish();
  EXPECT_TRUE(rig.terminal.written.ends_with(dialect.ownShape));
  const TerminalDialect& other = GetParam().otherFamily;
  for (std::string_view sequence : {other.shapes[1], other.shapes[2], other.ownShape}) {
    EXPECT_EQ(rig.terminal.written.find(sequence), std::string::npos) << sequence.substr(1);
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalDisplay, CursorShapesOf,
                         ::testing::Values(ShapesCase{"Xterm", kXtermDialect, kLinuxConsoleDialect},
                                           ShapesCase{"LinuxConsole", kLinuxConsoleDialect,
                                                      kXtermDialect}),
                         ByName());

TEST(TerminalDisplay, HiddenCursorMovesCostNothing) {
  Rig rig;
  rig.start();
  rig.screen.locate(23, 1);
  EXPECT_EQ(rig.refresh(), 0u);
  rig.write("Press any key to continue");
  EXPECT_EQ(rig.refresh(), std::string("\x1b[23H").size() + 25);
}

TEST(TerminalDisplay, FinishLeavesTheCursorAtTheScreensCursorInTheTerminalsOwnShape) {
  Rig rig;
  rig.start();
  rig.write("Out of memory in line 1000\r\r");
  rig.screen.showCursor(false);
  rig.refresh();
  rig.display.finish();
  EXPECT_TRUE(rig.terminal.cursorVisible);
  EXPECT_EQ(rig.terminal.cursorRow(), 3);
  EXPECT_EQ(rig.terminal.cursorColumn(), 1);
  EXPECT_TRUE(rig.terminal.written.ends_with("\x1b[0 q"));
  const std::size_t bytes = rig.display.bytesWritten();
  rig.display.finish();
  EXPECT_EQ(rig.display.bytesWritten(), bytes);
}

TEST(TerminalDisplay, FinishShowsAHiddenCursor) {
  Rig rig;
  rig.start();
  rig.write("text\r");
  rig.refresh();
  rig.display.finish();
  EXPECT_TRUE(rig.terminal.cursorVisible);
  EXPECT_EQ(rig.terminal.cursorRow(), 2);
  EXPECT_EQ(rig.terminal.cursorColumn(), 1);
  // No shape was ever set, so none is put back.
  EXPECT_EQ(rig.terminal.written.find("\x1b[0 q"), std::string::npos);
}

TEST(TerminalDisplay, FinishBeforeAnyShowWritesNothing) {
  Rig rig;
  rig.display.finish();
  EXPECT_EQ(rig.display.bytesWritten(), 0u);
}

class LastCell : public ::testing::TestWithParam<TerminalModel> {};

TEST_P(LastCell, IsWrittenWithoutAWrapOrAnInsertedBlank) {
  Rig rig({}, kScreenRows, GetParam());
  rig.start();
  rig.screen.locate(25, 1);
  rig.write(std::string(79, '-') + "!");  // the cursor then scrolls up to row 24
  rig.screen.locate(1, 1);
  rig.write("top");
  rig.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
  EXPECT_EQ(rig.terminal.at(25, 79), U'-');
  EXPECT_EQ(rig.terminal.at(25, 80), U'!');
  // Blanking it again.
  rig.screen.locate(25, 80);
  rig.write(" ");
  rig.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
  // Changing only the last cell, then the cell before it.
  rig.screen.locate(25, 80);
  rig.write("?");
  rig.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
  rig.screen.locate(25, 79);
  rig.write("=");
  rig.screen.showCursor(false);
  rig.screen.locate(1, 4);
  rig.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
  EXPECT_EQ(rig.terminal.at(25, 80), U'?');
}

INSTANTIATE_TEST_SUITE_P(TerminalDisplay, LastCell,
                         ::testing::Values(TerminalModel::kXterm, TerminalModel::kVt100),
                         [](const ::testing::TestParamInfo<TerminalModel>& p) {
                           return p.param == TerminalModel::kXterm ? "Xterm" : "Vt100";
                         });

TEST(TerminalDisplay, AScrollCostsAFewBytes) {
  Rig rig;
  rig.start();
  for (int row = 1; row <= 24; ++row) {
    rig.screen.locate(row, 1);
    rig.write("row " + std::to_string(row) + " with some text on it");
  }
  rig.screen.locate(25, 1);
  rig.write("the bottom row");
  rig.refresh();
  rig.screen.locate(24, 40);
  rig.screen.output(13);
  EXPECT_LE(rig.refresh(), 20u);
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
  EXPECT_EQ(rig.terminal.at(25, 1), U't');
}

TEST(TerminalDisplay, AScrollInATallerTerminalStaysInTheTopRows) {
  Rig rig({}, 30);
  rig.start();
  for (int row = 1; row <= 24; ++row) {
    rig.screen.locate(row, 1);
    rig.write("row " + std::to_string(row));
  }
  rig.refresh();
  rig.screen.locate(24, 1);
  rig.write("\r\r\r");
  rig.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(rig.terminal.at(row, 1), U' ');
}

TEST(TerminalDisplay, ClearingAFullScreenCostsAFewBytes) {
  Rig rig;
  rig.start();
  for (int row = 1; row <= 25; ++row) {
    rig.screen.locate(row, 1);
    rig.write(std::string(70, 'x'));
  }
  rig.refresh();
  rig.screen.clearScreen();
  EXPECT_LE(rig.refresh(), 4u);
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

TEST(TerminalDisplay, TheEndOfARowIsErased) {
  Rig rig;
  rig.start();
  rig.screen.locate(3, 1);
  rig.write(std::string(60, 'x'));
  rig.refresh();
  rig.screen.locate(3, 11);
  rig.write(std::string(50, ' '));
  rig.screen.locate(3, 11);
  EXPECT_LE(rig.refresh(), 8u);
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

TEST(TerminalDisplay, AResizeRedrawsEverything) {
  Rig rig;
  rig.start();
  rig.write("before the resize");
  rig.refresh();
  rig.terminal.scribble('#');  // the terminal lost its picture
  rig.resized = true;
  rig.screen.refresh();  // nothing changed: the display idles and redraws
  EXPECT_TRUE(rig.terminal.written.starts_with(vt::kTakeOver));
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
  rig.terminal.scribble('%');
  rig.display.redraw();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

// --- Sounds: one bell each, when it begins --------------------------------

// What happens at a moment of a bell case.
enum class Sounding {
  kBell,     // the screen's bell: 220 ms
  kRefusal,  // the line editor's two tones: 110 ms
  kSilence,  // a break
  kIdle,     // the display called while nothing changes (a wait for a key)
  kShow,     // the display called with a changed image
};

struct BellStep {
  int atMs;  // since the case began
  Sounding what;
  int bells;  // rung by then
};

struct BellCase {
  const char* name;
  std::vector<BellStep> steps;
};

class Bells : public ::testing::TestWithParam<BellCase> {};

TEST_P(Bells, RingOncePerSoundWhenItBegins) {
  Rig rig;
  rig.start();
  const auto began = rig.clock;
  for (const BellStep& step : GetParam().steps) {
    rig.clock = began + std::chrono::milliseconds(step.atMs);
    switch (step.what) {
      case Sounding::kBell:
        rig.screen.output(7);
        break;
      case Sounding::kRefusal:
        rig.screen.sound({{1000, 1}, {500, 1}});
        break;
      case Sounding::kSilence:
        rig.screen.silence();
        break;
      case Sounding::kIdle:
        break;
      case Sounding::kShow:
        rig.screen.output('x');
        break;
    }
    rig.screen.refresh();
    EXPECT_EQ(rig.terminal.bells, step.bells) << "at " << step.atMs << " ms";
  }
  EXPECT_EQ(rig.screen.cursorRow(), 1);
}

std::vector<BellStep> manyRefusals(int count) {
  std::vector<BellStep> steps;
  for (int i = 0; i < count; ++i) steps.push_back({0, Sounding::kRefusal, 1});
  return steps;
}

std::vector<BellStep> then(std::vector<BellStep> steps, const std::vector<BellStep>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

using enum Sounding;

INSTANTIATE_TEST_SUITE_P(
    TerminalDisplay, Bells,
    ::testing::Values(
        BellCase{"ABellRingsAtOnce", {{0, kBell, 1}}},
        BellCase{"TheRefusalsTwoTonesAreOneBell",
                 {{0, kRefusal, 1}, {60, kIdle, 1}, {500, kIdle, 1}}},
        BellCase{"ARefusalRightAfterAnotherRingsWhenTheFirstHasEnded",
                 {{0, kRefusal, 1}, {0, kRefusal, 1}, {109, kIdle, 1}, {110, kIdle, 2}}},
        BellCase{"ABellWithinTheFirstRingsWhenTheFirstHasEnded",
                 {{0, kBell, 1}, {50, kBell, 1}, {219, kIdle, 1}, {220, kIdle, 2}}},
        BellCase{"ABellAfterTheFirstHasEndedRingsAtOnce", {{0, kBell, 1}, {300, kBell, 2}}},
        BellCase{"AnImageShownRingsTheBellThatIsDue",
                 {{0, kBell, 1}, {10, kBell, 1}, {230, kShow, 2}}},
        BellCase{"ThreeInARowRingThreeTimes",
                 {{0, kRefusal, 1},
                  {20, kRefusal, 1},
                  {40, kBell, 1},
                  {110, kIdle, 2},
                  {219, kIdle, 2},
                  {220, kIdle, 3},
                  {1000, kIdle, 3}}},
        // Ten refusals fill the second after the first; the eleventh would
        // begin later and is dropped. Nothing is left to wait for after that.
        BellCase{
            "BellsLagTheirKeysByASecondAtMost",
            then(manyRefusals(12),
                 {{500, kIdle, 5}, {990, kIdle, 10}, {2000, kIdle, 10}, {2000, kRefusal, 11}})},
        BellCase{"ABreakDropsTheBellsThatWait",
                 {{0, kRefusal, 1},
                  {0, kRefusal, 1},
                  {50, kSilence, 1},
                  {500, kIdle, 1},
                  {500, kBell, 2}}},
        BellCase{"ABreakLetsTheNextSoundRingAtOnce",
                 {{0, kBell, 1}, {10, kSilence, 1}, {20, kBell, 2}}}),
    ByName());

// The Linux console's bell takes a pitch and a length: each tone sounds as
// itself, when it begins, and the console's own bell comes back at the end.
TEST(TerminalDisplay, TheConsoleSoundsEachToneAtItsPitch) {
  TerminalOptions options;
  options.dialect = kLinuxConsoleDialect;
  Rig rig(options);
  rig.start();
  const auto began = rig.clock;
  const auto at = [&](int ms) {
    rig.clock = began + std::chrono::milliseconds(ms);
    const std::size_t before = rig.terminal.written.size();
    rig.screen.refresh();
    return rig.terminal.written.substr(before);
  };
  rig.screen.sound({{1000, 1}, {500, 1}});  // the refusal
  EXPECT_TRUE(rig.terminal.written.ends_with(toneBell(1000, 55)));
  EXPECT_EQ(at(54), "");
  EXPECT_EQ(at(55), toneBell(500, 55));
  rig.screen.output(7);  // the bell, once the refusal has ended
  EXPECT_EQ(at(109), "");
  EXPECT_EQ(at(110), toneBell(800, 220));
  EXPECT_EQ(rig.terminal.bells, 3);
  rig.display.finish();
  EXPECT_NE(rig.terminal.written.find(std::string(kDefaultBell)), std::string::npos);
  EXPECT_TRUE(terminalRestore(kLinuxConsoleDialect).find(kDefaultBell) != std::string::npos);
  EXPECT_EQ(terminalRestore(kXtermDialect).find(kDefaultBell), std::string::npos);
}

TEST(TerminalDisplay, Cp437GlyphsThroughUnicode) {
  EXPECT_EQ(cp437Utf8(0), " ");
  EXPECT_EQ(cp437Utf8(1), "\u263A");
  EXPECT_EQ(cp437Utf8(3), "\u2665");
  EXPECT_EQ(cp437Utf8(13), "\u266A");
  EXPECT_EQ(cp437Utf8(27), "\u2190");
  EXPECT_EQ(cp437Utf8('A'), "A");
  EXPECT_EQ(cp437Utf8(127), "\u2302");
  EXPECT_EQ(cp437Utf8(0x80), "\u00C7");
  EXPECT_EQ(cp437Utf8(0xB0), "\u2591");
  EXPECT_EQ(cp437Utf8(0xC9), "\u2554");
  EXPECT_EQ(cp437Utf8(0xDB), "\u2588");
  EXPECT_EQ(cp437Utf8(0xE1), "\u00DF");
  EXPECT_EQ(cp437Utf8(0xFE), "\u25A0");
  EXPECT_EQ(cp437Utf8(0xFF), "\u00A0");
}

TEST(TerminalDisplay, ControlBytesShowAsGlyphsNeverAsControls) {
  Rig rig;
  rig.start();
  for (int b = 0; b < 256; ++b) {
    if (b == 7 || b == 10 || b == 12 || b == 13 || b == 28 || b == 29) continue;
    rig.screen.output(static_cast<std::uint8_t>(b));
  }
  rig.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
  EXPECT_EQ(rig.terminal.at(1, 1), U' ');
  EXPECT_EQ(rig.terminal.at(1, 2), U'\u263A');
}

TEST(TerminalDisplay, WithoutUtf8OnlyAsciiIsShown) {
  Rig rig(optionsFor(TerminalKind::kScreen, false));
  rig.start();
  for (std::uint8_t b : {std::uint8_t{'A'}, std::uint8_t{1}, std::uint8_t{0xE1}, std::uint8_t{'~'},
                         std::uint8_t{127}, std::uint8_t{0}}) {
    rig.screen.output(b);
  }
  rig.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image(), false));
  for (char c : rig.terminal.written) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(rig.terminal.at(1, 1), U'A');
  EXPECT_EQ(rig.terminal.at(1, 2), U'?');
  EXPECT_EQ(rig.terminal.at(1, 4), U'~');
  EXPECT_EQ(rig.terminal.at(1, 6), U' ');  // the byte 0, a blank on the PC too
}

TEST(TerminalDisplay, PlainModeWritesTheRowsThatHoldTextAtTheEnd) {
  std::string out;
  {
    TerminalDisplay display([&out](std::string_view bytes) { out += bytes; },
                            optionsFor(TerminalKind::kNone, true));
    TextScreen screen(display);
    screen.startUp();
    screen.locate(2, 1);
    for (char c : std::string_view("hello   \r\rworld \x01")) {
      screen.output(static_cast<std::uint8_t>(c));
    }
    screen.output(7);
    screen.showCursor(false);
    screen.refresh();
    EXPECT_EQ(out, "");
    display.finish();
  }
  EXPECT_EQ(out, "\nhello\n\nworld \u263A\n");
}

TEST(TerminalDisplay, PlainModeOfAnEmptyScreenWritesNothing) {
  std::string out;
  TerminalDisplay display([&out](std::string_view bytes) { out += bytes; },
                          optionsFor(TerminalKind::kNone, false));
  TextScreen screen(display);
  screen.startUp();
  display.finish();
  EXPECT_EQ(out, "");
}

// Random work on the screen, refreshed now and then: the terminal always
// shows what the model holds.
class RandomWork : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomWork, TheTerminalMirrorsTheModel) {
  Rig rig;
  rig.terminal.scribble('@');
  rig.start();
  std::mt19937 random(GetParam());
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int step = 0; step < 3000; ++step) {
    const int what = pick(100);
    if (what < 55) {
      rig.screen.output(static_cast<std::uint8_t>(pick(4) == 0 ? pick(256) : 'a' + pick(26)));
    } else if (what < 62) {
      rig.screen.output(' ');
    } else if (what < 68) {
      rig.screen.output(13);
    } else if (what < 72) {
      rig.screen.output(static_cast<std::uint8_t>(28 + pick(2)));
    } else if (what < 78) {
      rig.screen.locate(1 + pick(25), 1 + pick(80));
    } else if (what < 80) {
      rig.screen.locate(25 - pick(2), 75 + pick(6));  // near the corners that wrap
    } else if (what < 81) {
      rig.screen.clearScreen();
    } else if (what < 86) {
      if (pick(3) == 0) {
        rig.screen.hideCursor();
      } else {
        rig.screen.showCursor(pick(2) == 0);
      }
    } else if (what < 87) {
      rig.screen.locate(24, 1 + pick(80));
      for (int n = pick(4); n >= 0; --n) rig.screen.output(13);
    } else {
      rig.screen.refresh();
      ASSERT_TRUE(Mirrors(rig.terminal, rig.screen.image())) << "step " << step;
    }
  }
  rig.screen.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

INSTANTIATE_TEST_SUITE_P(TerminalDisplay, RandomWork, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// Full screens that scroll by a few rows between two refreshes.
TEST_P(RandomWork, ScrolledScreensAreMirrored) {
  Rig rig;
  rig.start();
  std::mt19937 random(GetParam());
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int round = 0; round < 60; ++round) {
    for (int changes = pick(30); changes > 0; --changes) {
      rig.screen.locate(1 + pick(25), 1 + pick(40));
      for (int n = pick(40); n > 0; --n)
        rig.screen.output(static_cast<std::uint8_t>('!' + pick(90)));
    }
    rig.screen.refresh();
    ASSERT_TRUE(Mirrors(rig.terminal, rig.screen.image())) << "round " << round;
    rig.screen.locate(24, 1 + pick(80));
    for (int n = 1 + pick(6); n > 0; --n) rig.screen.output(13);
    if (pick(2) == 0) rig.screen.showCursor(false);
    rig.screen.refresh();
    ASSERT_TRUE(Mirrors(rig.terminal, rig.screen.image())) << "round " << round;
  }
}

// --- Continued after a stop ---------------------------------------------

// The terminal lost its picture and the shell showed its cursor: all is
// drawn again, the cursor hidden again or shown in its shape.
TEST(TerminalDisplay, AContinuationDrawsEverythingAndTheCursorAgain) {
  for (const bool cursorShown : {false, true}) {
    Rig rig;
    rig.start();
    rig.write("before the stop");
    if (cursorShown) rig.screen.showCursor(true);
    rig.refresh();
    rig.terminal.scribble('#');
    rig.terminal.feed(terminalRestore(kXtermDialect));  // as the stop left it
    rig.terminal.written.clear();
    rig.continued = true;
    rig.screen.refresh();
    EXPECT_TRUE(rig.terminal.written.starts_with(vt::kTakeOver));
    EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image())) << "cursor shown: " << cursorShown;
  }
}

// --- A terminal that is too small ------------------------------------------

std::string rowOf(const VirtualTerminal& terminal, int row) {
  std::string text;
  for (int c = 1; c <= kScreenColumns; ++c) text += static_cast<char>(terminal.at(row, c));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(TerminalDisplay, ATerminalTooSmallShowsTheNoteUntilTheScreenFitsAgain) {
  Rig rig;
  rig.start();
  rig.write("the screen");
  rig.refresh();
  rig.size = TerminalSize{60, 20};
  rig.resized = true;
  rig.screen.refresh();
  EXPECT_EQ(rowOf(rig.terminal, 1), "PAGITOR needs a terminal of 80x25; this one is 60x20");
  EXPECT_EQ(rowOf(rig.terminal, 2), "");
  EXPECT_FALSE(rig.terminal.cursorVisible);
  // The model goes on; the terminal is not touched.
  rig.screen.locate(3, 1);
  rig.write("more");
  rig.screen.showCursor(false);
  EXPECT_EQ(rig.refresh(), 0u);
  rig.size = TerminalSize{100, 30};
  rig.resized = true;
  rig.screen.refresh();
  EXPECT_TRUE(Mirrors(rig.terminal, rig.screen.image()));
}

TEST(TerminalDisplay, EndingWhileTooSmallWritesTheFinalRowsAsLines) {
  Rig rig;
  rig.start();
  rig.write("first\r\rthird");
  rig.size = TerminalSize{40, 10};
  rig.resized = true;
  rig.refresh();
  rig.display.finish();
  EXPECT_EQ(rowOf(rig.terminal, 1), "first");
  EXPECT_EQ(rowOf(rig.terminal, 2), "");
  EXPECT_EQ(rowOf(rig.terminal, 3), "third");
  EXPECT_EQ(rig.terminal.cursorRow(), 4);
  EXPECT_EQ(rig.terminal.cursorColumn(), 1);
  EXPECT_TRUE(rig.terminal.cursorVisible);
}

// --- A terminal of plain lines -----------------------------------------------

// What a teletype prints: lines, overwritten after a carriage return.
struct Teletype {
  std::vector<std::string> lines{""};
  std::size_t column = 0;
  int bells = 0;
  std::string written;

  ByteSink sink() {
    return [this](std::string_view bytes) {
      written += bytes;
      for (char c : bytes) {
        if (c == '\r') {
          column = 0;
        } else if (c == '\n') {
          lines.emplace_back(column, ' ');
        } else if (c == '\a') {
          ++bells;
        } else {
          std::string& line = lines.back();
          if (line.size() <= column) line.resize(column + 1, ' ');
          line[column++] = c;
        }
      }
    };
  }
  // Line |n| from the end (1: the cursor's), trailing blanks cut.
  std::string fromEnd(std::size_t n) const {
    const std::string& line = lines[lines.size() - n];
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }
};

struct LinesRig {
  LinesRig() : display(teletype.sink(), options()) { screen.startUp(); }
  TerminalOptions options() {
    TerminalOptions o;
    o.kind = TerminalKind::kLines;
    o.unicode = false;
    o.continued = [this] { return std::exchange(continued, false); };
    o.resized = [] { return true; };  // resizes change nothing on lines
    return o;
  }
  void write(std::string_view text) {
    for (char c : text) screen.output(static_cast<std::uint8_t>(c));
  }

  Teletype teletype;
  bool continued = false;
  TerminalDisplay display;
  TextScreen screen{display};
};

TEST(TerminalDisplay, PlainLinesFollowTheDialogueWithoutAControlSequence) {
  LinesRig rig;
  rig.write("TITLE\r\rSECOND");
  rig.screen.locate(23, 1);
  rig.write("Press any key to continue");
  rig.screen.refresh();
  ASSERT_EQ(rig.teletype.lines.size(), 23u);
  EXPECT_EQ(rig.teletype.fromEnd(23), "TITLE");
  EXPECT_EQ(rig.teletype.fromEnd(21), "SECOND");
  EXPECT_EQ(rig.teletype.fromEnd(1), "Press any key to continue");
  EXPECT_EQ(rig.teletype.column, 25u);

  // A new screen: its rows on new lines, the entry's below them.
  rig.screen.clearScreen();
  rig.write("REQUEST\r\r");
  rig.screen.showCursor(false);
  rig.write("HELLX");
  rig.screen.refresh();
  ASSERT_EQ(rig.teletype.lines.size(), 26u);
  EXPECT_EQ(rig.teletype.fromEnd(3), "REQUEST");
  EXPECT_EQ(rig.teletype.fromEnd(2), "");
  EXPECT_EQ(rig.teletype.fromEnd(1), "HELLX");

  // The line editor's Backspace, then more typed: the line written again.
  rig.screen.cursorLeft();
  rig.write(" ");
  rig.screen.cursorLeft();
  rig.screen.refresh();
  EXPECT_EQ(rig.teletype.fromEnd(1), "HELL");
  EXPECT_EQ(rig.teletype.column, 4u);
  rig.write("O.BAS");
  rig.screen.refresh();
  EXPECT_EQ(rig.teletype.fromEnd(1), "HELLO.BAS");
  // The cursor moved back into the line.
  for (int i = 0; i < 3; ++i) rig.screen.cursorLeft();
  rig.screen.refresh();
  EXPECT_EQ(rig.teletype.fromEnd(1), "HELLO.BAS");
  EXPECT_EQ(rig.teletype.column, 6u);
  EXPECT_EQ(rig.teletype.lines.size(), 26u);

  // The end: a line end below the entry.
  rig.screen.locate(4, 1);
  rig.screen.refresh();
  rig.display.finish();
  EXPECT_EQ(rig.teletype.lines.size(), 27u);
  EXPECT_EQ(rig.teletype.fromEnd(1), "");
  EXPECT_EQ(rig.teletype.column, 0u);
  EXPECT_EQ(rig.teletype.written.find('\x1b'), std::string::npos);
}

// A scrolling screen adds its new rows only.
TEST(TerminalDisplay, PlainLinesScrollWithTheScreen) {
  LinesRig rig;
  for (int r = 1; r <= 24; ++r) {
    rig.write("ROW " + std::to_string(r));
    if (r < 24) rig.write("\r");
  }
  rig.screen.refresh();
  ASSERT_EQ(rig.teletype.lines.size(), 24u);
  rig.write("\rNEW");
  rig.screen.refresh();
  EXPECT_EQ(rig.teletype.lines.size(), 25u);
  EXPECT_EQ(rig.teletype.fromEnd(2), "ROW 24");
  EXPECT_EQ(rig.teletype.fromEnd(1), "NEW");
  rig.write("\r\r\rLAST");
  rig.screen.refresh();
  EXPECT_EQ(rig.teletype.lines.size(), 28u);
  EXPECT_EQ(rig.teletype.fromEnd(1), "LAST");
  EXPECT_EQ(rig.teletype.written.find('\x1b'), std::string::npos);
}

// After a stop the rows are written once more, below what the shell wrote.
TEST(TerminalDisplay, PlainLinesAreWrittenAgainAfterAContinuation) {
  LinesRig rig;
  rig.write("FIRST\rSECOND");
  rig.screen.refresh();
  ASSERT_EQ(rig.teletype.lines.size(), 2u);
  rig.continued = true;
  rig.screen.refresh();
  ASSERT_EQ(rig.teletype.lines.size(), 4u);
  EXPECT_EQ(rig.teletype.fromEnd(2), "FIRST");
  EXPECT_EQ(rig.teletype.fromEnd(1), "SECOND");
  EXPECT_EQ(rig.teletype.column, 6u);
}

}  // namespace
}  // namespace pagitor::testing
