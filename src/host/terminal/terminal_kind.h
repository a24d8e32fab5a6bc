#ifndef PAGITOR_HOST_TERMINAL_TERMINAL_KIND_H_
#define PAGITOR_HOST_TERMINAL_TERMINAL_KIND_H_

namespace pagitor {

struct TerminalDialect;

/// What the screen is shown on.
enum class TerminalKind {
  kNone,    ///< no terminal (a file or a pipe): no control sequences at all
  kLines,   ///< a terminal that cannot place its cursor: plain lines only
  kScreen,  ///< a terminal of the VT100 and xterm family
};

/// The kind of the terminal on |fd|, by its TERM: no terminal; "dumb", or an
/// entry of the terminfo database without cursor addressing of the VT100's
/// family (none, or a VT52's), for plain lines; otherwise (also when TERM is unset or not in the
/// database) a screen of the VT100 and xterm family, the terminals of today.
TerminalKind terminalKind(int fd);

/// The kind of terminal that TERM |name| names, for a terminal on |fd|.
TerminalKind kindOfTerminal(const char* name, int fd);

/// The dialect of the terminal that TERM |name| (null: unset) names: the
/// Linux console's for "linux" and its variants, xterm's for every other.
const TerminalDialect& dialectOf(const char* name);

}  // namespace pagitor

#endif  // PAGITOR_HOST_TERMINAL_TERMINAL_KIND_H_
