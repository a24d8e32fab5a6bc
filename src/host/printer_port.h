#ifndef PAGITOR_HOST_PRINTER_PORT_H_
#define PAGITOR_HOST_PRINTER_PORT_H_

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace pagitor {

/// Bits of the PC parallel-printer status byte.
namespace printer_status {
inline constexpr std::uint8_t kTimeout = 0x01;
inline constexpr std::uint8_t kIoError = 0x08;
inline constexpr std::uint8_t kSelected = 0x10;
inline constexpr std::uint8_t kOutOfPaper = 0x20;
inline constexpr std::uint8_t kAcknowledge = 0x40;
inline constexpr std::uint8_t kNotBusy = 0x80;
/// The status of a printer that took its bytes.
inline constexpr std::uint8_t kReady = kSelected | kNotBusy;
}  // namespace printer_status

/// One parallel printer port of the host, abstracted so it can be mocked out for tests.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  /// Whether the port exists; asked once, at start-up.
  virtual bool present() = 0;
  /// Sends the initialise request (the reset of the interface); its status is ignored.
  virtual void initialise() = 0;
  /// Hands |bytes| to the printer in order and returns the status after them.
  /// Where a byte is refused, the bytes before it stay sent, the rest are
  /// dropped, and the status returned is the one of the refused byte.
  /// The port may hold bytes back in a buffer of its own until handOver().
  virtual std::uint8_t send(std::string_view bytes) = 0;
  /// Delivers every byte held back and returns the status of that delivery.
  virtual std::uint8_t handOver() = 0;

  /// Hands |bytes| to the printer as send() does. Bytes that fit in the room
  /// the port offers, with some of it to spare, are copied there without a
  /// call; the bytes that would fill it go to send(), which writes it out.
  std::uint8_t put(std::string_view bytes) {
    if (bytes.size() >= room_.size()) return send(bytes);
    std::memcpy(room_.data(), bytes.data(), bytes.size());
    room_ = room_.subspan(bytes.size());
    return printer_status::kReady;
  }

 protected:
  /// Offers |room|, the free part of the buffer the port holds bytes back
  /// in, to put(), which copies to its start and shrinks it. Nothing is
  /// offered at first: every byte goes to send().
  void offer(std::span<char> room) { room_ = room; }
  /// What put() has left of the room offered.
  std::span<char> room() const { return room_; }

 private:
  std::span<char> room_;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTER_PORT_H_
