#ifndef PAGITOR_TESTS_SUPPORT_CORPUS_H_
#define PAGITOR_TESTS_SUPPORT_CORPUS_H_

// The corpus of real BASIC programs, which lives outside the repository:
// tests that list it find it here and skip where it is absent.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace pagitor::testing {

/// The corpus folder: $PAGITOR_CORPUS_DIR when set and not empty, else the
/// folder the build was configured with (the CMake variable of that name).
inline std::filesystem::path corpusFolder() {
  const char* override = getenv("PAGITOR_CORPUS_DIR");
  return override != nullptr && *override != '\0' ? std::filesystem::path(override)
                                                  : std::filesystem::path(PAGITOR_CORPUS);
}

/// Why a test that needs the corpus does not run; empty when it can.
inline std::string corpusAbsence() {
  const std::filesystem::path folder = corpusFolder();
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  return "the corpus of real BASIC programs that this test lists is absent: no folder " +
         folder.string() +
         ". Set PAGITOR_CORPUS_DIR (when configuring, or in the test's environment) to a folder "
         "of .bas files to run it.";
}

/// The real tokenised programs of the repository's test data (each with
/// its text form beside it where the collection has one).
inline std::filesystem::path tokenisedPrograms() {
  return std::filesystem::path(PAGITOR_TEST_DATA) / "tokenised";
}

}  // namespace pagitor::testing

/// Ends the running test as skipped, saying why, when the corpus is absent.
#define PAGITOR_SKIP_WITHOUT_CORPUS()                                                      \
  do {                                                                                     \
    if (const std::string absence = ::pagitor::testing::corpusAbsence(); !absence.empty()) \
      GTEST_SKIP() << absence;                                                             \
  } while (false)

#endif  // PAGITOR_TESTS_SUPPORT_CORPUS_H_
