#ifndef PAGITOR_INPUT_KEYBOARD_H_
#define PAGITOR_INPUT_KEYBOARD_H_

#include <string>

#include "host/key_input.h"

namespace pagitor {

class TextScreen;

/// Scan codes of the keys this program tells apart.
namespace scan {
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
}  // namespace scan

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
  std::string pollKey();

 private:
  KeyInput& keys_;
  TextScreen& screen_;
};

}  // namespace pagitor

#endif  // PAGITOR_INPUT_KEYBOARD_H_
