#ifndef PAGITOR_PLATFORM_DISPLAY_H_
#define PAGITOR_PLATFORM_DISPLAY_H_

#include <array>
#include <cstdint>
#include <span>

namespace pagitor {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
/// Rows 1-24 scroll together; row 25 never does.
inline constexpr int kScrollRows = 24;

/// How the cursor is drawn.
enum class CursorShape {
  kHidden,
  kUnderline,  ///< the normal shape
  kInsert,     ///< the lower half of the cell
};

/// A text mode of the display.
struct DisplayMode {
  int columns = 80;  ///< 40 or 80
  bool colour = false;
  bool operator==(const DisplayMode&) const = default;
};

/// One character cell: a byte of the PC character set and its attribute.
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

/// Everything the display shows at one moment.
struct ScreenImage {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells{};
  int cursorRow = 1;     ///< 1-25
  int cursorColumn = 1;  ///< 1-width
  CursorShape cursor = CursorShape::kHidden;
  int width = kScreenColumns;
};

/// A tone of the speaker.
struct Tone {
  int hertz = 0;
  int milliseconds = 0;
  bool operator==(const Tone&) const = default;
};

/// The host's text display and tone output, abstracted so it can be mocked out for tests.
class Display {
 public:
  virtual ~Display() = default;
  /// The text mode the display was in when the program started.
  virtual DisplayMode startUpMode() = 0;
  /// Puts the display into |mode|.
  virtual void setMode(DisplayMode mode) = 0;
  /// Makes the display show |image|.
  virtual void show(const ScreenImage& image) = 0;
  /// Called instead of show() while the image stays the same: lets the
  /// display catch up with events of its own, such as a resize.
  virtual void idle() {}
  /// Sounds |tones| one after the other, as one sound (the bell, the line
  /// editor's refusal); it begins once the sound before it has ended, and
  /// output goes on meanwhile.
  virtual void sound(std::span<const Tone> tones) = 0;
  /// Whether a sound waits to begin: until it has, a wait for a key comes
  /// back to idle() every few milliseconds.
  virtual bool soundWaiting() { return false; }
  /// Stops a sounding tone and drops those still waiting.
  virtual void silence() = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_PLATFORM_DISPLAY_H_
