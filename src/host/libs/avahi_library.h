#ifndef PAGITOR_HOST_LIBS_AVAHI_LIBRARY_H_
#define PAGITOR_HOST_LIBS_AVAHI_LIBRARY_H_

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include "host/libs/shared_library.h"

namespace pagitor {

// The functions of Avahi's client libraries that the DNS-SD look calls.
// clang-format off
#define PAGITOR_AVAHI_COMMON_FUNCTIONS(X) \
  X(avahi_free) \
  X(avahi_simple_poll_free) \
  X(avahi_simple_poll_get) \
  X(avahi_simple_poll_iterate) \
  X(avahi_simple_poll_new) \
  X(avahi_string_list_find) \
  X(avahi_string_list_get_pair)
#define PAGITOR_AVAHI_CLIENT_FUNCTIONS(X) \
  X(avahi_client_free) \
  X(avahi_client_new) \
  X(avahi_service_browser_free) \
  X(avahi_service_browser_new) \
  X(avahi_service_resolver_free) \
  X(avahi_service_resolver_new)
// clang-format on

/// Avahi's client libraries (libavahi-common.so.3 and libavahi-client.so.3,
/// which talk to the Avahi daemon over the system bus), loaded when a
/// printer is looked for by DNS-SD, as libcups is: a run that never does so
/// never maps them. They stay for the rest of the run.
class AvahiLibrary {
 public:
  /// Loads both libraries and finds their functions.
  AvahiLibrary();

  /// Whether both libraries and every function were found.
  bool loaded() const { return loaded_; }

  PAGITOR_AVAHI_COMMON_FUNCTIONS(PAGITOR_FUNCTION_MEMBER)
  PAGITOR_AVAHI_CLIENT_FUNCTIONS(PAGITOR_FUNCTION_MEMBER)

 private:
  bool loaded_ = false;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_LIBS_AVAHI_LIBRARY_H_
