#ifndef PAGITOR_LISTING_LISTING_LOOP_H_
#define PAGITOR_LISTING_LISTING_LOOP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pagitor {

class FileLayer;
class PageHeader;
class PrinterChannel;
class StringStore;
struct ListingState;

/// The statement listing: file 1, one statement per printed line.
class ListingLoop {
 public:
  static constexpr int kPageLength = 57;
  static constexpr int kInputFile = 1;

  /// Reads file 1 of |files|, prints on |printer|, breaks pages with |header|.
  ListingLoop(ListingState& state, FileLayer& files, PrinterChannel& printer, PageHeader& header,
              StringStore& store)
      : state_(state), files_(files), printer_(printer), header_(header), store_(store) {}

  /// Lists the whole file; on return the file is closed and the closing
  /// form feed printed and the printer's job ended.
  void listStatements();

 private:
  /// What ended a statement's bytes.
  enum class Ending {
    kColon,     ///< a colon outside double quotes, kept
    kLineFeed,  ///< a line feed, still in the text
    kDataEnd,   ///< the end of the data; the end byte is not in the text
    kNoRoom,    ///< one byte more than the string store lets a statement grow to
  };

  /// Reads the bytes of the next statement, up to the byte that ends it.
  Ending collectStatement();
  /// Scans the current run of the file's record up to the next byte that
  /// matters; the ending when that byte ends the statement.
  std::optional<Ending> scanRun();
  /// Takes one byte through the file layer, where the record has no run
  /// left to scan: a record to read, the end of the data, a key.
  std::optional<Ending> readOneByte();
  /// Counts |byte|, just read, into the quote flag; the ending when it ends
  /// the statement.
  std::optional<Ending> endingAt(std::uint8_t byte);
  /// Settles the statement with the string store: raises 14 when lengthening
  /// its text one byte at a time would not have fitted.
  void settleWithStore(Ending ending);
  /// Cuts what ended the statement and is not printed: the line feed and a
  /// carriage return before it, or the padding of the last record.
  void cutEnding(Ending ending);
  /// Prints the statement at column 1 or 7 and counts its lines.
  void printStatement();
  /// Closes the file and ejects the last page.
  void finish();

  ListingState& state_;
  FileLayer& files_;
  PrinterChannel& printer_;
  PageHeader& header_;
  StringStore& store_;

  // The statement being collected: its text, in the file's record or, when
  // it did not come from one run, in the state's statement buffer.
  std::string_view text_;
  std::size_t bytesRead_ = 0;
  std::size_t longest_ = 0;  // the longest the store lets the statement grow
  bool inQuotes_ = false;
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_LISTING_LOOP_H_
