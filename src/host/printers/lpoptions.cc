#include "host/printers/lpoptions.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "host/files/small_file.h"

namespace pagitor {
namespace {

// The longest lpoptions file read: lpoptions writes a line a destination.
constexpr std::size_t kLongestFile = 1 << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// One line of an lpoptions file as libcups reads a configuration line: a
// '#' not after a '\' ends it (that '\' goes), blanks around it go.
std::string withoutComment(std::string_view line) {
  std::string kept;
  for (const char c : line) {
    if (c == '#') {
      if (kept.empty() || kept.back() != '\\') break;
      kept.back() = '#';
      continue;
    }
    kept += c;
  }
  return std::string(trimmed(kept));
}

// A Dest or Default line taken apart: its keyword, its destination and
// the options after it.
struct DestinationLine {
  bool isDefault = false;
  DestinationName destination;
  std::string options;
};

// |text|'s Dest and Default lines, in order.
std::vector<DestinationLine> destinationLines(std::string_view text) {
  std::vector<DestinationLine> lines;
  std::istringstream in{std::string(text)};
  for (std::string raw; std::getline(in, raw);) {
    const std::string line = withoutComment(raw);
    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) ++end;
    const std::string_view keyword = std::string_view(line).substr(0, end);
    const bool isDefault = sameName(keyword, "default");
    if (!isDefault && !sameName(keyword, "dest")) continue;
    const std::string_view rest = trimmed(std::string_view(line).substr(end));
    if (rest.empty()) continue;
    std::size_t nameEnd = 0;
    while (nameEnd < rest.size() && !isBlank(rest[nameEnd])) ++nameEnd;
    DestinationLine parsed;
    parsed.isDefault = isDefault;
    parsed.destination = splitDestination(rest.substr(0, nameEnd));
    parsed.options = std::string(trimmed(rest.substr(nameEnd)));
    lines.push_back(std::move(parsed));
  }
  return lines;
}

// The text of the lpoptions file |path| (nothing when it is not there).
std::string fileText(const std::string& path) {
  return readSmallFile(path, kLongestFile).value_or(std::string());
}

std::string userFile() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.cups/lpoptions" : std::string();
}

std::string systemFile() {
  const char* root = std::getenv("CUPS_SERVERROOT");
  return std::string(root != nullptr && *root != '\0' ? root : "/etc/cups") + "/lpoptions";
}

}  // namespace

DestinationName splitDestination(std::string_view name) {
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) return {std::string(name), {}};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

std::optional<std::string> lpoptionsOf(std::string_view text, const DestinationName& destination) {
  for (const DestinationLine& line : destinationLines(text)) {
    if (sameName(line.destination.queue, destination.queue) &&
        sameName(line.destination.instance, destination.instance)) {
      return line.options;
    }
  }
  return std::nullopt;
}

std::string lpoptionsDefault(std::string_view text) {
  for (const DestinationLine& line : destinationLines(text)) {
    if (!line.isDefault) continue;
    const DestinationName& name = line.destination;
    return name.instance.empty() ? name.queue : name.queue + "/" + name.instance;
  }
  return {};
}

std::string userDefaultDestination() {
  if (const char* value = std::getenv("LPDEST"); value != nullptr && *value != '\0') return value;
  if (const char* value = std::getenv("PRINTER");
      value != nullptr && *value != '\0' && std::string_view(value) != "lp") {
    return value;
  }
  for (const std::string& file : {userFile(), systemFile()}) {
    if (file.empty()) continue;
    if (std::string name = lpoptionsDefault(fileText(file)); !name.empty()) return name;
  }
  return {};
}

std::vector<JobOption> savedOptions(const CupsLibrary& cups, const DestinationName& destination) {
  int count = 0;
  cups_option_t* options = nullptr;
  for (const std::string& file : {systemFile(), userFile()}) {
    if (file.empty()) continue;
    if (const std::optional<std::string> line = lpoptionsOf(fileText(file), destination)) {
      count = cups.cupsParseOptions(line->c_str(), count, &options);
    }
  }
  std::vector<JobOption> parsed;
  parsed.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) parsed.emplace_back(options[i].name, options[i].value);
  cups.cupsFreeOptions(count, options);
  return parsed;
}

std::optional<PaperSize> savedPaper(const CupsLibrary& cups,
                                    const std::vector<JobOption>& options) {
  // As CUPS converts a job's options: media first, then PageSize.
  for (const char* name : {"media", "PageSize"}) {
    const auto option = std::find_if(options.begin(), options.end(), [&](const JobOption& o) {
      return ::strcasecmp(o.first.c_str(), name) == 0;
    });
    if (option == options.end()) continue;
    std::string_view values = option->second;
    while (!values.empty()) {
      const std::size_t comma = std::min(values.find(','), values.size());
      const std::string value(values.substr(0, comma));
      values.remove_prefix(std::min(comma + 1, values.size()));
      const pwg_media_t* media = cups.pwgMediaForPWG(value.c_str());
      if (media == nullptr) media = cups.pwgMediaForLegacy(value.c_str());
      if (media == nullptr) media = cups.pwgMediaForPPD(value.c_str());
      if (media == nullptr || media->width <= 0 || media->length <= 0) continue;
      constexpr double kPointsPerHundredthMm = 72.0 / 2540;
      return paperOfSize(media->pwg != nullptr ? media->pwg : value,
                         media->width * kPointsPerHundredthMm,
                         media->length * kPointsPerHundredthMm);
    }
  }
  return std::nullopt;
}

}  // namespace pagitor
