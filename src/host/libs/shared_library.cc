#include "host/libs/shared_library.h"

#include <dlfcn.h>

namespace pagitor {

void* openSharedLibrary(const char* soname) {
  return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* findSymbol(void* library, const char* name) {
  // A null handle would search the program's own symbols instead.
  return library == nullptr ? nullptr : ::dlsym(library, name);
}

}  // namespace pagitor
