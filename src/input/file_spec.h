#ifndef PAGITOR_INPUT_FILE_SPEC_H_
#define PAGITOR_INPUT_FILE_SPEC_H_

#include <string>
#include <string_view>

#include "base/eight_three_name.h"

namespace pagitor {

/// What a file name designates.
enum class FileKind {
  kDisk,
  kKeyboard,  ///< KYBD:
  kScreen,    ///< SCRN:
  kPrinter,   ///< LPT1: to LPT3:
  kCassette,  ///< CAS1:
  kCom,       ///< COM1:, COM2:
};

/// A parsed file name.
struct FileSpec {
  FileKind kind = FileKind::kDisk;
  int drive = 0;  ///< 0 = current, 1 = A, 2 = B, ... 25 = Y
  int unit = 0;   ///< the device's number: 1-3 for LPTn, 1 for CAS1, 1-2 for COMn
  NamePart name = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  ///< letters as entered
  ExtensionPart extension = {' ', ' ', ' '};                 ///< letters as entered
};

/// Parses a file name as typed: [drive: | device:] name [. extension].
/// Raises kBadFileNumber for a bad name, kBadFileName for a COM file part
/// longer than 64 bytes.
FileSpec parseFileSpec(std::string_view text);

/// The part of |text| after its first colon, or all of it without a colon.
std::string_view filePart(std::string_view text);

/// The operating system's name of a disk file: the name without trailing
/// blanks, then a full stop and the extension when it is not all blanks.
std::string osFileName(const FileSpec& parsed);

}  // namespace pagitor

#endif  // PAGITOR_INPUT_FILE_SPEC_H_
