#ifndef PAGITOR_HOST_PROCESS_COMMAND_LINE_H_
#define PAGITOR_HOST_PROCESS_COMMAND_LINE_H_

#include <cstdio>
#include <optional>
#include <string>

namespace pagitor {

/// The program's name and version, as --version prints it.
std::string versionText();

/// The short usage that --help prints: what the program does, the printer
/// values it understands, how files are named and found, where to read more.
std::string helpText();

/// Answers the command line |argc|, |argv| (as main has it) before anything
/// touches the terminal. The listing program itself takes no argument: no
/// argument after the program's name is a run, and gives nothing. "--help" and
/// "--version" write their text to |out| and give 0; anything else writes a
/// one-line usage error to |err| and gives 2. A failed write gives 1.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err);

}  // namespace pagitor

#endif  // PAGITOR_HOST_PROCESS_COMMAND_LINE_H_
