#include "store/prefetch.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>

#include "store/store.h"

namespace lumetra {

DataBufPrefetcher::DataBufPrefetcher() : thread_([this] { Run(); }) {}

DataBufPrefetcher::~DataBufPrefetcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void DataBufPrefetcher::Request(std::int32_t upto, std::uint32_t blocks) {
  upto = std::min(upto, kMaxRecords);
  {
    std::lock_guard lock(mutex_);
    // Asked again only when well ahead of the last request: every wake-up costs both cores.
    constexpr std::int32_t kSlack = 8192;
    if (upto <= requested_ + kSlack && (blocks & ~blocks_) == 0) return;
    requested_ = std::max(requested_, upto);
    blocks_ |= blocks;
  }
  wake_.notify_one();
}

void DataBufPrefetcher::Run() {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kStep = std::size_t{4} << 20;  // bytes per system call
  // Bytes committed so far of the head array (index 0) and of each block (1 + b); every
  // array starts on a page.
  std::size_t committed[1 + kBlocks] = {};
  for (;;) {
    std::int32_t target;
    std::uint32_t blocks;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || requested_ > done_ || blocks_ != done_blocks_; });
      if (stop_) return;
      target = requested_;
      blocks = blocks_;
    }
    // Round-robin over the arrays, a step at a time, so that all of them stay ahead.
    for (bool more = true; more;) {
      more = false;
      for (int a = 0; a <= kBlocks; ++a) {
        if (a > 0 && !(blocks & (1u << (a - 1)))) continue;
        char* const base = a == 0 ? reinterpret_cast<char*>(DataHead())
                                  : reinterpret_cast<char*>(detail::BlockArray(a - 1));
        const std::size_t size = a == 0 ? sizeof(RECORD_HEAD) : sizeof(CH_DATA_TYPE);
        constexpr std::size_t kPage = 4096;
        const std::size_t end =
            (size * static_cast<std::size_t>(target) + kPage - 1) / kPage * kPage;
        if (committed[a] >= end) continue;
        const std::size_t len = std::min(kStep, end - committed[a]);
        // Writes nothing: only makes the pages present, so it never races with the reader.
        if (madvise(base + committed[a], len, MADV_POPULATE_WRITE) != 0) return;
        committed[a] += len;
        more = true;
      }
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    std::lock_guard lock(mutex_);
    done_ = target;
    done_blocks_ = blocks;
  }
#else
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return stop_; });
#endif
}

}  // namespace lumetra
