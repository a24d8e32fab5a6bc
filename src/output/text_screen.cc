#include "output/text_screen.h"

#include <array>

#include "base/control_bytes.h"
#include "errors/error_code.h"

namespace pagitor {
namespace {

using control_byte::kBell;
using control_byte::kCarriageReturn;
using control_byte::kFormFeed;
using control_byte::kLineFeed;

constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kNormalAttribute = 7;  // light grey on black

constexpr int kKeyLineRow = 25;
constexpr int kFunctionKeys = 10;

// The bell: 800 Hz for four ticks of the system clock.
constexpr int kBellHertz = 800;
constexpr int kBellTicks = 4;

// The most tones of one sound: the line editor's refusal has two.
constexpr std::size_t kMostTones = 2;

// Milliseconds of |ticks| of the 18.2 Hz system clock, rounded.
int ticksToMilliseconds(int ticks) { return (ticks * 10000 + 91) / 182; }

// A text mode with the columns and colour setting a display reports; a
// width other than 40 counts as 80.
DisplayMode textModeFor(DisplayMode found) {
  return DisplayMode{found.columns == 40 ? 40 : 80, found.colour};
}

}  // namespace

void TextScreen::startUp() {
  startUpMode_ = textModeFor(display_.startUpMode());
  keyLine_ = false;
  image_.cursor = CursorShape::kHidden;
  setMode(startUpMode_);
}

void TextScreen::output(std::uint8_t byte) {
  switch (byte) {
    case kBell:
      sound({{kBellHertz, kBellTicks}});
      return;
    case kLineFeed:
    case kCarriageReturn:
      newLine();
      break;
    case kFormFeed:
      clearScreen();
      break;
    case kCursorRight:
      if (++image_.cursorColumn > image_.width) newLine();
      break;
    case kCursorLeft:
      if (image_.cursorColumn > 1) {
        --image_.cursorColumn;
      } else if (image_.cursorRow > 1) {
        --image_.cursorRow;
        image_.cursorColumn = image_.width;
      }
      break;
    default:
      image_.cells[image_.cursorRow - 1][image_.cursorColumn - 1] = Cell{byte, attribute_};
      if (++image_.cursorColumn > image_.width) newLine();
      break;
  }
  changed_ = true;
}

void TextScreen::clearScreen() {
  for (int row = 1; row <= kScreenRows; ++row) blankRow(row);
  if (keyLine_) drawKeyLine();
  image_.cursorRow = 1;
  image_.cursorColumn = 1;
  changed_ = true;
}

void TextScreen::locate(int row, int column) {
  const int lastRow = keyLine_ ? kScrollRows : kScreenRows;
  if (row < 1 || row > lastRow || column < 1 || column > image_.width) {
    raiseError(codes::kIllegalFunctionCall);
  }
  image_.cursorRow = row;
  image_.cursorColumn = column;
  changed_ = true;
}

void TextScreen::setKeyLine(int on) {
  if (on != kKeyLineOff && on != kKeyLineOn) raiseError(codes::kIllegalFunctionCall);
  if ((on == kKeyLineOn) == keyLine_) return;
  keyLine_ = on == kKeyLineOn;
  blankRow(kKeyLineRow);
  if (keyLine_) drawKeyLine();
  changed_ = true;
}

void TextScreen::selectScreenMode(int mode, int colour, int page) {
  const int lastPage = image_.width == 80 ? 3 : 7;
  if (mode < 0 || mode > 255 || colour < 0 || colour > 255 || page < 0 || page > lastPage) {
    raiseError(codes::kIllegalFunctionCall);
  }
  // Modes 1 and 2 are the graphics modes, which the host does not have.
  if (mode != 0) raiseError(codes::kIllegalFunctionCall);
  const DisplayMode selected{image_.width, colour != 0};
  if (selected == mode_) return;
  attribute_ = kNormalAttribute;
  setMode(selected);
}

void TextScreen::setScreenWidth(int n) {
  if (n != 40 && n != 80) raiseError(codes::kIllegalFunctionCall);
  if (n == image_.width) return;
  setMode(DisplayMode{n, mode_.colour});
}

void TextScreen::showCursor(bool insertShape) {
  image_.cursor = insertShape ? CursorShape::kInsert : CursorShape::kUnderline;
  changed_ = true;
}

void TextScreen::hideCursor() {
  image_.cursor = CursorShape::kHidden;
  changed_ = true;
}

void TextScreen::sound(std::initializer_list<TickTone> tones) {
  std::array<Tone, kMostTones> inMilliseconds{};
  std::size_t count = 0;
  for (const TickTone& tone : tones) {
    if (count == inMilliseconds.size()) break;
    inMilliseconds[count++] = Tone{tone.hertz, ticksToMilliseconds(tone.ticks)};
  }
  display_.sound(std::span<const Tone>(inMilliseconds.data(), count));
}

void TextScreen::silence() { display_.silence(); }

void TextScreen::restore(bool normalEnd) {
  setKeyLine(kKeyLineOff);
  if (normalEnd && mode_ != startUpMode_) setMode(startUpMode_);
}

void TextScreen::refresh() {
  if (!changed_) {
    display_.idle();
    return;
  }
  display_.show(image_);
  changed_ = false;
}

void TextScreen::newLine() {
  image_.cursorColumn = 1;
  if (image_.cursorRow < kScrollRows) {
    ++image_.cursorRow;
  } else {
    scrollUp();
    image_.cursorRow = kScrollRows;
  }
}

void TextScreen::scrollUp() {
  for (int row = 1; row < kScrollRows; ++row) image_.cells[row - 1] = image_.cells[row];
  blankRow(kScrollRows);
}

void TextScreen::blankRow(int row) { image_.cells[row - 1].fill(Cell{kBlank, kNormalAttribute}); }

// The labels of the function keys across row 25: each key's number at the
// start of its tenth of the row.
void TextScreen::drawKeyLine() {
  auto& cells = image_.cells[kKeyLineRow - 1];
  const int step = image_.width / kFunctionKeys;
  for (int key = 1; key <= kFunctionKeys; ++key) {
    const std::string label = std::to_string(key);
    for (std::size_t i = 0; i < label.size(); ++i) {
      cells[(key - 1) * step + i] = Cell{static_cast<std::uint8_t>(label[i]), kNormalAttribute};
    }
  }
}

// Sets |mode|, which clears the whole screen and homes the cursor; the
// width follows the mode.
void TextScreen::setMode(DisplayMode mode) {
  display_.setMode(mode);
  mode_ = mode;
  image_.width = mode.columns;
  clearScreen();
}

}  // namespace pagitor
