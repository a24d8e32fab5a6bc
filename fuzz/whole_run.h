#ifndef PAGITOR_FUZZ_WHOLE_RUN_H_
#define PAGITOR_FUZZ_WHOLE_RUN_H_

// A whole run of the program on the fake host, for the fuzzers. Built once
// for this tree and, to compare with, once for an earlier tree in a
// namespace of its own: so it speaks only in standard types.

#include <cstddef>
#include <string>

namespace pagitor::fuzzing {

/// Runs the program as a user does: a key for the notice screen, the name
/// F.BAS and Enter, a key for the error report. F.BAS holds |file|, the
/// string store has |storeBytes|, the printer refuses its byte number
/// |refusedAt| (std::string::npos: none) with a time-out, and its port
/// gathers |printerGathers| bytes before writing them (0: none). Gives what the
/// printer received, the screen's rows at the end (one line each, trailing
/// blanks cut) and the code of the failure the report showed (0: none).
void runWholeProgram(const std::string& file, std::size_t storeBytes, std::size_t refusedAt,
                     std::size_t printerGathers, std::string& printed, std::string& screen,
                     int& code);

}  // namespace pagitor::fuzzing

#endif  // PAGITOR_FUZZ_WHOLE_RUN_H_
