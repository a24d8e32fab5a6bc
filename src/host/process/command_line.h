#ifndef PAGITOR_HOST_PROCESS_COMMAND_LINE_H_
#define PAGITOR_HOST_PROCESS_COMMAND_LINE_H_

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pagitor {

/// What a command line asks for, once it is read.
struct CommandLine {
  std::vector<std::string> files;      ///< the files to list, in order; none: the dialogue
  std::optional<std::string> printer;  ///< -P, --printer: the value LPT1 is bound to
  bool crossReference = false;         ///< --xref: a cross-reference after each listing
};

/// The program's name and version, as --version prints it.
std::string versionText();

/// The usage that --help prints: the command line, the printer values it
/// understands, how files are named and found, where to read more.
std::string helpText();

/// Reads the command line |argc|, |argv| (as main has it) into |parsed|
/// before anything touches the terminal, in the way of the GNU tools:
/// options and files in any order, short options combined (-hV, -Pdest),
/// "--" before files that begin with '-', long options by any unambiguous
/// start. Gives nothing when the program is to run. "-h", "--help", "-V"
/// and "--version" write their text to |out| and give 0; a wrong option
/// writes what is wrong and the usage to |err| and gives 2. A failed write
/// gives 1.
std::optional<int> answerCommandLine(int argc, const char* const* argv, CommandLine& parsed,
                                     std::FILE* out, std::FILE* err);

}  // namespace pagitor

#endif  // PAGITOR_HOST_PROCESS_COMMAND_LINE_H_
