// Commits the store's pages on the second core ahead of the reader, so that the operating
// system's zero-filling of fresh pages overlaps with parsing instead of following it. Only
// the head array and the blocks the reader has written so far: an empty block stays empty.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace lumetra {

class DataBufPrefetcher {
 public:
  DataBufPrefetcher();
  ~DataBufPrefetcher();
  DataBufPrefetcher(const DataBufPrefetcher&) = delete;
  DataBufPrefetcher& operator=(const DataBufPrefetcher&) = delete;

  // Asks for records [0, upto) of the heads and of the blocks in `blocks` (bit b for block b)
  // to be committed. Cheap; call it as often as convenient.
  void Request(std::int32_t upto, std::uint32_t blocks);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::int32_t requested_ = 0;
  std::uint32_t blocks_ = 0;
  std::int32_t done_ = 0;
  std::uint32_t done_blocks_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace lumetra
