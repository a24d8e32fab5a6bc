#ifndef PAGITOR_HOST_FILES_FILE_SINK_H_
#define PAGITOR_HOST_FILES_FILE_SINK_H_

#include <functional>
#include <string_view>

namespace pagitor {

/// Where bytes go, such as those of a TerminalDisplay.
using ByteSink = std::function<void(std::string_view)>;

/// A sink that writes every byte to |fd|, retrying short and interrupted
/// writes and waiting while a non-blocking descriptor is full; once the
/// descriptor fails (the terminal has gone) it drops them.
ByteSink fileSink(int fd);

}  // namespace pagitor

#endif  // PAGITOR_HOST_FILES_FILE_SINK_H_
