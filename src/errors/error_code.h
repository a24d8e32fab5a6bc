#ifndef PAGITOR_ERRORS_ERROR_CODE_H_
#define PAGITOR_ERRORS_ERROR_CODE_H_

#include <cstdint>
#include <exception>
#include <string_view>

namespace pagitor {

/// The number of a failure, 1-255; 0 means "no error".
using ErrorCode = std::uint8_t;

/// The codes this program raises by name.
namespace codes {
inline constexpr ErrorCode kIllegalFunctionCall = 5;
inline constexpr ErrorCode kOverflow = 6;
inline constexpr ErrorCode kOutOfMemory = 7;
inline constexpr ErrorCode kDivisionByZero = 11;
inline constexpr ErrorCode kOutOfStringSpace = 14;
inline constexpr ErrorCode kDeviceTimeout = 24;
inline constexpr ErrorCode kDeviceFault = 25;
inline constexpr ErrorCode kOutOfPaper = 27;
inline constexpr ErrorCode kBadFileNumber = 52;
inline constexpr ErrorCode kFileNotFound = 53;
inline constexpr ErrorCode kBadFileMode = 54;
inline constexpr ErrorCode kFileAlreadyOpen = 55;
inline constexpr ErrorCode kInputPastEnd = 62;
inline constexpr ErrorCode kBadFileName = 64;
inline constexpr ErrorCode kDeviceUnavailable = 68;
inline constexpr ErrorCode kDiskWriteProtect = 70;
inline constexpr ErrorCode kDiskNotReady = 71;
inline constexpr ErrorCode kDiskMediaError = 72;
}  // namespace codes

/// A raised failure on its way to the error trap.
class Error : public std::exception {
 public:
  /// Makes the failure for |code|.
  explicit Error(ErrorCode code) noexcept : code_(code) {}
  /// The code that was raised.
  ErrorCode code() const noexcept { return code_; }
  /// The message text of the code.
  const char* what() const noexcept override;

 private:
  ErrorCode code_;
};

/// Abandons the running operation and passes |code| to the error trap.
[[noreturn]] void raiseError(ErrorCode code);

/// The message text of |code|: its own text, or "Unprintable error".
std::string_view messageText(ErrorCode code);

}  // namespace pagitor

#endif  // PAGITOR_ERRORS_ERROR_CODE_H_
