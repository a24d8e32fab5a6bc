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
  /// form feed printed and handed over.
  void listStatements();

 private:
  ListingState& state_;
  FileLayer& files_;
  PrinterChannel& printer_;
  PageHeader& header_;
  StringStore& store_;
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_LISTING_LOOP_H_
