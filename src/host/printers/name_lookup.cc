#include "host/printers/name_lookup.h"

#include <chrono>
#include <utility>

namespace pagitor {
namespace {

// A name being looked up: what the lookup reads and writes, kept whole
// while it runs (and left so, should it not stop when asked).
struct Lookup {
  std::string host;
  std::string port;
  addrinfo hints{};
  gaicb request{};
};

}  // namespace

FoundAddresses lookUpHost(const std::string& host, int port, const PrinterWait& wait) {
  auto lookup = std::make_unique<Lookup>();
  lookup->host = host;
  lookup->port = std::to_string(port);
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->port.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[] = {&lookup->request};
  FoundAddresses found;
  if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) return found;
  for (;;) {
    const int state = ::gai_error(&lookup->request);
    if (state == 0) {
      found.addresses.reset(lookup->request.ar_result);
      return found;
    }
    if (state != EAI_INPROGRESS) return found;
    found.outcome = wait.pause(std::chrono::milliseconds(10));
    if (found.outcome != PrinterWait::Outcome::kReady) break;
  }
  if (::gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
    (void)lookup.release();  // still in use by the lookup's thread: left to it
  } else if (::gai_error(&lookup->request) == 0) {
    ::freeaddrinfo(lookup->request.ar_result);
  }
  return found;
}

}  // namespace pagitor
