#include "host/printers/advertised_printer.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "host/libs/avahi_library.h"

namespace pagitor {
namespace {

// The longest destination name CUPS makes of a service's name.
constexpr std::size_t kLongestQueueName = 127;
// How long the look's thread waits for the daemon before it looks whether
// the look still wants an answer.
constexpr int kStepMilliseconds = 50;

// A look under way: what the look and its thread share. The thread keeps
// it as long as it runs, the look as long as it waits.
struct Search {
  explicit Search(std::string wanted)
      : name(std::move(wanted)), done(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Search() {
    if (done >= 0) ::close(done);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  void offer(const AdvertisedPrinter& printer) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!found || (printer.secure && !found->secure)) found = printer;
  }
  std::optional<AdvertisedPrinter> take() {
    const std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(found, std::nullopt);
  }

  const std::string name;
  const int done;                      // readable once the thread has ended its look
  std::atomic<bool> abandoned{false};  // the look waits no longer
  std::atomic<bool> finished{false};   // the thread has ended its look
  std::mutex mutex;
  std::optional<AdvertisedPrinter> found;  // the best match so far
};

struct Asking;

// One browser of the thread's look (one service type), and what it told.
struct Browse {
  Asking* asking;
  bool secure;
  bool cacheTold = false;  // every record that the daemon had is told
  bool allTold = false;    // all that it will find for now is told
  int resolving = 0;       // matches of the name being resolved
};

// A match being resolved: its host's name and address, its port and record.
struct Resolve {
  Browse* browse;
  AvahiServiceResolver* resolver = nullptr;
  bool told = false;
};

// The thread's side: the daemon asked through Avahi's client library.
struct Asking {
  Asking(const AvahiLibrary& library, Search& wanted) : avahi(library), search(wanted) {}

  // Whether the look has its answer: a printer over TLS; one without TLS
  // when no record over TLS for it is told or being resolved; or none when
  // every browser has told all and nothing is being resolved.
  bool ended() const {
    if (failed) return true;
    if (foundSecure) return true;
    if (foundPlain) return secure.cacheTold && secure.resolving == 0;
    return plain.allTold && secure.allTold && plain.resolving == 0 && secure.resolving == 0;
  }

  const AvahiLibrary& avahi;
  Search& search;
  AvahiClient* client = nullptr;
  bool failed = false;  // the daemon went, or failed the look
  bool foundPlain = false;
  bool foundSecure = false;
  Browse plain{this, false};
  Browse secure{this, true};
  std::list<Resolve> resolves;
};

void clientChanged(AvahiClient*, AvahiClientState state, void* data) {
  if (state == AVAHI_CLIENT_FAILURE) static_cast<Asking*>(data)->failed = true;
}

// The value of |key| in the record |txt|; empty when it has none.
std::string recordValue(const AvahiLibrary& avahi, AvahiStringList* txt, const char* key) {
  AvahiStringList* pair = avahi.avahi_string_list_find(txt, key);
  char* name = nullptr;
  char* value = nullptr;
  if (pair == nullptr || avahi.avahi_string_list_get_pair(pair, &name, &value, nullptr) != 0) {
    return {};
  }
  std::string text = value != nullptr ? value : "";
  avahi.avahi_free(name);
  avahi.avahi_free(value);
  return text;
}

void resolved(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol,
              AvahiResolverEvent event, const char*, const char*, const char*, const char* host,
              const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt,
              AvahiLookupResultFlags, void* data) {
  auto& resolve = *static_cast<Resolve*>(data);
  if (resolve.told) return;  // a resolver goes on telling of changes
  resolve.told = true;
  --resolve.browse->resolving;
  if (event != AVAHI_RESOLVER_FOUND || host == nullptr || address == nullptr) return;
  Asking& asking = *resolve.browse->asking;
  AdvertisedPrinter printer;
  printer.host = host;
  printer.port = port;
  printer.secure = resolve.browse->secure;
  const std::string path = recordValue(asking.avahi, txt, "rp");
  printer.resource = path.starts_with('/') ? path : "/" + path;
  if (address->proto == AVAHI_PROTO_INET) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = address->data.ipv4.address;
    std::memcpy(&printer.address, &in, sizeof in);
    printer.addressLength = sizeof in;
  } else if (address->proto == AVAHI_PROTO_INET6) {
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    std::memcpy(&in6.sin6_addr, address->data.ipv6.address, sizeof in6.sin6_addr);
    // A link-local address is of the interface it was found on.
    if (IN6_IS_ADDR_LINKLOCAL(&in6.sin6_addr))
      in6.sin6_scope_id = static_cast<std::uint32_t>(interface);
    std::memcpy(&printer.address, &in6, sizeof in6);
    printer.addressLength = sizeof in6;
  } else {
    return;
  }
  (printer.secure ? asking.foundSecure : asking.foundPlain) = true;
  asking.search.offer(printer);
}

void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
             AvahiLookupResultFlags, void* data) {
  auto& browse = *static_cast<Browse*>(data);
  Asking& asking = *browse.asking;
  switch (event) {
    case AVAHI_BROWSER_NEW: {
      if (name == nullptr ||
          ::strcasecmp(queueNameOfService(name).c_str(), asking.search.name.c_str()) != 0) {
        break;
      }
      // Each interface and protocol it is seen on tells of it: the first
      // resolved is taken.
      Resolve& resolve = asking.resolves.emplace_back(Resolve{&browse});
      resolve.resolver = asking.avahi.avahi_service_resolver_new(
          asking.client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
          static_cast<AvahiLookupFlags>(0), resolved, &resolve);
      if (resolve.resolver != nullptr) {
        ++browse.resolving;
      } else {
        asking.resolves.pop_back();
      }
      break;
    }
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
      browse.cacheTold = true;
      break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_FAILURE:
      browse.cacheTold = browse.allTold = true;
      break;
    case AVAHI_BROWSER_REMOVE:
      break;
  }
}

// The look, on its thread: the daemon's answers until the look ends or is
// abandoned.
void ask(Search& search) {
  const AvahiLibrary avahi;
  if (!avahi.loaded()) return;
  AvahiSimplePoll* poll = avahi.avahi_simple_poll_new();
  if (poll == nullptr) return;
  Asking asking(avahi, search);
  int error = 0;
  asking.client =
      avahi.avahi_client_new(avahi.avahi_simple_poll_get(poll), static_cast<AvahiClientFlags>(0),
                             clientChanged, &asking, &error);
  if (asking.client != nullptr) {
    AvahiServiceBrowser* browsers[2] = {};
    Browse* browses[2] = {&asking.plain, &asking.secure};
    for (int i = 0; i < 2; ++i) {
      browsers[i] =
          avahi.avahi_service_browser_new(asking.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                          browses[i]->secure ? "_ipps._tcp" : "_ipp._tcp", nullptr,
                                          static_cast<AvahiLookupFlags>(0), browsed, browses[i]);
      if (browsers[i] == nullptr) browses[i]->cacheTold = browses[i]->allTold = true;
    }
    while (!search.abandoned.load() && !asking.ended()) {
      if (avahi.avahi_simple_poll_iterate(poll, kStepMilliseconds) != 0) break;
    }
    for (Resolve& resolve : asking.resolves) avahi.avahi_service_resolver_free(resolve.resolver);
    for (AvahiServiceBrowser* browser : browsers) {
      if (browser != nullptr) avahi.avahi_service_browser_free(browser);
    }
    avahi.avahi_client_free(asking.client);
  }
  avahi.avahi_simple_poll_free(poll);
}

}  // namespace

std::string queueNameOfService(std::string_view serviceName) {
  std::string name;
  for (char c : serviceName) {
    if (name.size() >= kLongestQueueName) break;
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alphanumeric) {
      name += c;
    } else if (name.empty() || name.back() != '_') {
      name += '_';
    }
  }
  if (name.size() > 1 && name.back() == '_') name.pop_back();
  return name;
}

AdvertisedLook lookForAdvertisedPrinter(const std::string& name, const PrinterWait& wait) {
  AdvertisedLook look;
  auto search = std::make_shared<Search>(name);
  if (search->done < 0) return look;
  // The thread takes no signal (a break stays the program's) and keeps the
  // search for as long as it runs.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  try {
    std::thread([search] {
      try {
        ask(*search);
      } catch (...) {
        // Nothing found: the look ends all the same.
      }
      search->finished.store(true);
      const std::uint64_t one = 1;
      (void)!::write(search->done, &one, sizeof one);
    }).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return look;
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  while (!search->finished.load()) {
    const PrinterWait::Outcome outcome = wait.poll(search->done, POLLIN);
    if (outcome != PrinterWait::Outcome::kReady) {
      search->abandoned.store(true);
      look.outcome = outcome;
      break;
    }
  }
  look.printer = search->take();
  // A printer found before the deadline is taken even when a better form
  // of it (over TLS) was still being resolved; a break takes nothing.
  if (look.outcome == PrinterWait::Outcome::kBroken) {
    look.printer.reset();
  } else if (look.printer) {
    look.outcome = PrinterWait::Outcome::kReady;
  }
  return look;
}

}  // namespace pagitor
