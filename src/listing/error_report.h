#ifndef PAGITOR_LISTING_ERROR_REPORT_H_
#define PAGITOR_LISTING_ERROR_REPORT_H_

namespace pagitor {

class Keyboard;
class ScreenChannel;
class Termination;
class TextScreen;
class Trap;
struct ListingState;

/// The handler of the error trap: one sentence chosen by the code, a key
/// wait, and the end of the program.
class ErrorReport {
 public:
  ErrorReport(ListingState& state, Trap& trap, ScreenChannel& channel, TextScreen& screen,
              Keyboard& keyboard, Termination& termination)
      : state_(state),
        trap_(trap),
        channel_(channel),
        screen_(screen),
        keyboard_(keyboard),
        termination_(termination) {}

  /// Shows the message of the trap's code, waits for a key and ends the
  /// program; never returns.
  [[noreturn]] void run();

 private:
  ListingState& state_;
  Trap& trap_;
  ScreenChannel& channel_;
  TextScreen& screen_;
  Keyboard& keyboard_;
  Termination& termination_;
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_ERROR_REPORT_H_
