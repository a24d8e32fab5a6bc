#include "host/libs/cups_library.h"

namespace pagitor {

CupsLibrary::CupsLibrary() {
  void* library = openSharedLibrary("libcups.so.2");
  loaded_ = library != nullptr;
  PAGITOR_CUPS_FUNCTIONS(PAGITOR_FIND_FUNCTION)
}

}  // namespace pagitor
