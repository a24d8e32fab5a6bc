#ifndef PAGITOR_TESTS_SUPPORT_CASE_NAMES_H_
#define PAGITOR_TESTS_SUPPORT_CASE_NAMES_H_

#include <gtest/gtest.h>

#include <string>

namespace pagitor::testing {

/// Names a case of a parameterised test by its |name| field.
struct ByName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& p) const {
    return p.param.name;
  }
};

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_CASE_NAMES_H_
