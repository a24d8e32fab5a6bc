#ifndef PAGITOR_LISTING_LISTING_LOOP_H_
#define PAGITOR_LISTING_LISTING_LOOP_H_

#include <cstddef>
#include <string>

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
  /// form feed printed and handed over.
  void listStatements();

 private:
  /// What ended a statement's bytes.
  enum class Ending {
    kColon,     ///< a colon outside double quotes, kept
    kLineFeed,  ///< a line feed, still in the buffer
    kDataEnd,   ///< the end of the data; the bytes read so far stay in the buffer
  };

  /// Where collected bytes go: the scratch buffer, and the length at which
  /// it or the store's room runs out.
  struct Window {
    char8_t* bytes;
    std::size_t stop;
  };

  /// Reads the bytes of the next statement into the buffer.
  Ending collectStatement();
  /// The window for a new statement.
  Window openWindow();
  /// Room for a statement of |length| bytes to grow by one: a larger
  /// buffer, or the lengthening of its text that the store cannot take (14).
  Window widen(std::size_t length);
  /// Makes the |length| collected bytes the statement of the state, with
  /// its quote flag |inQuotes|; |endByte| when the data ended.
  void keep(std::size_t length, int inQuotes, bool endByte);
  /// The store takes the statement text as |length| bytes long.
  void charge(std::size_t length);
  /// Cuts the line feed that ended the statement, and a carriage return before it.
  void cutLineEnd();
  /// Drops the bytes 0 at the end of the buffer: the padding of the last record.
  void dropPadding();
  /// Prints the statement at column 1 or 7, counts its lines and empties the buffer.
  void printStatement();
  /// Closes the file and ejects the last page.
  void finish();

  ListingState& state_;
  FileLayer& files_;
  PrinterChannel& printer_;
  PageHeader& header_;
  StringStore& store_;
  // The bytes of the statement being collected. (char8_t, not char: a store
  // of a char may alias anything, so after every byte the compiler would
  // read the file layer's record state from memory again.)
  std::u8string scratch_;
  std::size_t charged_ = 0;  // the length of the text the store accounts for
  std::size_t longest_ = 0;  // the longest the text can grow one byte at a time
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_LISTING_LOOP_H_
