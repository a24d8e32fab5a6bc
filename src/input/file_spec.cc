#include "input/file_spec.h"

#include <cstddef>
#include <cstdint>

#include "errors/error_code.h"
#include "host/cp437.h"
#include "host/host_names.h"

namespace pagitor {
namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kShortNameLength = 11;  // name and extension
constexpr std::size_t kComPartLimit = 64;

struct Device {
  std::string_view name;
  FileKind kind;
  int unit;
};

constexpr std::array<Device, 8> kDevices = {{
    {"KYBD", FileKind::kKeyboard, 0},
    {"SCRN", FileKind::kScreen, 0},
    {"LPT1", FileKind::kPrinter, 1},
    {"LPT2", FileKind::kPrinter, 2},
    {"LPT3", FileKind::kPrinter, 3},
    {"CAS1", FileKind::kCassette, 1},
    {"COM1", FileKind::kCom, 1},
    {"COM2", FileKind::kCom, 2},
}};

const Device* findDevice(std::string_view name) {
  for (const Device& device : kDevices) {
    if (sameLetters(device.name, name)) return &device;
  }
  return nullptr;
}

// The drive number of a drive letter: '@' is the current drive, A to Y
// (either case) are 1 to 25; -1 for anything else, Z included.
int driveNumber(char letter) {
  const auto c = static_cast<char>(cp437Upper(static_cast<std::uint8_t>(letter)));
  if (c < '@' || c > 'Y') return -1;
  return c - '@';
}

}  // namespace

std::string_view filePart(std::string_view text) {
  const std::size_t colon = text.find(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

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

FileSpec parseFileSpec(std::string_view text) {
  FileSpec parsed;
  const std::size_t colon = text.find(':');
  if (colon == 0) raiseError(codes::kBadFileNumber);
  if (colon == 1) {
    parsed.drive = driveNumber(text[0]);
    if (parsed.drive < 0) raiseError(codes::kBadFileNumber);
  } else if (colon != std::string_view::npos) {
    const Device* device = findDevice(text.substr(0, colon));
    if (device == nullptr) raiseError(codes::kBadFileNumber);
    parsed.kind = device->kind;
    parsed.unit = device->unit;
  }
  const std::string_view part = filePart(text);
  if (parsed.kind == FileKind::kCom) {
    if (part.size() > kComPartLimit) raiseError(codes::kBadFileName);
    return parsed;
  }
  NamePart name;
  ExtensionPart extension;
  if (!splitFileName(part, name, extension)) raiseError(codes::kBadFileNumber);
  if (parsed.kind == FileKind::kDisk) {
    parsed.name = name;
    parsed.extension = extension;
  }
  return parsed;
}

std::string osFileName(const FileSpec& parsed) {
  const auto trimmed = [](std::string_view s) {
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
  };
  std::string result(trimmed(std::string_view(parsed.name.data(), parsed.name.size())));
  const std::string_view extension =
      trimmed(std::string_view(parsed.extension.data(), parsed.extension.size()));
  if (!extension.empty()) {
    result += '.';
    result += extension;
  }
  return result;
}

}  // namespace pagitor
