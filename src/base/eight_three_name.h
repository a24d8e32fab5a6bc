#ifndef PAGITOR_BASE_EIGHT_THREE_NAME_H_
#define PAGITOR_BASE_EIGHT_THREE_NAME_H_

#include <array>
#include <string>
#include <string_view>

namespace pagitor {

/// The 8-byte name part of a file name, blank-padded.
using NamePart = std::array<char, 8>;
/// The 3-byte extension of a file name, blank-padded.
using ExtensionPart = std::array<char, 3>;

/// Splits a file part into a blank-padded name and extension, as a name is
/// entered; false (with |name| and |extension| undefined) for a bad name.
bool splitFileName(std::string_view part, NamePart& name, ExtensionPart& extension);

/// The name as the operating system writes it: the name without trailing
/// blanks, then a full stop and the extension when it is not all blanks.
std::string joinFileName(const NamePart& name, const ExtensionPart& extension);

}  // namespace pagitor

#endif  // PAGITOR_BASE_EIGHT_THREE_NAME_H_
