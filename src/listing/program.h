#ifndef PAGITOR_LISTING_PROGRAM_H_
#define PAGITOR_LISTING_PROGRAM_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace pagitor {

class FileLayer;
class Keyboard;
class LineEditor;
class ListingLoop;
class PageHeader;
class ScreenChannel;
class StringStore;
class Termination;
class TextScreen;
class Trap;
struct ListingState;
struct NamedFile;

/// The components the program's flow drives.
struct ProgramParts {
  ListingState& state;
  Trap& trap;
  StringStore& store;
  FileLayer& files;
  TextScreen& screen;
  ScreenChannel& channel;
  Keyboard& keyboard;
  LineEditor& editor;
  PageHeader& header;
  ListingLoop& listing;
  Termination& termination;
};

/// The program's main flow: notice screen, file-name request, listing.
class Program {
 public:
  /// Drives |parts|; the store gets |storeBytes| at the preparation of the run.
  Program(const ProgramParts& parts, std::size_t storeBytes) : p_(parts), storeBytes_(storeBytes) {}

  /// The whole run, up to its end; leaves by an exception only (ProgramEnd or Error).
  [[noreturn]] void run();
  /// Everything before the listing: the run prepared and the trap armed,
  /// the notice screen and its key, the date and time, the screen reset,
  /// the file name asked for, the file opened and page 1's header printed.
  void startListing();
  /// The run of |file|, a file the host names, without the dialogue: the
  /// run prepared and the trap armed, the date and time, the file opened by
  /// its host path and listed with headers that show headerName(its
  /// shownName); leaves as run() does.
  [[noreturn]] void listNamedFile(const NamedFile& file);
  /// The name a header shows for a file named |name|: the name itself when
  /// it fits between the time and the page number (kHeaderNameBytes), else
  /// "..." and as much of its end as fits, which names the file itself.
  static std::string headerName(std::string_view name);
  /// The room for the file's name in a header's line.
  static constexpr std::size_t kHeaderNameBytes = 39;
  /// The notice screen and the wait for a key.
  void showNoticeScreen();
  /// The request for the file name and the entry, until the answer is not empty.
  void askFileName();

 private:
  ProgramParts p_;
  std::size_t storeBytes_;
};

}  // namespace pagitor

#endif  // PAGITOR_LISTING_PROGRAM_H_
