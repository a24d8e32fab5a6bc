#ifndef PAGITOR_BASE_CONTROL_BYTES_H_
#define PAGITOR_BASE_CONTROL_BYTES_H_

// The control bytes of the PC's character set that the program gives a
// meaning to, on the screen, the printer or the keyboard.

#include <cstdint>

namespace pagitor::control_byte {

inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kFormFeed = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kDelete = 127;

}  // namespace pagitor::control_byte

#endif  // PAGITOR_BASE_CONTROL_BYTES_H_
