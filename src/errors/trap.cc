#include "errors/trap.h"

namespace pagitor {

void Trap::reset() {
  armed_ = false;
  handling_ = false;
  code_ = 0;
}

bool Trap::handle(ErrorCode code) {
  if (!armed_ || handling_) return false;
  code_ = code;
  handling_ = true;
  return true;
}

}  // namespace pagitor
