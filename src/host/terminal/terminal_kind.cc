#include "host/terminal/terminal_kind.h"

#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/libs/shared_library.h"
#include "host/terminal/terminal_sequences.h"

namespace pagitor {
namespace {

// The functions of ncurses' terminfo library that read an entry.
// clang-format off
#define PAGITOR_TERMINFO_FUNCTIONS(X) \
  X(setupterm) \
  X(tigetstr) \
  X(set_curterm) \
  X(del_curterm)
// clang-format on

// ncurses' terminfo library (libtinfo.so.6), loaded only when a terminal's
// entry must be read: output that is no terminal, or a terminal that names
// no entry, never maps it.
class TerminfoLibrary {
 public:
  /// Loads the library and finds its functions.
  TerminfoLibrary() {
    void* library = openSharedLibrary("libtinfo.so.6");
    loaded_ = library != nullptr;
    PAGITOR_TERMINFO_FUNCTIONS(PAGITOR_FIND_FUNCTION)
  }

  /// Whether the library and every function were found.
  bool loaded() const { return loaded_; }

  PAGITOR_TERMINFO_FUNCTIONS(PAGITOR_FUNCTION_MEMBER)

 private:
  bool loaded_ = false;
};

// Whether the terminfo entry of |name| is there and has no cursor
// addressing (cup) of the VT100's family, which begins with CSI (ESC [):
// none, or that of another family (a VT52's ESC Y, a Wyse's ESC =), which
// takes none of the display's sequences. The entry is read by ncurses' own
// library, which knows every place and format of the database; it is freed
// again at once. When the library is missing the entry counts as not there.
bool entryCannotPlaceCursor(const char* name, int fd) {
  const TerminfoLibrary terminfo;
  if (!terminfo.loaded()) return false;
  int found = 0;
  if (terminfo.setupterm(name, fd, &found) != 0) return false;  // 0: OK
  const char* cup = terminfo.tigetstr("cup");
  // tigetstr() says "no such string capability" with the address -1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  const auto* const notAString = reinterpret_cast<const char*>(-1);
  const bool cannot = cup == nullptr || cup == notAString ||
                      !(std::string_view(cup).starts_with("\x1b[") || *cup == '\x9b');
  terminfo.del_curterm(terminfo.set_curterm(nullptr));
  return cannot;
}

}  // namespace

TerminalKind terminalKind(int fd) {
  if (::isatty(fd) != 1) return TerminalKind::kNone;
  return kindOfTerminal(std::getenv("TERM"), fd);
}

const TerminalDialect& dialectOf(const char* name) {
  if (name != nullptr && std::string_view(name).starts_with("linux")) return kLinuxConsoleDialect;
  return kXtermDialect;
}

TerminalKind kindOfTerminal(const char* name, int fd) {
  if (name == nullptr || *name == '\0') return TerminalKind::kScreen;
  if (std::strcmp(name, "dumb") == 0) return TerminalKind::kLines;
  return entryCannotPlaceCursor(name, fd) ? TerminalKind::kLines : TerminalKind::kScreen;
}

}  // namespace pagitor
