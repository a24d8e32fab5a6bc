#include "host/libs/avahi_library.h"

namespace pagitor {

AvahiLibrary::AvahiLibrary() {
  void* library = openSharedLibrary("libavahi-common.so.3");
  loaded_ = library != nullptr;
  PAGITOR_AVAHI_COMMON_FUNCTIONS(PAGITOR_FIND_FUNCTION)
  library = openSharedLibrary("libavahi-client.so.3");
  loaded_ = library != nullptr && loaded_;
  PAGITOR_AVAHI_CLIENT_FUNCTIONS(PAGITOR_FIND_FUNCTION)
}

}  // namespace pagitor
