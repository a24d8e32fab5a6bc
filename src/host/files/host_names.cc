#include "host/files/host_names.h"

#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/cp437.h"

#ifndef __STDC_ISO_10646__
#error "wide characters must be Unicode code points"
#endif

namespace pagitor {
namespace {

constexpr locale_t kNoLocale = static_cast<locale_t>(nullptr);
constexpr std::size_t kStemLength = 6;
constexpr char kStandIn = '?';  // for a character the PC set lacks

bool knowsOnlyAscii(locale_t locale) {
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  return codeset == nullptr || ::strcasecmp(codeset, "ANSI_X3.4-1968") == 0 ||
         ::strcasecmp(codeset, "ASCII") == 0 || ::strcasecmp(codeset, "US-ASCII") == 0;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The 11 bytes of an 8.3 name in upper case, for telling names apart.
std::string key(const NamePart& name, const ExtensionPart& extension) {
  std::string k(name.begin(), name.end());
  k.append(extension.begin(), extension.end());
  for (char& c : k) c = static_cast<char>(cp437Upper(static_cast<std::uint8_t>(c)));
  return k;
}

// Whether |pc| is the 8.3 name it splits into, byte for byte: nothing cut
// off, no trailing blank or full stop.
bool isEightThreeName(std::string_view pc, const EightThreeName& split) {
  return joinFileName(split.name, split.extension) == pc;
}

// The letters and digits of |text| in upper case, at most |most| of them.
std::string lettersAndDigits(std::string_view text, std::size_t most) {
  std::string kept;
  for (const char c : text) {
    if (kept.size() == most) break;
    const auto byte = static_cast<std::uint8_t>(c);
    if (cp437IsLetterOrDigit(byte)) kept += static_cast<char>(cp437Upper(byte));
  }
  return kept;
}

// The stem and the extension of the short name of |pc|.
std::pair<std::string, std::string> stemAndExtension(std::string_view pc) {
  const std::size_t start = pc.find_first_not_of('.');
  pc.remove_prefix(start == std::string_view::npos ? pc.size() : start);
  const std::size_t stop = pc.rfind('.');
  if (stop == std::string_view::npos) return {lettersAndDigits(pc, kStemLength), ""};
  return {lettersAndDigits(pc.substr(0, stop), kStemLength),
          lettersAndDigits(pc.substr(stop + 1), 3)};
}

// The short name |stem|~|number|.|extension|; nothing when the number is too long.
std::optional<EightThreeName> shortName(const std::string& stem, const std::string& extension,
                                        int number) {
  const std::string tail = "~" + std::to_string(number);
  if (tail.size() > NamePart{}.size()) return std::nullopt;
  EightThreeName view;
  view.pcName = stem.substr(0, std::min(stem.size(), NamePart{}.size() - tail.size())) + tail;
  view.name.fill(' ');
  view.extension.fill(' ');
  std::copy(view.pcName.begin(), view.pcName.end(), view.name.begin());
  std::copy(extension.begin(), extension.end(), view.extension.begin());
  if (!extension.empty()) view.pcName += "." + extension;
  return view;
}

}  // namespace

TextLocale::~TextLocale() {
  if (locale_ != kNoLocale) ::freelocale(locale_);
}

TextLocale openUsersLocale(const char* localeName) {
  return TextLocale(::newlocale(LC_CTYPE_MASK, localeName, kNoLocale));
}

bool encodesUtf8(locale_t locale) {
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  return codeset != nullptr &&
         (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
}

locale_t openTextLocale(const char* name) {
  if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, name, kNoLocale); locale != kNoLocale) {
    if (!knowsOnlyAscii(locale)) return locale;
    ::freelocale(locale);
  }
  if (const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", kNoLocale); utf8 != kNoLocale) {
    return utf8;
  }
  return ::newlocale(LC_CTYPE_MASK, "C", kNoLocale);
}

NameDecoder::NameDecoder(const char* localeName) : locale_(openTextLocale(localeName)) {}

NameDecoder::~NameDecoder() {
  if (locale_ != kNoLocale) ::freelocale(locale_);
}

PcName NameDecoder::decode(std::string_view hostName) const {
  PcName pc;
  if (isAscii(hostName)) {
    pc.bytes = hostName;
    return pc;
  }
  const locale_t previous = ::uselocale(locale_);
  std::mbstate_t state{};
  for (std::size_t at = 0; at < hostName.size();) {
    wchar_t character = 0;
    const std::size_t n =
        std::mbrtowc(&character, hostName.data() + at, hostName.size() - at, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      pc.whole = false;  // no character: the byte stands for one
      pc.bytes += kStandIn;
      state = {};
      ++at;
      continue;
    }
    at += std::max<std::size_t>(n, 1);
    if (const auto byte = unicodeToCp437(static_cast<char32_t>(character))) {
      pc.bytes += static_cast<char>(*byte);
    } else {
      pc.whole = false;
      pc.bytes += kStandIn;
    }
  }
  ::uselocale(previous);
  return pc;
}

std::vector<EightThreeName> eightThreeView(std::vector<std::string> hostNames,
                                           const NameDecoder& decoder) {
  std::sort(hostNames.begin(), hostNames.end());
  std::vector<EightThreeName> view;
  view.reserve(hostNames.size());
  std::unordered_set<std::string> taken;
  std::vector<std::pair<std::string, std::string>> wanting;  // host name and PC form
  for (std::string& hostName : hostNames) {
    PcName pc = decoder.decode(hostName);
    EightThreeName own;
    const bool splits = pc.whole && splitFileName(pc.bytes, own.name, own.extension);
    if (splits) {
      taken.insert(key(own.name, own.extension));
      own.hostName = hostName;
      own.pcName = pc.bytes;
      view.push_back(std::move(own));
    }
    if (!splits || !isEightThreeName(pc.bytes, view.back())) {
      wanting.emplace_back(std::move(hostName), std::move(pc.bytes));
    }
  }
  // The next number to try for each stem and extension.
  std::unordered_map<std::string, int> nextNumber;
  for (auto& [hostName, pc] : wanting) {
    const auto [stem, extension] = stemAndExtension(pc);
    std::string stemKey = stem;
    stemKey.append(".").append(extension);
    int& number = nextNumber.try_emplace(std::move(stemKey), 1).first->second;
    for (; std::optional<EightThreeName> candidate = shortName(stem, extension, number); ++number) {
      if (taken.insert(key(candidate->name, candidate->extension)).second) {
        candidate->hostName = std::move(hostName);
        view.push_back(std::move(*candidate));
        ++number;
        break;
      }
    }
  }
  // Each file's own name before its short name.
  std::stable_sort(view.begin(), view.end(), [](const EightThreeName& a, const EightThreeName& b) {
    return a.hostName < b.hostName;
  });
  return view;
}

}  // namespace pagitor
