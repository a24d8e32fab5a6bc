#include "host/libs/cairo_library.h"

namespace pagitor {

CairoLibrary::CairoLibrary() {
  void* library = openSharedLibrary("libcairo.so.2");
  loaded_ = library != nullptr;
  PAGITOR_CAIRO_FUNCTIONS(PAGITOR_FIND_FUNCTION)
  library = openSharedLibrary("libfontconfig.so.1");
  loaded_ = loaded_ && library != nullptr;
  PAGITOR_FONTCONFIG_FUNCTIONS(PAGITOR_FIND_FUNCTION)
  library = openSharedLibrary("libfreetype.so.6");
  loaded_ = loaded_ && library != nullptr;
  PAGITOR_FREETYPE_FUNCTIONS(PAGITOR_FIND_FUNCTION)
}

}  // namespace pagitor
