#ifndef PAGITOR_PLATFORM_HOST_H_
#define PAGITOR_PLATFORM_HOST_H_

#include <array>
#include <cstddef>
#include <optional>

namespace pagitor {

class Clock;
class Display;
class FileSystem;
class KeyInput;
class PrinterTransport;

/// The printer ports a machine may have: LPT1, LPT2 and LPT3.
inline constexpr int kPrinterPorts = 3;

/// What the machine runs on: the host's display, keyboard, printer ports,
/// file system and clock, the memory left for the string store, and
/// whether the listing ends with a cross-reference.
struct Host {
  Display& display;
  KeyInput& keys;
  std::array<PrinterTransport*, kPrinterPorts> printers;  ///< null: no such port
  FileSystem& files;
  Clock& clock;
  std::optional<std::size_t> storeBytes =
      std::nullopt;             ///< none: the string store's whole capacity
  bool crossReference = false;  ///< a cross-reference of lines and variables after the listing
};

}  // namespace pagitor

#endif  // PAGITOR_PLATFORM_HOST_H_
