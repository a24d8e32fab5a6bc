#ifndef PAGITOR_HOST_HOST_H_
#define PAGITOR_HOST_HOST_H_

#include <array>
#include <cstddef>

#include "errors/string_store.h"

namespace pagitor {

class Clock;
class Display;
class FileSystem;
class KeyInput;
class PrinterTransport;

/// The printer ports a machine may have: LPT1, LPT2 and LPT3.
inline constexpr int kPrinterPorts = 3;

/// What the machine runs on: the host's display, keyboard, printer ports,
/// file system and clock, and the memory left for the string store.
struct Host {
  Display& display;
  KeyInput& keys;
  std::array<PrinterTransport*, kPrinterPorts> printers;  ///< null: no such port
  FileSystem& files;
  Clock& clock;
  std::size_t storeBytes = StringStore::kCapacity;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_HOST_H_
