#ifndef PAGITOR_TESTS_SUPPORT_CHILD_START_H_
#define PAGITOR_TESTS_SUPPORT_CHILD_START_H_

// What a child process is started with, made before the fork: a child of a
// process with threads (the tests' servers) may not allocate, since a lock
// of the allocator may be held by a thread the child does not have.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace pagitor::testing {

/// An environment variable set to a value, or, without one, removed.
using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

/// The words of a child's argv or envp, and the null-ended pointers to them
/// that execve() takes.
class ExecWords {
 public:
  explicit ExecWords(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  ExecWords(const ExecWords&) = delete;
  ExecWords& operator=(const ExecWords&) = delete;
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

/// This process's environment with |changes| made, in their order.
inline std::vector<std::string> childEnvironment(const std::vector<EnvironmentChange>& changes) {
  std::map<std::string, std::string> variables;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> entries;
  entries.reserve(variables.size());
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_CHILD_START_H_
