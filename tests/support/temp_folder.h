#ifndef PAGITOR_TESTS_SUPPORT_TEMP_FOLDER_H_
#define PAGITOR_TESTS_SUPPORT_TEMP_FOLDER_H_

// Real files for tests: a folder of the test's own, and whole-file reads and writes.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace pagitor::testing {

/// A new empty folder under the temporary directory, removed with all it
/// holds when the object goes.
class TempFolder {
 public:
  /// Makes the folder; its name begins with |prefix|.
  explicit TempFolder(const std::string& prefix = "pagitor") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// The folder.
  const std::filesystem::path& path() const { return path_; }
  /// The path of |name| in the folder.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// Every byte of the file at |path|; empty when there is none.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Makes |bytes| the whole file at |path|.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_TEMP_FOLDER_H_
