#include "input/file_spec.h"

#include <cstddef>
#include <cstdint>

#include "base/cp437.h"
#include "errors/error_code.h"

namespace pagitor {
namespace {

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
  return joinFileName(parsed.name, parsed.extension);
}

}  // namespace pagitor
