#ifndef PAGITOR_HOST_FILES_HOST_NAMES_H_
#define PAGITOR_HOST_FILES_HOST_NAMES_H_

#include <locale.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/eight_three_name.h"

namespace pagitor {

/// A host name read in the PC's character set.
struct PcName {
  std::string bytes;  ///< the PC bytes (code page 437) of its characters, '?' for one without
  bool whole = true;  ///< every character of the host name has a PC byte
};

/// A locale of the character type, freed when it goes; it may hold none.
class TextLocale {
 public:
  explicit TextLocale(locale_t locale = static_cast<locale_t>(nullptr)) : locale_(locale) {}
  ~TextLocale();
  TextLocale(TextLocale&& other) noexcept
      : locale_(std::exchange(other.locale_, static_cast<locale_t>(nullptr))) {}
  TextLocale(const TextLocale&) = delete;
  TextLocale& operator=(const TextLocale&) = delete;
  TextLocale& operator=(TextLocale&&) = delete;

  /// The locale, or null.
  locale_t get() const { return locale_; }

 private:
  locale_t locale_;
};

/// The character type of the locale |localeName| ("" for the one the
/// environment names) as it is: none when it is missing.
TextLocale openUsersLocale(const char* localeName = "");

/// Whether |locale| (not null) encodes text in UTF-8.
bool encodesUtf8(locale_t locale);

/// The character type locale that the host's text is read in: that of the
/// locale |localeName| ("" for the one the environment names), or C.UTF-8
/// where that is missing or knows no more than ASCII (C, POSIX). The caller
/// frees it; null only when not even the C locale can be made.
locale_t openTextLocale(const char* localeName);

/// Reads host names in the encoding of a locale's character type, and
/// gives them in the PC's character set.
class NameDecoder {
 public:
  /// Reads names in the encoding of the locale |localeName| ("" for the one
  /// the environment names, as setlocale takes it). A locale that is
  /// missing, or that knows no more than ASCII (C, POSIX), stands for UTF-8,
  /// in which a Linux host's names are all but always written.
  explicit NameDecoder(const char* localeName = "");
  ~NameDecoder();
  NameDecoder(const NameDecoder&) = delete;
  NameDecoder& operator=(const NameDecoder&) = delete;

  /// |hostName| in the PC's characters: a byte that is no character of the
  /// encoding, and a character the PC set lacks, become a '?' and make the
  /// result not whole. ASCII stays as it is.
  PcName decode(std::string_view hostName) const;

 private:
  locale_t locale_;
};

/// How one host file of a folder answers in the 8.3 view.
struct EightThreeName {
  std::string hostName;  ///< the file's name on the host
  std::string pcName;    ///< its own name in PC characters, or its short name
  NamePart name;         ///< the 8.3 name it answers to, blank-padded
  ExtensionPart extension;
};

/// The 8.3 view of a folder that holds |hostNames|, in byte order of the
/// host names. A name that reads whole in PC characters and splits as an
/// entered name does answers to that split (superstartrek.bas to
/// SUPERSTA.RTR, as typed). Every name that is not an 8.3 name byte for
/// byte (NAME or NAME.EXT, 1-8 and 1-3 bytes, no control byte) also gets a
/// short name, as long-name file systems make them: the first six letters
/// and digits of its name, in upper case, a tilde and a number, then a full
/// stop and the first three letters and digits of its extension when it
/// has any (23matches.bas is 23MATC~1.BAS). Leading full stops are passed
/// over; the extension is what follows the last full stop; letters and
/// digits are A-Z, a-z, 0-9 and the PC's accented letters, and other
/// characters are left out. The number is the smallest, from 1, that no
/// name already in the view answers to, given to the names of one stem in
/// byte order; from ~10 on the stem gives up a letter for each digit, so
/// the name stays 8 bytes. A file's own name comes before its short name.
std::vector<EightThreeName> eightThreeView(std::vector<std::string> hostNames,
                                           const NameDecoder& decoder);

}  // namespace pagitor

#endif  // PAGITOR_HOST_FILES_HOST_NAMES_H_
