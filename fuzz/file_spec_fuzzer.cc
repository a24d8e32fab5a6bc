// Parses arbitrary bytes as an entered file name and checks what comes out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "errors/error_code.h"
#include "input/file_spec.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool allBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

void checkParsed(std::string_view text, const pagitor::FileSpec& parsed) {
  using pagitor::FileKind;
  const std::string_view name(parsed.name.data(), parsed.name.size());
  const std::string_view extension(parsed.extension.data(), parsed.extension.size());
  check(parsed.drive >= 0 && parsed.drive <= 25);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) check(parsed.kind == FileKind::kDisk && parsed.drive == 0);
  if (parsed.kind != FileKind::kDisk) {
    check(colon == 4 && parsed.drive == 0 && allBlank(name) && allBlank(extension));
    if (parsed.kind == FileKind::kCom) check(text.size() - colon - 1 <= 64);
    return;
  }
  check(colon == std::string_view::npos || colon == 1);
  for (const char c : name) check(static_cast<unsigned char>(c) >= 32 && c != '.');
  for (const char c : extension) check(static_cast<unsigned char>(c) >= 32 && c != '.');

  const std::string os = pagitor::osFileName(parsed);
  check(os.size() <= 12);
  for (const char c : os) check(static_cast<unsigned char>(c) >= 32);
  check(os.empty() || os.back() != ' ');
  check(os.find('.') == std::string::npos || !allBlank(extension));

  // Splitting the name again gives the same parts, wherever the OS name
  // can be split at all (not with a blank name before a full stop).
  pagitor::NamePart again;
  pagitor::ExtensionPart againExtension;
  if (!allBlank(name) && os.find(':') == std::string::npos) {
    check(pagitor::splitFileName(os, again, againExtension));
    check(again == parsed.name && againExtension == parsed.extension);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    checkParsed(text, pagitor::parseFileSpec(text));
  } catch (const pagitor::Error& e) {
    check(e.code() == pagitor::codes::kBadFileNumber || e.code() == pagitor::codes::kBadFileName);
    if (e.code() == pagitor::codes::kBadFileName) {
      check(text.size() > 5 + 64 && (text[0] | 0x20) == 'c');
    }
  }
  return 0;
}
