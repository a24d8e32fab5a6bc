#ifndef PAGITOR_INPUT_KEYBOARD_H_
#define PAGITOR_INPUT_KEYBOARD_H_

#include <string>

namespace pagitor {

class KeyInput;
class TextScreen;
struct KeyPress;

/// Key reading: the queue of the host's keyboard and the pending break request.
/// Before it reads, it brings the display up to date with the screen model.
class Keyboard {
 public:
  /// Reads |keys| and presents |screen| before each read.
  Keyboard(KeyInput& keys, TextScreen& screen) : keys_(keys), screen_(screen) {}

  /// Waits for the next key press; a pending break comes first, as character 3.
  KeyPress readKey();
  /// The next key's text, or the empty text at once when none waits: one
  /// byte for a key with a character, the bytes 0 and the scan code otherwise.
  /// A pending break gives the byte 3; unknown keys (kUnknownKey) are skipped.
  std::string pollKey();
  /// pollKey() again and again until it gives a key: that key's text. Any
  /// key ends the wait, a break request too.
  std::string awaitKey();

 private:
  KeyInput& keys_;
  TextScreen& screen_;
};

}  // namespace pagitor

#endif  // PAGITOR_INPUT_KEYBOARD_H_
