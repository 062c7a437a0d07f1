#include "ingest/line_pipeline.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "ingest/parsers.h"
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
// Batches waiting for the parser from which the reader parses the batch it has just read
// itself: the parser is then the slower thread, and the reader would only wait for it.
constexpr std::size_t kBehind = 2;

}  // namespace

void LinePipeline::ToLineBuff(const Batch& batch, const Line& line, bool with_fields) {
  LINE_BUFF_TYPE& lb = LineBuff;
  lb.n = line.length;
  lb.str = std::string_view(batch.text.get() + line.start, static_cast<std::size_t>(line.length));
  lb.cn = line.cn;
  if (!with_fields) return;
  const std::size_t count = static_cast<std::size_t>(lb.cn) + 1;
  const std::int32_t* const fields = batch.fields.get() + line.field_start;
  std::memcpy(lb.pos, fields, count * sizeof(std::int32_t));
  std::memcpy(lb.len, fields + count, count * sizeof(std::int32_t));
}

void LinePipeline::Batch::Clear() {
  if (!text) {
    text = std::make_unique_for_overwrite<char[]>(kBatchBytes + LINE_BUFF_TYPE::kCapacity + 1);
    lines = std::make_unique_for_overwrite<Line[]>(kBatchLines);
    fields = std::make_unique_for_overwrite<std::int32_t[]>(kBatchLines * 2 *
                                                            LINE_BUFF_TYPE::kMaxFields);
  }
  text_size = 0;
  count = 0;
  fields_used = 0;
  end_offset = 0;
  ahead = false;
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
    while (batch->count < kBatchLines && batch->text_size < kBatchBytes) {
      const std::int32_t n = ReadLineInto(file_, batch->text.get() + batch->text_size, commas);
      Line& line = batch->lines[batch->count++];
      line.start = static_cast<std::int32_t>(batch->text_size);
      line.length = n;
      line.line_number = file_.LineNumber();
      line.accepted = false;
      // Split here: the parser's thread is the busier one.
      const std::size_t at = batch->fields_used;
      const auto count = static_cast<std::size_t>(FieldCount(commas.count));
      batch->fields_used += 2 * count;
      line.field_start = static_cast<std::int32_t>(at);
      line.cn = SplitFields(commas.at, commas.count, n, batch->fields.get() + at,
                            batch->fields.get() + at + count);
      batch->text_size += static_cast<std::size_t>(n);
      // The reading stops at the first empty line: nothing after it is ever needed.
      if (n == 0) {
        batch->last = true;
        break;
      }
    }
    batch->end_offset = file_.BytesRead();
    const bool last = batch->last;
    bool parse;
    {
      std::lock_guard lock(mutex_);
      parse = ahead_ && (ParseAheadPolicy == AheadPolicy::kAlways ||
                         (ParseAheadPolicy == AheadPolicy::kWhenBehind && full_.size() >= kBehind));
    }
    if (parse) ParseBatch(*batch);
    {
      std::lock_guard lock(mutex_);
      full_.push_back(std::move(batch));
    }
    ready_.notify_one();
    if (last) return;
  }
}

void LinePipeline::ParseAhead(const DATA_TYPE& background, std::int32_t ln,
                              std::size_t used_bytes) {
  auto copy = std::make_unique<DATA_TYPE>(background);
  std::lock_guard lock(mutex_);
  if (ahead_) return;
  background_ = std::move(copy);
  ahead_ln_ = ln;
  used_bytes_ = std::min(used_bytes, sizeof(DATA_TYPE));
  ahead_ = true;
}

// A data row's parser writes the same parts of CurData whatever the row holds, and the rest
// stays as it was before the first row: a row parsed here from the background is the row
// parsed in its turn.
void LinePipeline::ParseBatch(Batch& batch) {
  batch.ahead = true;
  if (!batch.rows) batch.rows = std::make_unique_for_overwrite<char[]>(kBatchLines * used_bytes_);
  CurData = *background_;
  LineBuff.ln = ahead_ln_;
  for (std::size_t i = 0; i < batch.count; ++i) {
    Line& line = batch.lines[i];
    if (line.length == 0) break;
    ToLineBuff(batch, line, true);
    line.notes = AheadNotes{};
    ParsingAhead = &line.notes;
    bool bad;
    try {
      bad = InterpretLine();
    } catch (const std::exception&) {  // the row fails again in its turn, and says why
      bad = true;
    }
    ParsingAhead = nullptr;
    if (bad || line.notes.mark) {
      // A row left half-parsed leaves nothing behind for the rows after it.
      CurData = *background_;
      continue;
    }
    line.accepted = true;
    std::memcpy(batch.rows.get() + i * used_bytes_, &CurData, used_bytes_);
  }
}

bool LinePipeline::TakeParsed() {
  if (!parsed_) return false;
  const std::size_t i = index_ - 1;
  std::memcpy(&CurData, current_->rows.get() + i * used_bytes_, used_bytes_);
  const AheadNotes& notes = current_->lines[i].notes;
  if (notes.end_time) EndTime = notes.end_time_value;
  return true;
}

std::int32_t LinePipeline::Next() {
  if (!current_ || index_ == current_->count) {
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
  const Line& line = b.lines[i];
  const std::int32_t n = line.length;
  line_number_ = line.line_number;
  bytes_delivered_ = i + 1 == b.count ? b.end_offset : bytes_delivered_ + n + 2;
  parsed_ = n != 0 && line.accepted;
  if (n == 0) {
    LineBuff.n = 0;
    return 0;
  }
  ToLineBuff(b, line, !parsed_);  // a row parsed ahead is not looked at field by field again
  return n;
}

}  // namespace lumetra
