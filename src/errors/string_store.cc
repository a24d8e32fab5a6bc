#include "errors/string_store.h"

#include "errors/error_code.h"

namespace pagitor {

void StringStore::reset(std::size_t capacity) {
  if (capacity < kMinimum) raiseError(codes::kOutOfMemory);
  capacity_ = capacity;
  used_ = 0;
  blocks_ = 0;
}

void StringStore::take(std::size_t length) {
  const std::size_t need = cost(length);
  if (need > available()) raiseError(codes::kOutOfStringSpace);
  used_ += need;
}

void StringStore::release(std::size_t length) {
  const std::size_t give = cost(length);
  used_ = give > used_ ? 0 : used_ - give;
}

void StringStore::lengthen(std::size_t from, std::size_t to) {
  take(to);
  release(from);
}

std::size_t StringStore::longestByOneByte(std::size_t length) const {
  // Growing a text from k - 1 to k bytes needs room for both copies:
  // cost(k - 1) + cost(k), which is 4 for k = 1 and 2k + 4 from k = 2 on.
  const std::size_t room = available() + cost(length);
  std::size_t longest = 0;
  if (room >= 8) {
    longest = (room - 4) / 2;
  } else if (room >= 4) {
    longest = 1;
  }
  return longest > length ? longest : length;
}

void StringStore::takeBlock(std::size_t bytes) {
  if (bytes > available()) raiseError(codes::kOutOfMemory);
  blocks_ += bytes;
}

void StringStore::releaseBlock(std::size_t bytes) {
  blocks_ = bytes > blocks_ ? 0 : blocks_ - bytes;
}

}  // namespace pagitor
