#ifndef PAGITOR_INPUT_FILE_LAYER_H_
#define PAGITOR_INPUT_FILE_LAYER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "input/file_spec.h"

namespace pagitor {

class Keyboard;
class PrinterDevice;
class StringStore;

/// The table of open files: opening a name for reading, handing out its
/// bytes from 128-byte records, the end-of-file test and closing.
class FileLayer {
 public:
  static constexpr int kMaxFileNumber = 127;
  static constexpr std::size_t kRecordSize = 128;
  static constexpr std::uint8_t kEndOfFile = 26;

  /// Opens disk files on |files|, reads KYBD: from |keyboard|, asks
  /// |printers| whether LPTn is present, and takes file blocks from |store|.
  FileLayer(FileSystem& files, Keyboard& keyboard, const PrinterDevice& printers,
            StringStore& store);
  ~FileLayer();

  /// Opens |name| for reading under |fileNumber|. Raises 52, 53, 54, 55, 68,
  /// 7, and 71/72 for a disk failure on the first record.
  void openInput(int fileNumber, std::string_view name);
  /// The next |count| bytes of the file (26 once the data has ended). Raises 52.
  std::string readChars(int count, int fileNumber);
  /// The next byte of the file; readChars(1, fileNumber) without the text.
  std::uint8_t readByte(int fileNumber);
  /// True when no data byte is left; takes nothing. Raises 52, and 5 for KYBD:.
  bool atEnd(int fileNumber);
  /// Closes every open file, the last opened first.
  void closeAll() noexcept;
  /// Whether |fileNumber| is open.
  bool isOpen(int fileNumber) const;

 private:
  struct OpenFile;
  OpenFile& file(int fileNumber);
  void fillRecord(OpenFile& f);

  FileSystem& files_;
  Keyboard& keyboard_;
  const PrinterDevice& printers_;
  StringStore& store_;
  std::vector<std::unique_ptr<OpenFile>> open_;  // in the order opened
};

}  // namespace pagitor

#endif  // PAGITOR_INPUT_FILE_LAYER_H_
