#ifndef PAGITOR_OUTPUT_PRINT_CHANNEL_H_
#define PAGITOR_OUTPUT_PRINT_CHANNEL_H_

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

/// An output channel with a width and a column, and the print items that
/// lay text out on it: tabulation, the fit test and the wrap.
class PrintChannel {
 public:
  virtual ~PrintChannel() = default;

  /// The 1-based column at which the next printable byte lands.
  virtual int column() const = 0;
  /// Print positions on a line; 255 means unlimited.
  virtual int width() const = 0;
  /// Hands one byte to the device and moves the column.
  virtual void putByte(std::uint8_t byte) = 0;
  /// Ends the current line; the column is 1 afterwards.
  virtual void newLine() = 0;

  /// Tabulation to column |n| (a line end first when it lies left of the column).
  void tabTo(int n);
  /// A text item: the fit test, its bytes, then the ending.
  void printText(std::string_view text, ItemEnding ending);
  /// A number item: the fit test, the number, a blank, then the ending.
  void printNumber(long value, ItemEnding ending);

 protected:
  /// Called first by every item; the printer raises 68 here when absent.
  virtual void checkReady() {}
  /// Hands |bytes| over as putByte() would one by one.
  virtual void putBytes(std::string_view bytes);

 private:
  /// A line end first when an item of |length| bytes would not end on this line.
  void fitTest(std::size_t length);
};

/// The channel of the dialogue on the text screen; its column is the cursor's.
class ScreenChannel final : public PrintChannel {
 public:
  /// Prints on |screen|.
  explicit ScreenChannel(TextScreen& screen) : screen_(screen) {}
  /// The screen's cursor column.
  int column() const override;
  /// The screen's width.
  int width() const override;
  /// The byte through the screen's text output.
  void putByte(std::uint8_t byte) override;
  /// A CR through the screen's text output.
  void newLine() override;

 private:
  TextScreen& screen_;
};

/// The channel of the listing on the first line printer: width 80.
class PrinterChannel final : public PrintChannel {
 public:
  static constexpr int kWidth = 80;

  /// Prints on the first printer of |device|.
  explicit PrinterChannel(PrinterDevice& device) : device_(device) {}
  /// The print head's column as the channel counts it.
  int column() const override { return column_; }
  /// Always 80.
  int width() const override { return kWidth; }
  /// Sends the byte, wrapping after column 80.
  void putByte(std::uint8_t byte) override;
  /// Sends CR (and the device's LF).
  void newLine() override;
  /// Delivers every byte the printer's transport still holds; raises its failure.
  void handOver();

 protected:
  /// Raises 68 when the first printer is not present.
  void checkReady() override;
  /// Sends runs of printable bytes in one piece each, split at control bytes and the wrap.
  void putBytes(std::string_view bytes) override;

 private:
  /// Moves the column past |count| printable bytes the device took, wrapping after column 80.
  void advance(int count);

  PrinterDevice& device_;
  int column_ = 1;
};

}  // namespace pagitor

#endif  // PAGITOR_OUTPUT_PRINT_CHANNEL_H_
