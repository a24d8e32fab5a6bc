#include "host/files/small_file.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace pagitor {

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  std::array<char, 4096> piece;
  while (text.size() < limit && in) {
    const std::size_t wanted = std::min(piece.size(), limit - text.size());
    in.read(piece.data(), static_cast<std::streamsize>(wanted));
    text.append(piece.data(), static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  return text;
}

}  // namespace pagitor
