#ifndef PAGITOR_LISTING_PROGRAM_H_
#define PAGITOR_LISTING_PROGRAM_H_

#include <cstddef>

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
