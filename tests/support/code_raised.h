#ifndef PAGITOR_TESTS_SUPPORT_CODE_RAISED_H_
#define PAGITOR_TESTS_SUPPORT_CODE_RAISED_H_

#include "errors/error_code.h"

namespace pagitor::testing {

/// The code that |action| raises, or 0 when it raises none.
template <class Action>
ErrorCode codeRaisedBy(Action&& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.code();
  }
  return 0;
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_CODE_RAISED_H_
