#ifndef PAGITOR_TESTS_LISTING_REFERENCE_LISTING_H_
#define PAGITOR_TESTS_LISTING_REFERENCE_LISTING_H_

// A plain model of the printed listing, written apart from the program's
// own components, to check whole listings against.

#include <cstddef>
#include <string>
#include <string_view>

namespace pagitor::testing {

/// A sheet of 80 columns as the print items lay text on it.
class Paper {
 public:
  /// A text item: to a new line first when it does not fit on this one.
  void text(std::string_view t) {
    if (column_ > 1 && column_ - 1 + t.size() > 80) lineEnd();
    for (char c : t) put(c);
  }
  /// Blanks up to column |to|, on a new line when it lies to the left.
  void tab(std::size_t to) {
    if (to < column_) lineEnd();
    while (column_ < to) put(' ');
  }
  /// CR LF.
  void lineEnd() { put('\r'); }
  /// Everything printed so far.
  const std::string& bytes() const { return bytes_; }

 private:
  void put(char c) {
    bytes_ += c;
    if (c == '\r') {
      bytes_ += '\n';
      column_ = 1;
    } else if (static_cast<unsigned char>(c) >= 32 && ++column_ > 80) {
      bytes_ += "\r\n";
      column_ = 1;
    }
  }
  std::string bytes_;
  std::size_t column_ = 1;
};

/// What the listing of the file |data|, entered as |name|, puts on paper
/// when the run started at 7 March 1980, 14:05:09: a statement per line,
/// split at colons outside double quotes and at line feeds (their carriage
/// return cut), at column 1 when it begins with a digit 1-9 and 7
/// otherwise; 57 counted lines to a page.
inline std::string referenceListing(std::string data, const std::string& name) {
  // The data ends at a Ctrl+Z; without one, the last 128-byte record is padded with zeros.
  const std::size_t eof = data.find('\x1a');
  if (eof != std::string::npos) {
    data.resize(eof);
  } else {
    data.resize((data.size() + 127) / 128 * 128, '\0');
  }
  Paper paper;
  long page = 1;
  auto header = [&] {
    paper.text("Mar 07, 1980     14:05:09     ");
    paper.text(name);
    paper.tab(70);
    paper.text("PAGE ");
    paper.text(" " + std::to_string(page) + " ");
    paper.lineEnd();
    paper.lineEnd();
  };
  int lines = 0;
  // A full page is broken only when another statement comes to be printed,
  // so padding after the last line feed never makes a page of its own.
  auto print = [&](const std::string& statement, std::size_t bytesRead) {
    if (lines >= 57) {
      paper.text("\f");
      paper.lineEnd();
      ++page;
      header();
      lines = 0;
    }
    paper.tab(!statement.empty() && statement[0] >= '1' && statement[0] <= '9' ? 1 : 7);
    paper.text(statement);
    lines += 1 + (bytesRead > 80) + (bytesRead > 160) + (bytesRead > 240);
  };

  header();
  std::string statement;
  bool quoted = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    statement += c;
    if (c == '"') quoted = !quoted;
    if ((c != ':' || quoted) && c != '\n') continue;
    const std::size_t bytesRead = statement.size();
    if (c == '\n') {
      statement.pop_back();
      if (!statement.empty() && statement.back() == '\r') statement.pop_back();
      quoted = false;
    }
    print(statement, bytesRead);
    statement.clear();
  }
  // What the data leaves unfinished, without its padding.
  while (!statement.empty() && statement.back() == '\0') statement.pop_back();
  if (!statement.empty()) print(statement, statement.size());
  paper.text("\f");
  paper.lineEnd();
  return paper.bytes();
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_LISTING_REFERENCE_LISTING_H_
