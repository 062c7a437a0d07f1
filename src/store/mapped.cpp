/*
 * Wraps mmap, munmap and madvise for private anonymous memory. MappedBytes owns one such mapping,
 * moves it by taking the pointer and size and leaving the source empty, and unmaps it on
 * destruction or move assignment.
 */
#include "store/mapped.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace lumetra {

void* MapAnonymous(std::size_t bytes, bool reserve_only) {
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (reserve_only ? MAP_NORESERVE : 0);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void Unmap(void* p, std::size_t bytes) {
  // Null is skipped, so a default-constructed or moved-from MappedBytes is destroyed without a
  // system call.
  if (p) munmap(p, bytes);
}

void DiscardPages(void* p, std::size_t bytes) { madvise(p, bytes, MADV_DONTNEED); }

void AdviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
}

MappedBytes::MappedBytes(std::size_t bytes) {
  if (bytes == 0) return;
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  // Rounded up to whole 2 MiB units: 3,000,000 bytes become 4,194,304, and that rounded size is
  // the one later passed to munmap.
  bytes_ = (bytes + kHuge - 1) / kHuge * kHuge;
  void* p = MapAnonymous(bytes_, false);
  if (!p) throw std::bad_alloc();
  AdviseHugePages(p, bytes_);
  data_ = p;
}

MappedBytes::MappedBytes(MappedBytes&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), bytes_(std::exchange(o.bytes_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& o) noexcept {
  if (this != &o) {
    Unmap(data_, bytes_);
    data_ = std::exchange(o.data_, nullptr);
    bytes_ = std::exchange(o.bytes_, 0);
  }
  return *this;
}

MappedBytes::~MappedBytes() { Unmap(data_, bytes_); }

}  // namespace lumetra
