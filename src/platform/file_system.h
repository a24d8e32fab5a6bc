#ifndef PAGITOR_PLATFORM_FILE_SYSTEM_H_
#define PAGITOR_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/file_identity.h"

namespace pagitor {

/// The kind of disk failure the host reports inside a file operation.
enum class DiskFailure {
  kNotReady,      ///< no medium, door open
  kWriteProtect,  ///< the medium is write-protected
  kMedia,         ///< any other failure of the drive or medium
};

/// Thrown by the host's file operations when the disk fails; the file
/// layer's disk-failure hook turns it into the program's own code.
struct DiskError {
  DiskFailure failure;
};

/// A file the host has opened for reading.
class HostFile {
 public:
  virtual ~HostFile() = default;
  /// Reads record |index| (bytes 128*index to 128*index+127) into |buffer|
  /// and returns how many bytes it holds: 128, fewer for the last record,
  /// 0 past the end. Throws DiskError.
  virtual std::size_t readRecord(std::uint32_t index, std::uint8_t* buffer) = 0;
  /// Reads what has come of record |index|: as readRecord does, but a file
  /// whose read would wait for the rest of the record (a device) delivers
  /// the bytes it has, waiting only for one more than the last read of
  /// that record gave. The same record read again gives them and more;
  /// no more than before is the file's end.
  virtual std::size_t readRecordSoFar(std::uint32_t index, std::uint8_t* buffer) {
    return readRecord(index, buffer);
  }
  /// Reads record |index| as readRecord does, for a reader that takes no
  /// byte after the first byte |last| of the data: a file whose read would
  /// wait for the rest of the record (a device) may deliver it short, up to
  /// that byte. The same record read again is then read on to its end.
  virtual std::size_t readRecordUntil(std::uint32_t index, std::uint8_t* buffer,
                                      std::uint8_t /*last*/) {
    return readRecord(index, buffer);
  }
  /// The whole records from record |index| on that the file already holds
  /// in memory, as readRecord would deliver them one by one: a multiple of
  /// 128 bytes, empty when it holds none (a record it cannot hold whole,
  /// the last short one or one whose read failed, is left to readRecord).
  /// Valid until the next call on the file; never fails.
  virtual std::span<const std::uint8_t> heldRecords(std::uint32_t /*index*/) { return {}; }
  /// Whether record |index| can be had without waiting: held in memory, or
  /// read now from what the host has at hand (its cache of the disk). False
  /// where a read may wait (a device, a disk slow to answer): the caller then
  /// settles what it owes first. Never fails; a failure is the read's to report.
  virtual bool readyAt(std::uint32_t /*index*/) { return false; }
  /// Which file of the host this is, where the host can tell.
  virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
};

/// The host's file system, abstracted so it can be mocked out for tests.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Opens the file |name| (an 8.3 name without directory) on |drive|
  /// (0 = current, 1 = A, ...) for reading; |entered| is the file part as
  /// the user typed it, for a host whose names are longer than 8.3 to pick
  /// among several files of that name. Returns null when the file is not
  /// opened, for whatever reason. May throw DiskError.
  virtual std::unique_ptr<HostFile> open(int drive, std::string_view name,
                                         std::string_view entered) = 0;
  /// Opens the file the host names |path| (a path of the host's own, as a
  /// command line gives it) for reading; null when it is not opened, and
  /// always on a host without paths of its own. May throw DiskError.
  virtual std::unique_ptr<HostFile> openPath(std::string_view /*path*/) { return nullptr; }
};

}  // namespace pagitor

#endif  // PAGITOR_PLATFORM_FILE_SYSTEM_H_
