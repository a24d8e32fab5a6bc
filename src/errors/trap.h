#ifndef PAGITOR_ERRORS_TRAP_H_
#define PAGITOR_ERRORS_TRAP_H_

#include <cstdint>

#include "errors/error_code.h"

namespace pagitor {

/// The single error trap: whether the report is armed, and which failure it is handling.
///
/// The program runs its numbered statements through the trap, so that a
/// failure the trap cannot take names the statement in the fatal stop.
class Trap {
 public:
  /// Runs |statement|, a callable, as the statement numbered |number|: a
  /// failure it raises counts as raised by that statement.
  template <class Statement>
  void runStatement(std::uint16_t number, Statement&& statement) {
    statement_ = number;
    statement();
  }
  /// Back to the state of a fresh run: no handler, code 0, handling clear.
  void reset();
  /// Makes the error report the handler of every later failure.
  void arm() { armed_ = true; }
  /// The number of the statement that is running (or raised the failure).
  std::uint16_t statement() const { return statement_; }
  /// Catches a raised failure: records |code| and enters the handling
  /// state. True when the handler is to run; false when the trap is unarmed
  /// or already handling, which makes a fatal stop.
  bool handle(ErrorCode code);
  /// The code being handled, 0 while no failure has been taken.
  int currentErrorCode() const { return code_; }
  /// Whether the handler has been entered.
  bool handling() const { return handling_; }
  /// Whether a handler is armed.
  bool armed() const { return armed_; }

 private:
  bool armed_ = false;
  bool handling_ = false;
  ErrorCode code_ = 0;
  std::uint16_t statement_ = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_ERRORS_TRAP_H_
