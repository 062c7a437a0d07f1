// Reads lines on a second thread, ahead of the parser: the byte rules of ReadLine and the
// comma search run there, the row parsers here. The lines and their order are exactly those
// ReadLine would give.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "ingest/line_reader.h"

namespace lumetra {

// Which batches the reader parses ahead once it may: those read while the parser is behind;
// tests compare every batch with none.
enum class AheadPolicy { kWhenBehind, kAlways, kNever };
inline AheadPolicy ParseAheadPolicy = AheadPolicy::kWhenBehind;

class LinePipeline {
 public:
  explicit LinePipeline(LineFile& file);
  ~LinePipeline();
  LinePipeline(const LinePipeline&) = delete;
  LinePipeline& operator=(const LinePipeline&) = delete;

  // The next line into LineBuff, already split into fields (LineBuff.str views the
  // pipeline's copy of it). Returns its length; 0 for an empty line or the end of the file.
  std::int32_t Next();

  // The file's line on which the line Next returned last began (see LineFile::LineNumber).
  long LineNumber() const { return line_number_; }
  // Bytes of the file up to the line Next returned last (approximately).
  std::int64_t BytesDelivered() const { return bytes_delivered_; }

  // From now on, a batch read while the parser is behind is also parsed on the reading
  // thread, its lines as data rows of the recording being read: from `background` (CurData
  // as it stands: what no data row writes stays as it is there), with line counter `ln`.
  // The first `used_bytes` of each accepted row's CurData are kept for TakeParsed.
  void ParseAhead(const DATA_TYPE& background, std::int32_t ln, std::size_t used_bytes);

  // When the line Next returned last was parsed ahead and accepted: its row into CurData,
  // its noted effects made, and true. False otherwise: the line is to be parsed as usual
  // (it may mark an event, or fail, and does that in its turn).
  bool TakeParsed();

 private:
  struct Line {
    std::int32_t start, length;
    // Its fields, split on the reading thread: their starts from fields[field_start], then
    // their lengths, cn + 1 of each.
    std::int32_t field_start, cn;
    long line_number;
    bool accepted;  // parsed ahead into the batch's rows, and taken as it was parsed
    AheadNotes notes;
  };
  // Filled without being cleared first: every field is written before it is read.
  struct Batch {
    // Lines are read straight into it: room for the batch's bytes and one more line.
    std::unique_ptr<char[]> text;
    std::size_t text_size = 0;
    std::unique_ptr<Line[]> lines;
    std::size_t count = 0;
    std::unique_ptr<std::int32_t[]> fields;
    std::size_t fields_used = 0;
    std::int64_t end_offset = 0;  // file bytes consumed when the batch was closed
    // Rows parsed ahead: line i's at rows[i * used bytes] when it is accepted.
    bool ahead = false;
    std::unique_ptr<char[]> rows;
    bool last = false;  // the line stream ends with this batch
    void Clear();
  };

  // The line into LineBuff, split into its fields unless `with_fields` is false.
  static void ToLineBuff(const Batch& batch, const Line& line, bool with_fields);
  void Produce();
  void ParseBatch(Batch& batch);

  LineFile& file_;
  std::mutex mutex_;
  std::condition_variable ready_, free_;
  std::deque<std::unique_ptr<Batch>> full_, spare_;
  bool stop_ = false;
  std::unique_ptr<Batch> current_;
  std::size_t index_ = 0;
  long line_number_ = 0;
  std::int64_t bytes_delivered_ = 0;
  bool parsed_ = false;  // the line Next returned last was parsed ahead and accepted
  // Parsing ahead (see ParseAhead): set under mutex_, then only read by the reader.
  bool ahead_ = false;
  std::unique_ptr<DATA_TYPE> background_;
  std::int32_t ahead_ln_ = 0;
  std::size_t used_bytes_ = 0;
  std::thread thread_;
};

}  // namespace lumetra
