#ifndef PAGITOR_LISTING_KEY_REQUEST_H_
#define PAGITOR_LISTING_KEY_REQUEST_H_

#include <string_view>

namespace pagitor::key_request {

/// The request for a key that the notice screen and the error report end
/// with: this text from column 1 of this row, the line left open, then a
/// wait for any key (Keyboard::awaitKey).
inline constexpr int kRow = 23;
inline constexpr std::string_view kText = "Press any key to continue";

}  // namespace pagitor::key_request

#endif  // PAGITOR_LISTING_KEY_REQUEST_H_
