#include "host/process/memory_reserve.h"

#include <sys/mman.h>

#include <atomic>
#include <new>

namespace pagitor {
namespace {

// The reserve that the new-handler gives back; null while none is held.
std::atomic<MemoryReserve*> activeReserve{nullptr};

// Called by operator new when the system refuses memory.
void onAllocationFailure() {
  if (MemoryReserve* reserve = activeReserve.load()) reserve->release();
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve(std::size_t bytes) : bytes_(bytes) {
  // A mapping of its own, so that giving it back returns the address space
  // (which is what a limit on it counts) and not only heap that stays mapped.
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return;
  MemoryReserve* expected = nullptr;
  if (!activeReserve.compare_exchange_strong(expected, this)) {
    ::munmap(block, bytes);
    return;
  }
  block_ = block;
  std::set_new_handler(onAllocationFailure);
}

MemoryReserve::~MemoryReserve() { release(); }

void MemoryReserve::release() noexcept {
  if (block_ == nullptr) return;
  MemoryReserve* expected = this;
  activeReserve.compare_exchange_strong(expected, nullptr);
  std::set_new_handler(nullptr);
  ::munmap(block_, bytes_);
  block_ = nullptr;
}

}  // namespace pagitor
