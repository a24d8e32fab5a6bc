#ifndef PAGITOR_HOST_KEY_INPUT_H_
#define PAGITOR_HOST_KEY_INPUT_H_

#include <cstdint>
#include <optional>

namespace pagitor {

/// One key press: its character in the PC character set (0 for a key
/// without one) and its PC scan code.
struct KeyPress {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool operator==(const KeyPress&) const = default;
};

/// The host's keyboard, abstracted so it can be mocked out for tests.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  /// Takes the oldest key press typed ahead, or nothing when none waits.
  /// May idle a few milliseconds so that a polling loop does not spin.
  virtual std::optional<KeyPress> take() = 0;
  /// Blocks until a key press waits or a break has been requested.
  virtual void waitForKey() = 0;
  /// True once for the break requests made since the last call.
  virtual bool takeBreak() = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_KEY_INPUT_H_
