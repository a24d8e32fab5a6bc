#ifndef PAGITOR_LISTING_LISTING_STATE_H_
#define PAGITOR_LISTING_LISTING_STATE_H_

#include <string>

namespace pagitor {

/// The one record of the listing program's variables.
struct ListingState {
  std::string keyText;    ///< the last key poll's text
  int monthNumber = 0;    ///< 1-12 once captured
  std::string monthName;  ///< "Jan".."Dec"
  std::string dayText;    ///< 2 digits
  std::string yearText;   ///< 4 digits
  std::string timeText;   ///< hh:mm:ss
  bool inQuotes = false;  ///< inside a double-quoted string
  long charCount = 0;     ///< bytes read for the statement being collected
  long pageNumber = 0;    ///< the page being printed
  int lineCount = 0;      ///< counted lines on the page
  std::string fileName;   ///< the name as entered
  char lastChar = 0;      ///< the byte just read
  std::string statement;  ///< the statement buffer

  /// Every number to 0 and every text to empty.
  void clear() { *this = ListingState(); }
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_LISTING_STATE_H_
