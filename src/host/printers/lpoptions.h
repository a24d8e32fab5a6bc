#ifndef PAGITOR_HOST_PRINTERS_LPOPTIONS_H_
#define PAGITOR_HOST_PRINTERS_LPOPTIONS_H_

// The user's choices of CUPS destinations and of their options, as lp(1)
// reads them: LPDEST and PRINTER, and the lpoptions files that lpoptions(1)
// writes (the system's CUPS_SERVERROOT/lpoptions, /etc/cups/lpoptions by
// default, and the user's ~/.cups/lpoptions), whose lines read
//   Dest NAME[/INSTANCE] [OPTION[=VALUE]]...
//   Default NAME[/INSTANCE] [OPTION[=VALUE]]...

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/libs/cups_library.h"
#include "host/sheets/paper_size.h"

namespace pagitor {

/// A destination as lp names it: a queue (a printer or a class) and,
/// where it is one, an instance of it (NAME/INSTANCE).
struct DestinationName {
  std::string queue;
  std::string instance;  ///< empty for the queue itself
};

/// NAME/INSTANCE, or NAME alone, taken apart at its first '/'.
DestinationName splitDestination(std::string_view name);

/// The options of the first line of the lpoptions text |text| that is
/// |destination|'s own (its queue and its instance, or no instance, alike
/// but for letters' case): the rest of that line; none when no line is.
std::optional<std::string> lpoptionsOf(std::string_view text, const DestinationName& destination);

/// The destination of the first Default line of the lpoptions text |text|
/// (NAME or NAME/INSTANCE), or the empty text.
std::string lpoptionsDefault(std::string_view text);

/// The destination lp prints on before it asks the scheduler: LPDEST,
/// PRINTER (but "lp"), then the Default line of the user's lpoptions, then
/// the system's; the empty text when none names one.
std::string userDefaultDestination();

/// An option of a job: its name and value, as libcups takes them apart.
using JobOption = std::pair<std::string, std::string>;

/// The options that lp gives a job on |destination| from the lpoptions
/// files: those of its line in the system's file, with those of its line
/// in the user's over them. An instance has its own line's alone (lpoptions
/// writes its queue's options into it when it makes it), and none without
/// one. Read from the files alone: nothing is asked of the scheduler.
std::vector<JobOption> savedOptions(const CupsLibrary& cups, const DestinationName& destination);

/// The paper that saved |options| name for the job, as the print system
/// takes them: the first value of media (a list of a size, a source, a
/// type...) that names a size, by its PWG name (na_legal_8.5x14in), its
/// IPP name (iso-a4, na-letter) or its PPD name (A4, Letter, Legal), else
/// that of PageSize (a PPD's); none where neither names one. Its stock is
/// plain.
std::optional<PaperSize> savedPaper(const CupsLibrary& cups, const std::vector<JobOption>& options);

}  // namespace pagitor

#endif  // PAGITOR_HOST_PRINTERS_LPOPTIONS_H_
