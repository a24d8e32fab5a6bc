#include "base/eight_three_name.h"

#include <cstddef>

namespace pagitor {
namespace {

constexpr std::size_t kNameLength = std::tuple_size_v<NamePart>;
constexpr std::size_t kShortNameLength = kNameLength + std::tuple_size_v<ExtensionPart>;

std::string_view withoutTrailingBlanks(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

}  // namespace

bool splitFileName(std::string_view part, NamePart& name, ExtensionPart& extension) {
  std::array<char, kShortNameLength> stored;
  stored.fill(' ');
  std::size_t k = 0;
  for (const char c : part) {
    if (k == kShortNameLength) break;
    if (static_cast<unsigned char>(c) < 32) return false;
    if (c == '.') {
      if (k == 0 || k > kNameLength) return false;
      k = kNameLength;  // from 1 to 7 the blanks stay; at 8 it is skipped
      continue;
    }
    stored[k++] = c;
  }
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = stored[i];
  for (std::size_t i = 0; i < extension.size(); ++i) extension[i] = stored[kNameLength + i];
  return true;
}

std::string joinFileName(const NamePart& name, const ExtensionPart& extension) {
  std::string result(withoutTrailingBlanks(std::string_view(name.data(), name.size())));
  const std::string_view ext =
      withoutTrailingBlanks(std::string_view(extension.data(), extension.size()));
  if (!ext.empty()) {
    result += '.';
    result += ext;
  }
  return result;
}

}  // namespace pagitor
