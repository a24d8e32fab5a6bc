#include "host/process/command_line.h"

#include <span>
#include <string_view>

#ifndef PAGITOR_VERSION
#error "PAGITOR_VERSION is set by the build from the project's version"
#endif

namespace pagitor {
namespace {

constexpr std::string_view kUsage = "pagitor [--help | --version]";

constexpr std::string_view kHelp = R"(
Prints a listing of a BASIC program, saved as text, on a line printer: one
statement per line, 57 lines to a page under a header with the date, the
time, the file name and the page number. Start it without arguments in a
terminal of at least 80 columns and 25 rows, in the folder that holds the
program: it asks for the file name on the screen. Without a terminal, keys
are read from standard input and the final screen goes to standard output.
A program the BASIC interpreter saved tokenised is listed as its text form;
a protected one is refused (error 54), a damaged one reported (error 62).

Printers: PAGITOR_LPT1, PAGITOR_LPT2 and PAGITOR_LPT3 bind LPT1: to LPT3: to
  PATH                   a printer device (/dev/usb/lp0), a FIFO, or a spool
                         file, created when missing and appended to
  PATH ending in .pdf    a PDF file of the printed sheets
  ipp://HOST[:PORT]/PATH or ipps://...   an IPP printer
  cups:NAME              a queue of the CUPS scheduler
  socket://HOST[:PORT]   a network printer that takes the raw bytes
  the empty value        no printer
  unset                  /dev/usb/lpN, else /dev/lpN, where it exists

Files: drive C:, the current drive, is the current folder. Names are 8.3
names (NAME.EXT), matched without regard to case. A host file whose own
name is no 8.3 name answers to its short name: the first six letters and
digits of the name, a tilde and a number that counts up in byte order among
names that would clash, and the first three letters and digits of the
extension, in upper case (23matches.bas is 23MATC~1.BAS). Host names are
decoded from the locale's encoding into the PC's characters, code page 437;
a name with a character that the PC lacks answers to its short name.

Options:
  --help     show this help and exit
  --version  show the name and version and exit

More: the manual page pagitor(1) (man pagitor) and the README installed
with the examples (share/doc/pagitor).
)";

// Writes |text| to |stream| whole; false when it does not get there.
bool write(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

}  // namespace

std::string versionText() { return "pagitor " PAGITOR_VERSION "\n"; }

std::string helpText() { return "Usage: " + std::string(kUsage) + "\n" + std::string(kHelp); }

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err) {
  if (argc < 2) return std::nullopt;
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  const std::string_view first = arguments.front();
  if (arguments.size() == 1 && (first == "--help" || first == "--version")) {
    return write(out, first == "--help" ? helpText() : versionText()) ? 0 : 1;
  }
  std::string wrong(first == "--help" || first == "--version" ? arguments[1] : first);
  for (char& c : wrong) {
    if (static_cast<unsigned char>(c) < 32) c = '?';  // the error stays on one line
  }
  write(err, "pagitor: unexpected argument '" + wrong + "' (usage: " + std::string(kUsage) + ")\n");
  return 2;
}

}  // namespace pagitor
