#ifndef PAGITOR_LISTING_LISTING_LOOP_H_
#define PAGITOR_LISTING_LISTING_LOOP_H_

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
    kLineFeed,  ///< a line feed, still in the buffer
    kDataEnd,   ///< the end of the data; the bytes read so far stay in the buffer
  };

  /// Reads the bytes of the next statement into the statement buffer.
  Ending collectStatement();
  /// Makes the collected bytes the statement of the state, with its quote
  /// flag |inQuotes|; |endByte| when the data ended. The store takes the text.
  void keep(int inQuotes, bool endByte);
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
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_LISTING_LOOP_H_
