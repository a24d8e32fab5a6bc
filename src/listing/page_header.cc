#include "listing/page_header.h"

#include <array>
#include <string>
#include <string_view>

#include "errors/string_store.h"
#include "listing/listing_state.h"
#include "output/print_channel.h"
#include "platform/clock.h"

namespace pagitor {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kGap = "     ";  // five blanks
constexpr char kFormFeed[] = "\f";

// Appends |value| as exactly |digits| decimal digits with leading zeros
// (its last |digits| digits; a negative value counts as 0).
void appendDigits(std::string& text, int value, int digits) {
  if (value < 0) value = 0;
  std::string field(static_cast<std::size_t>(digits), '0');
  for (auto it = field.rbegin(); it != field.rend() && value > 0; ++it, value /= 10) {
    *it = static_cast<char>('0' + value % 10);
  }
  text += field;
}

}  // namespace

std::string currentDateText(const ClockReading& reading) {
  std::string text;
  appendDigits(text, reading.month, 2);
  text += '-';
  appendDigits(text, reading.day, 2);
  text += '-';
  // 19xx before 2000 and 20xx from then on is the year itself for the
  // clock's 1980-2099; any other year is written as its own four digits.
  appendDigits(text, reading.year, 4);
  return text;
}

std::string currentTimeText(const ClockReading& reading) {
  int hour = reading.hour;
  int minute = reading.minute;
  int second = reading.second;
  if (reading.hundredths >= 50) ++second;
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  if (minute >= 60) {
    minute -= 60;
    ++hour;  // not brought back to 0: the last half second of a day is 24:00:00
  }
  std::string text;
  appendDigits(text, hour, 2);
  text += ':';
  appendDigits(text, minute, 2);
  text += ':';
  appendDigits(text, second, 2);
  return text;
}

void PageHeader::captureDateTime() {
  const ClockReading reading = clock_.now();
  const std::string date = currentDateText(reading);
  state_.monthNumber = (date[0] - '0') * 10 + (date[1] - '0');
  const bool known = state_.monthNumber >= 1 && state_.monthNumber <= 12;
  state_.monthName = kMonthNames[known ? static_cast<std::size_t>(state_.monthNumber - 1) : 0];
  state_.dayText = date.substr(3, 2);
  state_.yearText = date.substr(6, 4);
  state_.timeText = currentTimeText(reading);
  // The four texts live for the whole run.
  store_.allocate(state_.monthName.size());
  store_.allocate(state_.dayText.size());
  store_.allocate(state_.yearText.size());
  store_.allocate(state_.timeText.size());
  // The header's first items, at columns 1 to 30 of every header's line:
  // each fits where it stands, so they print as this one text.
  dateAndTime_ = state_.monthName + " " + state_.dayText + ", " + state_.yearText +
                 std::string(kGap) + state_.timeText + std::string(kGap);
}

void PageHeader::printPageHeader() {
  PrinterChannel& p = printer_;
  constexpr ItemEnding more = ItemEnding::kContinue;
  p.printText(dateAndTime_, more);
  p.printText(state_.fileName, more);
  p.printTabbed(kPageColumn, "PAGE ");
  p.printNumber(state_.pageNumber, ItemEnding::kEndLine);
  p.printText({}, ItemEnding::kEndLine);
  state_.lineCount = 0;
}

void PageHeader::breakPage() {
  ejectPage();
  state_.pageNumber = state_.pageNumber + 1;
  printPageHeader();
}

void PageHeader::ejectPage() { printer_.printText(kFormFeed, ItemEnding::kEndLine); }

}  // namespace pagitor
