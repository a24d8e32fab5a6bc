#include "errors/string_store.h"

#include "errors/error_code.h"

namespace pagitor {

void StringStore::reset(std::size_t capacity) {
  if (capacity < kMinimum) raiseError(codes::kOutOfMemory);
  capacity_ = capacity;
  used_ = 0;
  blocks_ = 0;
}

void StringStore::allocate(std::size_t length) {
  const std::size_t need = cost(length);
  if (need > available()) raiseError(codes::kOutOfStringSpace);
  used_ += need;
}

void StringStore::release(std::size_t length) {
  const std::size_t give = cost(length);
  used_ = give > used_ ? 0 : used_ - give;
}

void StringStore::lengthen(std::size_t from, std::size_t to) {
  allocate(to);
  release(from);
}

void StringStore::allocateBlock(std::size_t bytes) {
  if (bytes > available()) raiseError(codes::kOutOfMemory);
  blocks_ += bytes;
}

void StringStore::releaseBlock(std::size_t bytes) {
  blocks_ = bytes > blocks_ ? 0 : blocks_ - bytes;
}

}  // namespace pagitor
