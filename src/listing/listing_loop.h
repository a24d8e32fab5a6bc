#ifndef PAGITOR_LISTING_LISTING_LOOP_H_
#define PAGITOR_LISTING_LISTING_LOOP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "output/print_channel.h"

namespace pagitor {

class CrossReference;
class FileLayer;
class PageHeader;
class StringStore;
struct ListingState;

/// The statement listing: file 1, one statement per printed line.
class ListingLoop {
 public:
  static constexpr int kPageLength = 57;
  static constexpr int kInputFile = 1;

  /// Reads file 1 of |files|, prints on |printer|, breaks pages with |header|;
  /// hands the statements read to |crossReference|, when there is one,
  /// and prints its appendix after the listing.
  ListingLoop(ListingState& state, FileLayer& files, PrinterChannel& printer, PageHeader& header,
              StringStore& store, CrossReference* crossReference = nullptr)
      : state_(state),
        files_(files),
        printer_(printer),
        header_(header),
        store_(store),
        crossReference_(crossReference) {}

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

  /// A statement placed for printing: the bytes it takes with its ending,
  /// and those printed.
  struct Placed {
    std::size_t read;
    std::size_t length;
  };

  /// Lists the statements that lie whole in the file's record run, each
  /// copied once, from the run to the printer's buffer, while each ends its
  /// line with no control byte before the wrap and fits in the string store;
  /// breaks the pages between them. Whether it listed any: the steps below
  /// list the statement it stops at.
  bool listFromRun();
  /// Places the statement at the start of |bytes| in |placement|, where it
  /// ends in them, within |longest| bytes, and prints on one line with no
  /// control byte; nothing when it does not. Keeps nothing.
  static std::optional<Placed> placeStatement(std::span<const std::uint8_t> bytes,
                                              PrinterChannel::Placement& placement,
                                              std::size_t longest);
  /// Sends what |placement| kept, the run's |statements|, hands their bytes
  /// out of the file and leaves the page's count of lines at |lineCount|.
  void sendPlaced(const PrinterChannel::Placement& placement,
                  std::span<const std::uint8_t> statements, int lineCount);
  /// Reads the bytes of the next statement, up to the byte that ends it.
  Ending collectStatement();
  /// Scans the current run of the file's record up to the next byte that
  /// matters; the ending when that byte ends the statement.
  std::optional<Ending> scanRun();
  /// Takes one byte through the file layer, where the record has no run
  /// left to scan: a record to read, the end of the data, a key.
  std::optional<Ending> readOneByte();
  /// Counts |byte|, just read, into |inQuotes|; the ending when it ends the
  /// statement.
  static std::optional<Ending> endingAt(std::uint8_t byte, bool& inQuotes);
  /// Settles the statement with the string store: raises kOutOfStringSpace when lengthening
  /// its text one byte at a time would not have fitted.
  void settleWithStore(Ending ending);
  /// Cuts what ended the statement and is not printed: the line feed and a
  /// carriage return before it, or the padding of the last record.
  void cutEnding(Ending ending);
  /// After a statement, with data left: breaks the page when it is full
  /// and the record shows a byte of a statement to come.
  void breakFullPage();
  /// Prints the statement at column 1 or 7 and counts its lines.
  void printStatement();
  /// The lines a statement of |bytesRead| bytes counts for on the page.
  static int linesOf(std::size_t bytesRead);
  /// Closes the file and ejects the last page.
  void finish();

  ListingState& state_;
  FileLayer& files_;
  PrinterChannel& printer_;
  PageHeader& header_;
  StringStore& store_;
  CrossReference* crossReference_;  // null: no cross-reference asked for

  // The statement being collected: its text, in the file's record or, when
  // it did not come from one run, in the state's statement buffer.
  std::string_view text_;
  std::size_t bytesRead_ = 0;
  std::size_t longest_ = 0;  // the longest the store lets the statement grow
  bool inQuotes_ = false;
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_LISTING_LOOP_H_
