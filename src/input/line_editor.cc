#include "input/line_editor.h"

#include <array>
#include <optional>

#include "input/keyboard.h"
#include "output/print_channel.h"
#include "output/text_screen.h"
#include "platform/key_input.h"

namespace pagitor {
namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBlank = ' ';
constexpr std::string_view kQuestionMark = "? ";  // after a prompt
constexpr int kTabStop = 8;

// The two tones of the refusal, one tick each.
constexpr int kHighTone = 1000;
constexpr int kLowTone = 500;

// What an editing code does.
enum class Action {
  kEnterCharacter,
  kFinish,
  kBreak,
  kClear,
  kLeft,
  kRight,
  kToEnd,
  kEraseToEnd,
  kSwitchInsert,
  kDeleteBefore,
  kDeleteAt,
  kTab,
  kRefuse,
};

struct CodeAction {
  std::uint8_t code;
  Action action;
  bool endsInsert;  // switches insert mode off before acting
};

// Editing codes with an action of their own; every other code enters itself.
constexpr auto kCodeActions = std::to_array<CodeAction>({
    {13, Action::kFinish, true},         // Enter, Ctrl+M
    {3, Action::kBreak, true},           // Ctrl+C, a break request
    {27, Action::kClear, true},          // Esc
    {29, Action::kLeft, true},           // Left, Ctrl+]
    {28, Action::kRight, true},          // Right, Ctrl+backslash
    {14, Action::kToEnd, true},          // End, Ctrl+N
    {5, Action::kEraseToEnd, true},      // Ctrl+End, Ctrl+E
    {18, Action::kSwitchInsert, false},  // Ins, Ctrl+R
    {8, Action::kDeleteBefore, false},   // Backspace, Ctrl+H
    {127, Action::kDeleteAt, false},     // Del
    {9, Action::kTab, false},            // Tab, Ctrl+I
    {2, Action::kRefuse, false},         // Ctrl+B, Ctrl+Left
    {6, Action::kRefuse, false},         // Ctrl+F, Ctrl+Right
    {10, Action::kRefuse, false},        // Ctrl+J
    {11, Action::kRefuse, false},        // Ctrl+K, Home
    {12, Action::kRefuse, false},        // Ctrl+L, Ctrl+Home
    {30, Action::kRefuse, false},        // Ctrl+^, Up
    {31, Action::kRefuse, false},        // Ctrl+_, Down
});

struct ScanEditingCode {
  std::uint8_t scan;
  std::uint8_t code;
};

// The editing codes of the keys without a character; other such keys are refused.
constexpr auto kScanEditingCodes = std::to_array<ScanEditingCode>({
    {scan::kLeft, 29},
    {scan::kRight, 28},
    {scan::kEnd, 14},
    {scan::kCtrlEnd, 5},
    {scan::kIns, 18},
    {scan::kDel, 127},
    {scan::kCtrlPgDn, 1},
    {scan::kHome, 11},
    {scan::kCtrlHome, 12},
    {scan::kUp, 30},
    {scan::kDown, 31},
    {scan::kCtrlLeft, 2},
    {scan::kCtrlRight, 6},
});

// The editing code of |key|, or nothing for a key the editor does not know.
std::optional<std::uint8_t> editingCode(KeyPress key) {
  if (key.character != 0) return key.character;
  for (const ScanEditingCode& entry : kScanEditingCodes) {
    if (entry.scan == key.scan) return entry.code;
  }
  return std::nullopt;
}

// The action of |code| and whether it switches insert mode off.
CodeAction actionOf(std::uint8_t code) {
  for (const CodeAction& entry : kCodeActions) {
    if (entry.code == code) return entry;
  }
  return CodeAction{code, Action::kEnterCharacter, false};
}

}  // namespace

std::string LineEditor::enterLine(std::string_view prompt, EntryOptions options) {
  channel_.putBytes(prompt);
  if (!options.noQuestionMark) channel_.putBytes(kQuestionMark);
  text_.clear();
  cursor_ = 0;
  bool finished = false;
  while (!finished) {
    screen_.showCursor(insertMode_);
    const KeyPress key = keyboard_.readKey();
    screen_.hideCursor();
    finished = act(key);
  }
  if (!options.stayOnLine) channel_.newLine();
  // Shown at once: what follows the entry (the listing) may run long
  // before the screen is presented again, and the cursor stays hidden.
  screen_.refresh();
  return text_;
}

bool LineEditor::act(KeyPress key) {
  const std::optional<std::uint8_t> code = editingCode(key);
  if (!code) {
    errorSignal(screen_);
    return false;
  }
  const CodeAction entry = actionOf(*code);
  if (entry.endsInsert) insertMode_ = false;
  switch (entry.action) {
    case Action::kEnterCharacter:
      enterCharacter(*code);
      break;
    case Action::kFinish:
      return true;
    case Action::kBreak:
      breakStop_();
      text_.clear();
      return true;
    case Action::kClear:
      clearEntry();
      break;
    case Action::kLeft:
      cursorLeft();
      break;
    case Action::kRight:
      cursorRight();
      break;
    case Action::kToEnd:
      toEnd();
      break;
    case Action::kEraseToEnd:
      eraseToEnd();
      break;
    case Action::kSwitchInsert:
      insertMode_ = !insertMode_;
      break;
    case Action::kDeleteBefore:
      deleteBefore();
      break;
    case Action::kDeleteAt:
      deleteAt();
      break;
    case Action::kTab:
      tab();
      break;
    case Action::kRefuse:
      errorSignal(screen_);
      break;
  }
  return false;
}

void LineEditor::enterCharacter(std::uint8_t c) {
  const bool inserting = insertMode_ && cursor_ < text_.size();
  if (inserting ? text_.size() >= kMaxLength : cursor_ >= kMaxLength) {
    errorSignal(screen_);
    return;
  }
  // The bell sounds instead of showing a glyph; the screen cursor stays.
  if (c == kBell) screen_.output(kBell);
  if (cursor_ == text_.size()) {
    text_.push_back(static_cast<char>(c));
    ++cursor_;
    if (c != kBell) screen_.output(c);
    return;
  }
  const int oldCells = cells(cursor_, text_.size());
  if (inserting) {
    text_.insert(cursor_, 1, static_cast<char>(c));
  } else {
    text_[cursor_] = static_cast<char>(c);
  }
  ++cursor_;
  redraw(cursor_ - 1, oldCells);
}

void LineEditor::tab() {
  const int n = kTabStop - screen_.cursorColumn() % kTabStop;
  if (text_.size() + static_cast<std::size_t>(n) >= kMaxLength) {
    errorSignal(screen_);
    return;
  }
  for (int i = 0; i < n; ++i) enterCharacter(kBlank);
}

void LineEditor::cursorLeft() {
  if (cursor_ == 0) return;
  --cursor_;
  moveLeft(cells(cursor_, cursor_ + 1));
}

void LineEditor::cursorRight() {
  if (cursor_ == text_.size()) return;
  moveRight(cells(cursor_, cursor_ + 1));
  ++cursor_;
}

void LineEditor::deleteAt() {
  if (cursor_ == text_.size()) return;
  const int oldCells = cells(cursor_, text_.size());
  text_.erase(cursor_, 1);
  redraw(cursor_, oldCells);
}

void LineEditor::deleteBefore() {
  if (cursor_ == 0) return;
  cursorLeft();
  deleteAt();
}

void LineEditor::toEnd() {
  moveRight(cells(cursor_, text_.size()));
  cursor_ = text_.size();
}

void LineEditor::eraseToEnd() {
  const int oldCells = cells(cursor_, text_.size());
  text_.resize(cursor_);
  redraw(cursor_, oldCells);
}

void LineEditor::clearEntry() {
  moveLeft(cells(0, cursor_));
  const int oldCells = cells(0, text_.size());
  text_.clear();
  cursor_ = 0;
  redraw(0, oldCells);
}

void LineEditor::redraw(std::size_t from, int oldCells) {
  // Writing may scroll the screen; moving back cell by cell follows the
  // text up, so the cursor lands in the right cell either way.
  int written = 0;
  for (std::size_t i = from; i < text_.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text_[i]);
    if (byte == kBell) continue;
    screen_.output(byte);
    ++written;
  }
  for (; written < oldCells; ++written) screen_.output(kBlank);
  moveLeft(written - cells(from, cursor_));
}

int LineEditor::cells(std::size_t from, std::size_t to) const {
  int count = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (static_cast<std::uint8_t>(text_[i]) != kBell) ++count;
  }
  return count;
}

void LineEditor::moveLeft(int count) {
  for (int i = 0; i < count; ++i) screen_.cursorLeft();
}

void LineEditor::moveRight(int count) {
  for (int i = 0; i < count; ++i) screen_.cursorRight();
}

void errorSignal(TextScreen& screen) { screen.sound({{kHighTone, 1}, {kLowTone, 1}}); }

}  // namespace pagitor
