#ifndef PAGITOR_LISTING_CROSS_REFERENCE_H_
#define PAGITOR_LISTING_CROSS_REFERENCE_H_

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/basic_lexer.h"

namespace pagitor {

class PageHeader;
class PrinterChannel;
struct ListingState;

/// The cross-reference of the listed program: which lines refer to each
/// line number (GOTO, GOSUB, THEN, ELSE, ON ... GOTO and GOSUB, RESTORE,
/// RESUME, RETURN, RUN, LIST, LLIST, DELETE, EDIT, ERL compared with a
/// number), the jumps to no number, and the lines that use each variable;
/// printed after the listing as an appendix of its own pages.
///
/// It holds each pair of a line and what it refers to or uses once, so
/// its memory is bounded by the program: a program listed twice over takes
/// no more than once.
class CrossReference {
 public:
  /// The most numbers of lines a row prints after its entry.
  static constexpr int kRowWidth = 79;  // a row of 80 would wrap into an empty line

  /// The appendix goes to |printer|, its pages broken by |header| with the
  /// page number and counted lines of |state|.
  CrossReference(PrinterChannel& printer, PageHeader& header, ListingState& state)
      : printer_(printer), header_(header), state_(state) {}

  /// Takes the next bytes of the listed file as the listing read them:
  /// whole statements with their endings, lines ended by LF (a CR before
  /// it left off).
  void take(std::string_view bytes);
  /// Takes the last line where the file did not end it; the padding
  /// bytes 0 of its last record are no program text.
  void endOfFile();

  /// Hands the appendix's rows to |row| in order, each without a line end
  /// and at most kRowWidth bytes long; endOfFile() first.
  void rows(const std::function<void(std::string_view)>& row);
  /// Prints the appendix from a new page on, after the listing's last
  /// form feed; its pages end as the listing's do, with a form feed.
  void printAppendix();

 private:
  /// Pairs of a key (a line referred to, a variable) and the number of a
  /// line, the key in the upper half; sorted and kept once each now and
  /// then as they grow.
  class Pairs {
   public:
    void add(std::uint32_t key, std::uint32_t line);
    /// Sorted, each pair once.
    const std::vector<std::uint64_t>& settled();

   private:
    std::vector<std::uint64_t> pairs_;
    std::size_t settledSize_ = 0;
  };
  /// What reads the pieces of one line.
  struct LineReader;

  void line(std::string_view text);
  void statementPiece(LineReader& reader, const BasicPiece& piece);
  void lineNumberList(LineReader& reader, bool list, bool zeroIsNone);
  void lineRange(LineReader& reader);
  void nameUsed(LineReader& reader, std::string_view name, bool function);
  void define(std::uint32_t number);
  bool defined(std::uint32_t number) const;

  void referenceRows(const std::function<void(std::string_view)>& row);
  void computedRows(const std::function<void(std::string_view)>& row);
  void variableRows(const std::function<void(std::string_view)>& row);

  PrinterChannel& printer_;
  PageHeader& header_;
  ListingState& state_;
  BasicKeywordIndex keywords_;

  std::string pending_;  // a line whose end is still to come
  std::vector<bool> definedLow_ = std::vector<bool>(65536);
  std::vector<std::uint32_t> definedHigh_;  // numbers past 65535, unsorted
  long linesRead_ = 0;
  Pairs references_;  // key: the line referred to
  Pairs uses_;        // key: the variable's index in names_
  std::unordered_map<std::string, std::uint32_t> nameIndex_;
  std::vector<std::string> names_;          // as printed: name, type mark, "(" for an array
  std::vector<std::uint64_t> occurrences_;  // by index: how often the name stands in the program
  std::vector<long> lastLine_;              // by index: the last line read that used it
  std::set<std::pair<std::uint32_t, std::string>> computed_;  // line, jump
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_CROSS_REFERENCE_H_
