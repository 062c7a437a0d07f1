#include "ingest/line_pipeline.h"

#include <algorithm>
#include <cstring>

#include "store/store.h"

namespace lumetra {

namespace {

constexpr std::size_t kBatchLines = 2048;
// Lines of the longest kind would otherwise make a batch 16 MB: the batches in flight stay
// a few megabytes, whatever the file holds.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
constexpr int kBatchesInFlight = 6;
// A reader that ran out of batches sleeps until this many are free again: woken for every
// batch, both threads would spend their time in the scheduler.
constexpr std::size_t kRefill = 3;

}  // namespace

void LinePipeline::Batch::Clear() {
  if (!text)
    text = std::make_unique_for_overwrite<char[]>(kBatchBytes + LINE_BUFF_TYPE::kCapacity + 1);
  text_size = 0;
  start.clear();
  length.clear();
  field_start.clear();
  cn.clear();
  fields.clear();
  line_number.clear();
  end_offset = 0;
  last = false;
}

LinePipeline::LinePipeline(LineFile& file) : file_(file) {
  for (int i = 0; i < kBatchesInFlight; ++i) spare_.push_back(std::make_unique<Batch>());
  thread_ = std::thread([this] { Produce(); });
}

LinePipeline::~LinePipeline() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  free_.notify_all();
  thread_.join();
}

void LinePipeline::Produce() {
  LineCommas commas;
  for (;;) {
    std::unique_ptr<Batch> batch;
    {
      std::unique_lock lock(mutex_);
      if (spare_.empty()) free_.wait(lock, [&] { return stop_ || spare_.size() >= kRefill; });
      if (stop_) return;
      batch = std::move(spare_.front());
      spare_.pop_front();
    }
    batch->Clear();
    while (batch->start.size() < kBatchLines && batch->text_size < kBatchBytes) {
      const std::int32_t n = ReadLineInto(file_, batch->text.get() + batch->text_size, commas);
      batch->start.push_back(static_cast<std::int32_t>(batch->text_size));
      batch->length.push_back(n);
      batch->line_number.push_back(file_.LineNumber());
      // Split here: the parser's thread is the busier one.
      const std::size_t at = batch->fields.size();
      const auto count = static_cast<std::size_t>(FieldCount(commas.count));
      batch->fields.resize(at + 2 * count);
      batch->field_start.push_back(static_cast<std::int32_t>(at));
      batch->cn.push_back(SplitFields(commas.at, commas.count, n, batch->fields.data() + at,
                                      batch->fields.data() + at + count));
      batch->text_size += static_cast<std::size_t>(n);
      // The reading stops at the first empty line: nothing after it is ever needed.
      if (n == 0) {
        batch->last = true;
        break;
      }
    }
    batch->end_offset = file_.BytesRead();
    const bool last = batch->last;
    {
      std::lock_guard lock(mutex_);
      full_.push_back(std::move(batch));
    }
    ready_.notify_one();
    if (last) return;
  }
}

std::int32_t LinePipeline::Next() {
  if (!current_ || index_ == current_->start.size()) {
    if (current_ && current_->last) return 0;
    std::unique_lock lock(mutex_);
    if (current_) {
      spare_.push_back(std::move(current_));
      if (spare_.size() == kRefill) free_.notify_one();
    }
    ready_.wait(lock, [&] { return !full_.empty(); });
    current_ = std::move(full_.front());
    full_.pop_front();
    index_ = 0;
  }
  const Batch& b = *current_;
  const std::size_t i = index_++;
  const std::int32_t n = b.length[i];
  line_number_ = b.line_number[i];
  bytes_delivered_ = i + 1 == b.start.size() ? b.end_offset : bytes_delivered_ + n + 2;
  LineBuff.n = n;
  if (n == 0) return 0;
  LINE_BUFF_TYPE& lb = LineBuff;
  lb.str = std::string_view(b.text.get() + b.start[i], static_cast<std::size_t>(n));
  lb.cn = b.cn[i];
  const std::size_t count = static_cast<std::size_t>(lb.cn) + 1;
  const std::int32_t* const fields = b.fields.data() + b.field_start[i];
  std::memcpy(lb.pos, fields, count * sizeof(std::int32_t));
  std::memcpy(lb.len, fields + count, count * sizeof(std::int32_t));
  return n;
}

}  // namespace lumetra
