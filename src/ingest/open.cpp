#include "ingest/open.h"

#include <algorithm>
#include <optional>

#include "ingest/convert.h"
#include "ingest/line_pipeline.h"
#include "ingest/line_reader.h"
#include "ingest/parsers.h"
#include "store/prefetch.h"
#include "store/store.h"
#include "store/view_state.h"

namespace lumetra {

namespace {

void ResetForOpen() {
  ResetStoreForOpen();
  // The previous recording's pages go back to the system, so that a smaller recording
  // after a larger one holds only what it needs.
  ReleaseStore();
  CursorIndex = -1;
  VertOffset = 0;
  SamplesPerPixel = 1;
  StatusBarText.clear();
}

// Keeps the buffer's pages committed a little ahead of the rows still to come.
class Lookahead {
 public:
  void Advance(const LinePipeline& lines, std::int64_t file_size) {
    if ((DataCount & 1023) != 0) return;
    if (!prefetcher_) prefetcher_.emplace();
    const double done = static_cast<double>(lines.BytesDelivered());
    const double per_line = done / static_cast<double>(std::max(1L, lines.LineNumber()));
    const double rows_left =
        std::max(0.0, static_cast<double>(file_size) - done) / std::max(1.0, per_line);
    std::uint32_t blocks = 0;
    // The blocks written densely, as far as the latest record shows: a block that only
    // carries a rare mark would be committed whole for nothing.
    for (int b = 0; b < kBlocks; ++b)
      if (BlockWrittenTo(b) == DataCount) blocks |= 1u << b;
    prefetcher_->Request(DataCount + static_cast<std::int32_t>(std::min(rows_left + 1, 32768.0)),
                         blocks);
  }

 private:
  std::optional<DataBufPrefetcher> prefetcher_;
};

// How much of CurData the format's parser can have made non-zero: measurement files fill
// only the raw blocks of their channels.
std::size_t UsedBytes() {
  if (IsProcFile) return sizeof(DATA_TYPE);
  const int top = DeviceType == -1 ? FileCh : ChCount;
  if (top < 1 || top > kChannels) return sizeof(DATA_TYPE);
  return RecordBytesThrough(kRawBlock(top - 1));
}

// The read loop. Returns true when the last line was not accepted.
bool ReadLoop(LinePipeline& lines, std::int64_t file_size, UserInterface& ui) {
  bool bad = false;
  Lookahead lookahead;
  do {
    if (lines.Next() == 0) break;
    bad = lines.TakeParsed() ? false : InterpretLine();
    if (DeviceType != 0) ++LineBuff.ln;
    if (LineBuff.ln >= FirstDataLn(DeviceType, IsProcFile)) {
      if (!bad) {
        AppendCurData(UsedBytes());
        // From the first record on, every line is a data row of the format now known.
        if (DataCount == 1 && !IsProcFile) lines.ParseAhead(CurData, LineBuff.ln, UsedBytes());
      } else if (DataCount > 0) {
        AppendReplacementRow(UsedBytes());
        bad = false;
      }
      lookahead.Advance(lines, file_size);
    }
    if (DataCount >= kMaxRecords) {
      ui.ShowMessage(kTitleError, kMsgUnableToReadAnymore);
      break;
    }
  } while (!bad);
  return bad;
}

}  // namespace

OpenResult OpenRecording(const std::string& path, UserInterface& ui) {
  LineFile file;
  if (!file.Open(path)) return OpenResult::kNotOpened;
  BusyCursor busy(ui, true);
  ResetForOpen();
  if (file.IsUtf16()) {
    // Read on, it would give at best an empty recording without a word.
    busy.End();
    ui.ShowMessage(kTitleError, kMsgUtf16);
    return OpenResult::kFormatError;
  }
  bool bad = false;
  long failed_line = 0;
  std::string failure;
  {
    LinePipeline lines(file);
    try {
      bad = ReadLoop(lines, file.Size(), ui);
    } catch (const ConvertError& e) {
      failed_line = lines.LineNumber();
      failure = e.what();
    }
  }
  file.Close();
  // A row that failed half-way was never stored, but its event may already be marked.
  DropMarksFrom(DataCount);
  if (failed_line > 0) {
    busy.End();
    ui.ShowMessage(kTitleError, "Line " + std::to_string(failed_line) + ": " + failure);
    return OpenResult::kConversionError;
  }
  busy.End();
  if (bad) {
    ui.ShowMessage(kTitleError, kMsgDataFormatError);
    DataCount = 0;
    DropMarksFrom(0);
    return OpenResult::kFormatError;
  }
  return DataCount > 0 ? OpenResult::kLoaded : OpenResult::kEmpty;
}

}  // namespace lumetra
