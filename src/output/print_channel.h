#ifndef PAGITOR_OUTPUT_PRINT_CHANNEL_H_
#define PAGITOR_OUTPUT_PRINT_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pagitor {

class PrinterDevice;
class TextScreen;

/// What follows an item of a print statement.
enum class ItemEnding {
  kContinue,  ///< the line stays open
  kEndLine,   ///< the channel's line end follows
};

/// The text of a whole number as a number item prints it: a sign position
/// (blank or "-") and the digits, without the trailing blank.
std::string formatNumber(long value);

/// The print items, which lay text out on an output channel with a width
/// and a column: tabulation, the fit test and the wrap. |Channel| derives
/// from PrintItems<Channel> and provides column() (1-based, where the next
/// printable byte lands), width() (255: unlimited), checkReady() (called
/// first by every item), putBytes() (hands bytes over as putByte() would one
/// by one) and newLine() (the column is 1 afterwards). The items call them
/// directly, not through virtual functions: the listing's few items a
/// statement stay cheap.
template <class Channel>
class PrintItems {
 public:
  /// Tabulation to column |n| (a line end first when it lies left of the column).
  void tabTo(int n);
  /// A text item: the fit test, its bytes, then the ending.
  void printText(std::string_view text, ItemEnding ending);
  /// A number item: the fit test, the number, a blank, then the ending.
  void printNumber(long value, ItemEnding ending);

 private:
  static constexpr int kUnlimited = 255;
  // Enough blanks for any tabulation: the target never exceeds a width of 255.
  static constexpr std::string_view kBlanks =
      "                                                                                "
      "                                                                                "
      "                                                                                "
      "               ";
  static_assert(kBlanks.size() == 255);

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
  /// A CR through the screen's text output.
  void newLine();

 private:
  friend class PrintItems<ScreenChannel>;

  /// Nothing to check: the screen is always there.
  void checkReady() {}
  /// The bytes through the screen's text output, one by one.
  void putBytes(std::string_view bytes);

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
  /// Ends the printer's job: everything sent is printed; raises its failure.
  void endJob();

 private:
  friend class PrintItems<PrinterChannel>;

  /// Raises 68 when the first printer is not present.
  void checkReady();
  /// Sends runs of printable bytes in one piece each, split at control bytes and the wrap.
  void putBytes(std::string_view bytes);
  /// Moves the column past |count| printable bytes the device took, wrapping after column 80.
  void advance(int count);

  PrinterDevice& device_;
  int column_ = 1;
};

template <class Channel>
void PrintItems<Channel>::tabTo(int n) {
  Channel& c = channel();
  c.checkReady();
  const int target = n <= 1 ? 1 : (n - 1) % c.width() + 1;
  if (target < c.column()) c.newLine();
  const int blanks = target - c.column();
  if (blanks > 0) c.putBytes(kBlanks.substr(0, static_cast<std::size_t>(blanks)));
}

template <class Channel>
void PrintItems<Channel>::printText(std::string_view text, ItemEnding ending) {
  Channel& c = channel();
  c.checkReady();
  fitTest(text.size());
  c.putBytes(text);
  if (ending == ItemEnding::kEndLine) c.newLine();
}

template <class Channel>
void PrintItems<Channel>::printNumber(long value, ItemEnding ending) {
  Channel& c = channel();
  c.checkReady();
  const std::string text = formatNumber(value) + ' ';
  fitTest(text.size());
  c.putBytes(text);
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
