#include "host/cups_library.h"

#include <dlfcn.h>

namespace pagitor {

CupsLibrary::CupsLibrary() {
  void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) return;
  loaded_ = true;
#define PAGITOR_CUPS_FIND(name)                                        \
  name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  loaded_ = loaded_ && name != nullptr;
  PAGITOR_CUPS_FUNCTIONS(PAGITOR_CUPS_FIND)
#undef PAGITOR_CUPS_FIND
}

}  // namespace pagitor
