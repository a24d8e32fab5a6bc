#include "host/terminal_session.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace pagitor {
namespace {

constexpr int kNeededColumns = 80;
constexpr int kNeededRows = 25;

// The signals that end the program and must find the terminal put back.
constexpr std::array<int, 8> kEndingSignals = {
    SIGTERM, SIGHUP, SIGQUIT,                  // asked to end
    SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL,  // a crash
};

// Modes switched off on the input terminal, by flag word.
constexpr tcflag_t kRawInputOff = BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR;
constexpr tcflag_t kRawOutputOff = OPOST;
constexpr tcflag_t kRawLocalOff = ECHO | ICANON | IEXTEN | ISIG;
// Modes switched off on a terminal that only shows the output.
constexpr tcflag_t kShowingLocalOff = ECHO;

}  // namespace

/// What the session put aside, and what the signal handlers need.
struct SavedTerminal {
  int inputFd = -1;
  int outputFd = -1;
  bool inputTaken = false;   // |input| holds the input terminal's modes
  bool outputTaken = false;  // |output| holds those of a second terminal
  bool outputIsTerminal = false;
  termios input{};
  termios output{};
  std::array<char, 64> restore{};
  std::size_t restoreLength = 0;
  std::array<struct sigaction, kEndingSignals.size()> previous{};
  std::array<bool, kEndingSignals.size()> handled{};
  struct sigaction previousResize {};
  bool resizeHandled = false;
  volatile std::sig_atomic_t resized = 0;
};

namespace {

// The saved state of the active session, for the signal handlers: the
// program's one static. Set while a session is active, null otherwise.
std::atomic<SavedTerminal*> activeSession{nullptr};

// Async-signal-safe: tcsetattr() and write() only.
void putBack(const SavedTerminal& s) {
  if (s.outputTaken) ::tcsetattr(s.outputFd, TCSANOW, &s.output);
  if (s.inputTaken) ::tcsetattr(s.inputFd, TCSANOW, &s.input);
  if (!s.outputIsTerminal) return;
  const char* bytes = s.restore.data();
  std::size_t left = s.restoreLength;
  while (left > 0) {
    const ssize_t n = ::write(s.outputFd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

void onEndingSignal(int signal) {
  const int savedErrno = errno;
  SavedTerminal* s = activeSession.exchange(nullptr);
  bool restored = false;
  if (s != nullptr) {
    putBack(*s);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      if (kEndingSignals[i] == signal && s->handled[i]) {
        ::sigaction(signal, &s->previous[i], nullptr);
        restored = true;
      }
    }
  }
  if (!restored) std::signal(signal, SIG_DFL);
  errno = savedErrno;
  // Blocked until this handler returns, then taken as before the session.
  ::raise(signal);
}

void onResize(int) {
  if (SavedTerminal* s = activeSession.load()) s->resized = 1;
}

bool sameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_rdev == second.st_rdev &&
         S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode);
}

// Installs |handler| for |signal| unless the signal is ignored; whether it did.
bool install(int signal, void (*handler)(int), int flags, struct sigaction& previous) {
  if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return false;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

std::optional<TerminalSize> terminalSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

std::string sizeComplaint(TerminalSize size) {
  if (size.columns >= kNeededColumns && size.rows >= kNeededRows) return {};
  return "pagitor: the terminal is " + std::to_string(size.columns) + "x" +
         std::to_string(size.rows) + "; it needs at least " + std::to_string(kNeededColumns) +
         " columns and " + std::to_string(kNeededRows) + " rows";
}

TerminalSession::TerminalSession(int inputFd, int outputFd, std::string_view restoreBytes)
    : saved_(std::make_unique<SavedTerminal>()) {
  if (activeSession.load() != nullptr) {
    throw std::logic_error("one terminal session at a time");
  }
  SavedTerminal& s = *saved_;
  s.inputFd = inputFd;
  s.outputFd = outputFd;
  s.restoreLength = std::min(restoreBytes.size(), s.restore.size() - 1);
  std::memcpy(s.restore.data(), restoreBytes.data(), s.restoreLength);

  if (::isatty(inputFd) == 1 && ::tcgetattr(inputFd, &s.input) == 0) {
    termios raw = s.input;
    raw.c_iflag &= ~kRawInputOff;
    raw.c_oflag &= ~kRawOutputOff;
    raw.c_lflag &= ~kRawLocalOff;
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    s.inputTaken = ::tcsetattr(inputFd, TCSADRAIN, &raw) == 0;
  }
  s.outputIsTerminal = ::isatty(outputFd) == 1;
  const bool second = !(s.inputTaken && sameTerminal(inputFd, outputFd));
  if (s.outputIsTerminal && second && ::tcgetattr(outputFd, &s.output) == 0) {
    termios showing = s.output;
    showing.c_oflag &= ~kRawOutputOff;
    showing.c_lflag &= ~kShowingLocalOff;
    s.outputTaken = ::tcsetattr(outputFd, TCSADRAIN, &showing) == 0;
  }
  if (!active()) return;

  activeSession.store(&s);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    s.handled[i] = install(kEndingSignals[i], onEndingSignal, 0, s.previous[i]);
  }
  if (s.outputIsTerminal)
    s.resizeHandled = install(SIGWINCH, onResize, SA_RESTART, s.previousResize);
}

TerminalSession::~TerminalSession() {
  if (!active()) return;
  SavedTerminal& s = *saved_;
  // The modes first: a signal from here on finds them put back already.
  if (s.outputTaken) ::tcsetattr(s.outputFd, TCSAFLUSH, &s.output);
  if (s.inputTaken) ::tcsetattr(s.inputFd, TCSAFLUSH, &s.input);
  SavedTerminal* expected = &s;
  activeSession.compare_exchange_strong(expected, nullptr);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (s.handled[i]) ::sigaction(kEndingSignals[i], &s.previous[i], nullptr);
  }
  if (s.resizeHandled) ::sigaction(SIGWINCH, &s.previousResize, nullptr);
}

bool TerminalSession::active() const {
  return saved_->inputTaken || saved_->outputTaken || saved_->outputIsTerminal;
}

bool TerminalSession::takeResize() {
  if (saved_->resized == 0) return false;
  saved_->resized = 0;
  return true;
}

}  // namespace pagitor
