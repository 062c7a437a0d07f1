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

void DataBufPrefetcher::Request(std::int32_t upto) {
  upto = std::min(upto, kMaxRecords);
  {
    std::lock_guard lock(mutex_);
    if (upto <= requested_) return;
    requested_ = upto;
  }
  wake_.notify_one();
}

void DataBufPrefetcher::Run() {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kStep = std::size_t{4} << 20;  // bytes per system call
  const auto base = reinterpret_cast<std::uintptr_t>(DataBuf);
  std::uintptr_t committed = base;  // page-aligned: the buffer starts on a page
  for (;;) {
    std::int32_t target;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || requested_ > done_; });
      if (stop_) return;
      target = requested_;
    }
    const std::uintptr_t end = base + sizeof(DATA_TYPE) * static_cast<std::size_t>(target);
    while (committed < end) {
      const std::size_t len = std::min<std::size_t>(kStep, end - committed);
      // Writes nothing: only makes the pages present, so it never races with the reader.
      if (madvise(reinterpret_cast<void*>(committed), len, MADV_POPULATE_WRITE) != 0) return;
      committed += len;
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
    }
    std::lock_guard lock(mutex_);
    done_ = target;
  }
#else
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return stop_; });
#endif
}

}  // namespace lumetra
