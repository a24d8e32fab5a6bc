#ifndef PAGITOR_PLATFORM_FILE_IDENTITY_H_
#define PAGITOR_PLATFORM_FILE_IDENTITY_H_

#include <sys/stat.h>
#include <sys/types.h>

namespace pagitor {

/// Which file of the host a name or a descriptor leads to: two are the same
/// file exactly when their device and inode numbers are equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of the file that |info| describes.
inline FileIdentity identityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

}  // namespace pagitor

#endif  // PAGITOR_PLATFORM_FILE_IDENTITY_H_
