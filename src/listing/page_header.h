#ifndef PAGITOR_LISTING_PAGE_HEADER_H_
#define PAGITOR_LISTING_PAGE_HEADER_H_

#include <string>

namespace pagitor {

class Clock;
class PrinterChannel;
struct ClockReading;
class StringStore;
struct ListingState;

/// The date text "MM-DD-YYYY" of a clock reading.
std::string currentDateText(const ClockReading& reading);
/// The time text "HH:MM:SS" of a clock reading, rounded to the nearest second.
std::string currentTimeText(const ClockReading& reading);

/// The header every printed page begins with, and the break between pages.
class PageHeader {
 public:
  static constexpr int kPageColumn = 70;

  /// Prints on |printer| from |state|; the date and time come from |clock|.
  PageHeader(ListingState& state, PrinterChannel& printer, Clock& clock, StringStore& store)
      : state_(state), printer_(printer), clock_(clock), store_(store) {}

  /// Takes the date and time that every header of the run shows. The
  /// header prints at column 1, as the line end of the page before leaves it.
  void captureDateTime();
  /// Prints the header of page pageNumber; lineCount is 0 afterwards.
  void printPageHeader();
  /// The page break: ejectPage(), the next page number, its header.
  void breakPage();
  /// The form feed on the current line, then its line end: the sheet is ejected.
  void ejectPage();

 private:
  ListingState& state_;
  PrinterChannel& printer_;
  Clock& clock_;
  StringStore& store_;
  std::string dateAndTime_;  // the date, the time and the gaps, as the header prints them
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_PAGE_HEADER_H_
