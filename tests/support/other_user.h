#ifndef PAGITOR_TESTS_SUPPORT_OTHER_USER_H_
#define PAGITOR_TESTS_SUPPORT_OTHER_USER_H_

// The real binary run as another user, the user nobody, for the tests of
// what a user without root's rights meets. That needs root, and a binary
// and folders that nobody can reach: a clone in a home folder of mode 0700
// is out of its reach, so the binary is copied to a folder it can reach.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace pagitor::testing {

/// The user (and group) nobody.
inline constexpr uid_t kNobody = 65534;

/// In a child: becomes the user nobody, without root's rights; ends the
/// child with status 124 where it cannot.
inline void becomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    ::_exit(124);
  }
}

/// Whether the user nobody may reach |path| for |mode| (as access() takes it).
inline bool nobodyMay(const std::filesystem::path& path, int mode) {
  const pid_t child = ::fork();
  if (child == 0) {
    becomeNobody();
    ::_exit(::access(path.c_str(), mode) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

/// The program as the user nobody can run it: the built binary where
/// nobody can reach it, else a copy of it in a folder of its own that lives
/// as long as the test program; empty where neither serves.
inline const std::string& binaryForNobody() {
  static const TempFolder copies("pagitor-nobody");
  static const std::string binary = [] {
    if (nobodyMay(PAGITOR_BINARY, X_OK)) return std::string(PAGITOR_BINARY);
    namespace fs = std::filesystem;
    std::error_code failed;
    const fs::path copy = copies / "pagitor";
    fs::permissions(copies.path(), fs::perms(0755), failed);
    if (!failed) fs::copy_file(PAGITOR_BINARY, copy, failed);
    if (!failed) fs::permissions(copy, fs::perms(0755), failed);
    return !failed && nobodyMay(copy, X_OK) ? copy.string() : std::string();
  }();
  return binary;
}

/// Why the program cannot be run as the user nobody in |folder| here, in a
/// line for GTEST_SKIP; empty when it can. The test opens |folder| itself
/// to nobody: nobody must be able to enter the folder that holds it.
inline std::string whyNotAsNobody(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return "needs root, to run the program as the user nobody";
  if (binaryForNobody().empty()) {
    return "the user nobody can run neither " + std::string(PAGITOR_BINARY) +
           " nor a copy of it in " + std::filesystem::temp_directory_path().string();
  }
  if (!nobodyMay(folder.parent_path(), X_OK)) {
    return "the user nobody cannot enter " + folder.parent_path().string() + " (see TMPDIR)";
  }
  return {};
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_OTHER_USER_H_
