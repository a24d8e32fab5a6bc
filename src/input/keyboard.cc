#include "input/keyboard.h"

#include "output/text_screen.h"
#include "platform/key_input.h"

namespace pagitor {
namespace {

constexpr std::uint8_t kBreakCharacter = 3;

}  // namespace

KeyPress Keyboard::readKey() {
  for (;;) {
    // Again after every wake-up, so that a resize is redrawn during a wait.
    screen_.refresh();
    if (keys_.takeBreak()) return KeyPress{kBreakCharacter, 0};
    if (std::optional<KeyPress> key = keys_.take()) return *key;
    keys_.waitForKey();
  }
}

std::string Keyboard::pollKey() {
  screen_.refresh();
  for (;;) {
    if (keys_.takeBreak()) return std::string(1, static_cast<char>(kBreakCharacter));
    std::optional<KeyPress> key = keys_.take();
    if (!key) return {};
    if (*key == kUnknownKey) continue;
    if (key->character != 0) return std::string(1, static_cast<char>(key->character));
    return std::string{'\0', static_cast<char>(key->scan)};
  }
}

std::string Keyboard::awaitKey() {
  std::string text;
  do {
    text = pollKey();
  } while (text.empty());
  return text;
}

}  // namespace pagitor
