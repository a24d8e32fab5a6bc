#ifndef PAGITOR_TESTS_SUPPORT_PRINTED_SHEETS_H_
#define PAGITOR_TESTS_SUPPORT_PRINTED_SHEETS_H_

// Printed sheets as text: those the line printer model makes of a byte
// stream, and those poppler's tools read back from a PDF.

#include <stdio.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/sheets/paper_model.h"
#include "host/sheets/paper_size.h"
#include "host/sheets/sheet_painter.h"

namespace pagitor::testing {

// Lines of |width| bytes, numbered from |first|, |count| of them, with CR LF.
inline std::string numberedLines(int first, int count, std::size_t width) {
  std::string out;
  for (int n = first; n < first + count; ++n) {
    std::string line = std::to_string(n) + " PRINT \"";
    while (line.size() < width) line += static_cast<char>('a' + line.size() % 26);
    out += line.substr(0, width) + "\r\n";
  }
  return out;
}

/// What a command wrote on its standard output, and its exit status.
struct CommandOutput {
  std::string text;
  int status = -1;
};

/// Runs |command| through the shell.
inline CommandOutput runCommand(const std::string& command) {
  CommandOutput out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.text.append(buffer, n);
  const int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

/// |text| as a command's argument, in single quotes.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// A sheet's text as pdftotext gives it back: lines without trailing
/// blanks, no empty lines above the first line of text or below the last,
/// and at most 4 empty lines in a row (it turns a larger gap into 4).
inline std::string asReadBack(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  std::string out;
  int empty = 0;
  bool started = false;
  for (const std::string& line : lines) {
    if (line.empty()) {
      ++empty;
      continue;
    }
    if (started) out.append(static_cast<std::size_t>(std::min(empty, 4)), '\n');
    out += line + '\n';
    started = true;
    empty = 0;
  }
  return out;
}

/// The text of every sheet the line printer prints from |bytes|, as read back.
inline std::vector<std::string> sheetsOf(std::string_view bytes) {
  std::vector<std::string> sheets;
  PaperModel printer([&](const Sheet& sheet) { sheets.push_back(asReadBack(sheet.text())); });
  printer.print(bytes);
  printer.finish();
  return sheets;
}

/// The text of every page of the PDF at |pdf|, read by `pdftotext -fixed
/// 7.2` from the left edge of the block on |paper|; empty when there is no
/// such PDF.
inline std::vector<std::string> pdfPages(const std::filesystem::path& pdf,
                                         const PaperSize& paper = *paperNamed("a4")) {
  const SheetLayout layout = SheetLayout::on(paper);
  const std::string crop =
      " -x " + std::to_string(static_cast<int>(std::floor(layout.left))) + " -y 0 -W " +
      std::to_string(static_cast<int>(std::ceil(SheetLayout::kBlockWidth * layout.scale)) + 2) +
      " -H " + std::to_string(static_cast<int>(std::ceil(paper.height)));
  const CommandOutput out =
      runCommand("pdftotext -q -fixed 7.2" + crop + " " + quoted(pdf.string()) + " - 2>/dev/null");
  std::vector<std::string> pages;
  if (out.status != 0) return pages;
  std::size_t start = 0;
  for (std::size_t end; (end = out.text.find('\f', start)) != std::string::npos; start = end + 1) {
    pages.push_back(asReadBack(out.text.substr(start, end - start)));
  }
  return pages;
}

/// What pdfinfo says of a PDF.
struct PdfFacts {
  bool readable = false;  ///< pdfinfo took it without a complaint
  int pages = 0;
  std::string pageSize;  ///< "595.276 x 841.89 pts (A4)"
  std::string title;
  std::string created;  ///< ISO 8601
};

/// pdfinfo of the PDF at |pdf|.
inline PdfFacts pdfFacts(const std::filesystem::path& pdf) {
  const CommandOutput out = runCommand("pdfinfo -isodates " + quoted(pdf.string()) + " 2>&1");
  PdfFacts facts;
  facts.readable = out.status == 0 && out.text.find("Syntax Error") == std::string::npos;
  std::istringstream lines(out.text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (key == "Pages") facts.pages = std::stoi(value);
    if (key == "Page size") facts.pageSize = value;
    if (key == "Title") facts.title = value;
    if (key == "CreationDate") facts.created = value;
  }
  return facts;
}

}  // namespace pagitor::testing

#endif  // PAGITOR_TESTS_SUPPORT_PRINTED_SHEETS_H_
