#ifndef PAGITOR_OUTPUT_PRINT_CHANNEL_H_
#define PAGITOR_OUTPUT_PRINT_CHANNEL_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_scan.h"
#include "base/control_bytes.h"
#include "errors/error_code.h"
#include "output/printer_device.h"

namespace pagitor {

class TextScreen;

/// What follows an item of a print statement.
enum class ItemEnding {
  kContinue,  ///< the line stays open
  kEndLine,   ///< the channel's line end follows
};

/// The text of a whole number as a number item prints it: a sign position
/// (blank or "-") and the digits, without the trailing blank.
std::string formatNumber(long value);
/// formatNumber() written to |text|, which has room for 23 bytes; its length.
std::size_t formatNumber(long value, char* text);

/// The print items, which lay text out on an output channel with a width
/// and a column: tabulation, the fit test and the wrap. |Channel| derives
/// from PrintItems<Channel> and provides column() (1-based, where the next
/// printable byte lands), width() (255: unlimited), checkReady() (called
/// first by every item), putBytes() (hands bytes over as putByte() would one
/// by one), putBlanks() (the blanks of a tabulation, which end before the
/// target column) and newLine() (the column is 1 afterwards). The items call them
/// directly, not through virtual functions: the listing's few items a
/// statement stay cheap, and a whole text reaches putBytes() at once.
template <class Channel>
class PrintItems {
 public:
  /// Tabulation to column |n| (a line end first when it lies left of the column).
  void tabTo(int n);
  /// A text item: the fit test, its bytes, then the ending.
  void printText(std::string_view text, ItemEnding ending);
  /// A number item: the fit test, the number, a blank, then the ending.
  void printNumber(long value, ItemEnding ending);

 protected:
  // Enough blanks for any tabulation: the target never exceeds a width of 255.
  static constexpr std::string_view kBlanks =
      "                                                                                "
      "                                                                                "
      "                                                                                "
      "               ";
  static_assert(kBlanks.size() == 255);
  /// The column that tabTo(|n|) moves to.
  int tabColumn(int n) { return n <= 1 ? 1 : (n - 1) % channel().width() + 1; }

 private:
  static constexpr int kUnlimited = 255;
  static constexpr int kMaxNumberLength = 24;  // sign, digits and the blank of any long

  /// The channel the items print on.
  Channel& channel() { return static_cast<Channel&>(*this); }
  /// A line end first when an item of |length| bytes would not end on this line.
  void fitTest(std::size_t length);
};

/// The channel of the dialogue on the text screen; its column is the cursor's.
class ScreenChannel final : public PrintItems<ScreenChannel> {
 public:
  /// Prints on |screen|.
  explicit ScreenChannel(TextScreen& screen) : screen_(screen) {}
  /// The screen's cursor column.
  int column() const;
  /// The screen's width.
  int width() const;
  /// The byte through the screen's text output.
  void putByte(std::uint8_t byte);
  /// The bytes through the screen's text output, one by one, without the fit test.
  void putBytes(std::string_view bytes);
  /// A CR through the screen's text output.
  void newLine();

 private:
  friend class PrintItems<ScreenChannel>;

  /// Nothing to check: the screen is always there.
  void checkReady() {}
  /// The blanks of a tabulation, through the screen's text output.
  void putBlanks(std::string_view blanks) { putBytes(blanks); }

  TextScreen& screen_;
};

/// The channel of the listing on the first line printer: width 80.
class PrinterChannel final : public PrintItems<PrinterChannel> {
 public:
  static constexpr int kWidth = 80;

  /// Prints on the first printer of |device|.
  explicit PrinterChannel(PrinterDevice& device) : device_(device) {}
  /// The print head's column as the channel counts it.
  int column() const { return column_; }
  /// Always 80.
  int width() const { return kWidth; }
  /// Sends the byte, wrapping after column 80.
  void putByte(std::uint8_t byte);
  /// Sends CR (and the device's LF).
  void newLine();
  /// The items tabTo(|n|), an empty text and |text|, the line kept open,
  /// as the listing prints a statement.
  void printTabbed(int n, std::string_view text);

  /// Where the texts of printTabbed() calls go when each holds no control
  /// byte and ends before the wrap: straight into the device's buffer, the
  /// line end and blanks before each placed too, as the items would send
  /// them. Nothing is sent before printPlaced(); a text placed and not kept
  /// is not sent at all.
  class Placement {
   public:
    /// Where a text goes and how much of it may be written there.
    struct TextRoom {
      char* text;  ///< where the text's bytes are written
      /// How many bytes may be written there: 0, keep nothing; otherwise at
      /// least fits + 2, the longest text and a line end after it.
      std::size_t space;
      std::size_t fits;  ///< the longest text that ends before the wrap
    };
    /// Places the line end and blanks of a tabulation to column |target|
    /// (1-80) after the texts kept, for a text written to the room afterwards.
    TextRoom tab(int target);
    /// Keeps the text of |length| bytes written to the room of the last
    /// tab(), at most its |fits|, with its line end and blanks.
    void keep(std::size_t length);

   private:
    friend class PrinterChannel;
    Placement(char* begin, char* end, int column)
        : begin_(begin), kept_(begin), end_(end), column_(column) {}

    char* begin_;           // the first byte placed
    char* kept_;            // the end of the texts kept
    char* end_;             // the end of the room
    int column_;            // the column after the texts kept
    char* text_ = nullptr;  // the text of the last tab()
    int target_ = 1;        // its column
  };
  /// A placement in the device's buffer at the print head's column; one
  /// with no room when the buffer has little or the printer is absent.
  Placement startPlacing();
  /// Sends the texts that |placement| kept, with their line ends and blanks.
  void printPlaced(const Placement& placement);

  /// Writes what the printer has gathered; raises its failure.
  void flush() { device_.flush(); }
  /// Ends the printer's job: everything sent is printed; raises its failure.
  void endJob();

 private:
  friend class PrintItems<PrinterChannel>;

  /// Raises kDeviceUnavailable when the first printer is not present.
  void checkReady();
  /// Sends |bytes| as putByte() would one by one, in pieces that end at
  /// the wrap.
  void putBytes(std::string_view bytes);
  /// putBytes() of bytes that hold a control byte or reach column 80.
  void putBytesAndWrap(std::string_view bytes);
  /// Sends the blanks of a tabulation: they end before the target column.
  void putBlanks(std::string_view blanks);
  // What one placed text may take: a line end, the blanks of any
  // tabulation and a whole line.
  static constexpr std::size_t kLineEnd = PrinterDevice::kLineEnd.size();
  static constexpr std::size_t kPlacedLine = kLineEnd + 2 * kWidth;
  static constexpr std::size_t kBlankBlock = 16;
  // A room for a text at column 80, the farthest, still has space for a
  // whole line and a line end; the blank block fits in any room.
  static_assert(kPlacedLine - kLineEnd - (kWidth - 1) >= kWidth + 1);
  static_assert(kLineEnd + kBlankBlock <= kPlacedLine);
  // The bytes below the blank: they take no column.
  static constexpr StopBytes kControlBytes{.below = ' '};

  PrinterDevice& device_;
  int column_ = 1;
};

// The listing prints a few items a statement: in the common case, printable
// bytes that end before column 80, each item costs a scan, a copy and a few tests.

inline void PrinterChannel::newLine() {
  device_.sendCarriageReturn();
  column_ = 1;
}

inline void PrinterChannel::checkReady() {
  if (!device_.isPresent(1)) raiseError(codes::kDeviceUnavailable);
}

inline void PrinterChannel::putBlanks(std::string_view blanks) {
  device_.sendWithoutCr(blanks);
  column_ += static_cast<int>(blanks.size());
}

inline PrinterChannel::Placement PrinterChannel::startPlacing() {
  const std::span<char> room = device_.reserve();
  // Room for a line end, the blanks of any tabulation and a whole line
  // after the texts: too little, and the placement has none.
  char* end = room.size() < kPlacedLine ? room.data() : room.data() + room.size();
  return Placement(room.data(), end, column_);
}

inline PrinterChannel::Placement::TextRoom PrinterChannel::Placement::tab(int target) {
  const auto fits = static_cast<std::size_t>(kWidth - target);
  if (end_ - kept_ < static_cast<std::ptrdiff_t>(kPlacedLine)) return {kept_, 0, fits};
  char* to = kept_;
  int column = column_;
  if (target < column) {
    to = PrinterDevice::writeLineEnd(to);
    column = 1;
  }
  const auto blanks = static_cast<std::size_t>(target - column);
  // The blanks of a statement's column in one block; more one by one.
  if (blanks <= kBlankBlock) {
    std::memcpy(to, kBlanks.data(), kBlankBlock);
  } else {
    std::memcpy(to, kBlanks.data(), blanks);
  }
  text_ = to + blanks;
  target_ = target;
  return {text_, static_cast<std::size_t>(end_ - text_), fits};
}

inline void PrinterChannel::Placement::keep(std::size_t length) {
  kept_ = text_ + length;
  column_ = target_ + static_cast<int>(length);
}

inline void PrinterChannel::printPlaced(const Placement& placement) {
  device_.commit(static_cast<std::size_t>(placement.kept_ - placement.begin_));
  column_ = placement.column_;
}

inline void PrinterChannel::printTabbed(int n, std::string_view text) {
  // One statement at a time goes by the items: the listing places the
  // statements of a run in the device's buffer itself (startPlacing()).
  tabTo(n);
  printText({}, ItemEnding::kContinue);
  printText(text, ItemEnding::kContinue);
}

inline void PrinterChannel::putBytes(std::string_view bytes) {
  const auto before80 = static_cast<std::size_t>(kWidth - column_);
  const std::size_t control = findStop<kControlBytes>(bytes);
  if (bytes.size() <= before80 && control == bytes.size()) {
    device_.sendWithoutCr(bytes);
    column_ += static_cast<int>(bytes.size());
  } else if (bytes.size() == 1 && control == 0 &&
             static_cast<std::uint8_t>(bytes[0]) != control_byte::kCarriageReturn) {
    device_.sendWithoutCr(bytes);  // a control byte alone, as the form feed: no column
  } else {
    putBytesAndWrap(bytes);
  }
}

template <class Channel>
void PrintItems<Channel>::tabTo(int n) {
  Channel& c = channel();
  c.checkReady();
  const int target = tabColumn(n);
  if (target < c.column()) c.newLine();
  const int blanks = target - c.column();
  if (blanks > 0) c.putBlanks(kBlanks.substr(0, static_cast<std::size_t>(blanks)));
}

template <class Channel>
void PrintItems<Channel>::printText(std::string_view text, ItemEnding ending) {
  Channel& c = channel();
  c.checkReady();
  fitTest(text.size());
  if (!text.empty()) c.putBytes(text);
  if (ending == ItemEnding::kEndLine) c.newLine();
}

template <class Channel>
void PrintItems<Channel>::printNumber(long value, ItemEnding ending) {
  Channel& c = channel();
  c.checkReady();
  char text[kMaxNumberLength];
  const std::size_t length = formatNumber(value, text);
  text[length] = ' ';
  fitTest(length + 1);
  c.putBytes(std::string_view(text, length + 1));
  if (ending == ItemEnding::kEndLine) c.newLine();
}

template <class Channel>
void PrintItems<Channel>::fitTest(std::size_t length) {
  Channel& c = channel();
  if (c.width() == kUnlimited || c.column() == 1) return;
  const std::size_t used = static_cast<std::size_t>(c.column() - 1);
  if (used + length > static_cast<std::size_t>(c.width())) c.newLine();
}

}  // namespace pagitor

#endif  // PAGITOR_OUTPUT_PRINT_CHANNEL_H_
