#include "host/terminal_kind.h"

#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pagitor {
namespace {

// Whether the terminfo entry of |name| is there and has no cursor
// addressing (cup). The entry is read by ncurses' own library, which knows
// every place and format of the database; it is freed again at once.
bool entryCannotPlaceCursor(const char* name, int fd) {
  int found = 0;
  if (::setupterm(name, fd, &found) != 0) return false;  // 0: OK
  const char* cup = ::tigetstr("cup");
  const bool cannot = cup == nullptr || cup == reinterpret_cast<const char*>(-1);
  ::del_curterm(cur_term);
  return cannot;
}

}  // namespace

TerminalKind terminalKind(int fd) {
  if (::isatty(fd) != 1) return TerminalKind::kNone;
  return kindOfTerminal(std::getenv("TERM"), fd);
}

TerminalKind kindOfTerminal(const char* name, int fd) {
  if (name == nullptr || *name == '\0') return TerminalKind::kScreen;
  if (std::strcmp(name, "dumb") == 0) return TerminalKind::kLines;
  return entryCannotPlaceCursor(name, fd) ? TerminalKind::kLines : TerminalKind::kScreen;
}

}  // namespace pagitor
