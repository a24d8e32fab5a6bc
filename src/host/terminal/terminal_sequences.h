#ifndef PAGITOR_HOST_TERMINAL_TERMINAL_SEQUENCES_H_
#define PAGITOR_HOST_TERMINAL_TERMINAL_SEQUENCES_H_

#include <array>
#include <string_view>

namespace pagitor {

/// Bytes that give the terminal back its own cursor (shape, visibility)
/// and drop a scrolling region, whatever the display was doing: they begin
/// by cancelling a sequence that may have been cut off. For the moments
/// when TerminalDisplay::finish() cannot run, such as a signal that ends
/// the program.
inline constexpr std::string_view kTerminalRestore =
    "\x18\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0 q\x1b[?25h";

/// The sequences the terminal display writes, all of them standard ones of
/// the terminals that follow the VT100 and xterm.
namespace vt {
// The terminal's own colours and no attribute, no scrolling region, text
// written over rather than inserted, a line feed that keeps the column,
// home, erase the screen: whatever another program left set.
inline constexpr std::string_view kTakeOver = "\x1b[m\x1b[r\x1b[4l\x1b[20l\x1b[H\x1b[2J";
inline constexpr std::string_view kEraseScreen = "\x1b[2J";     // the cursor stays
inline constexpr std::string_view kEraseToEnd = "\x1b[K";       // from the cursor to the row's end
inline constexpr std::string_view kInsertBlank = "\x1b[@";      // shifts the rest of the row right
inline constexpr std::string_view kScrollRegion = "\x1b[;24r";  // rows 1-24; homes the cursor
inline constexpr std::string_view kToScrollBottom = "\x1b[24H";
inline constexpr std::string_view kWholeScreen = "\x1b[r";  // no region; homes the cursor
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kOwnShape = "\x1b[0 q";
inline constexpr std::string_view kUp = "\x1bM";  // one row up (no scroll away from the top)
inline constexpr std::string_view kBell = "\a";
inline constexpr char kBackspace = '\b';
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';  // down one row, same column (no output processing)
inline constexpr std::string_view kNewLine = "\r\n";

/// The cursor shapes, by CursorShape: blinking like the PC's.
inline constexpr std::array<std::string_view, 3> kShapes = {
    "",          // hidden: no shape of its own
    "\x1b[3 q",  // blinking underline
    "\x1b[1 q",  // blinking block
};
}  // namespace vt

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_TERMINAL_SEQUENCES_H_
