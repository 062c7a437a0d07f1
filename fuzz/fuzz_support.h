// Shared by the fuzz targets: a user that answers nothing, the input written as files in a
// folder of the process's own, and the invariants of the store after every command.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/controls.h"
#include "store/store.h"
#include "store/user_interface.h"
#include "store/view_state.h"

namespace lumetra::fuzz {

class Quiet : public UserInterface {
 public:
  void ShowMessage(std::string_view, std::string_view) override {}
};

// Reports which invariant broke before aborting, so that a crash file explains itself.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

#define LUMETRA_FUZZ_CHECK(cond)                 \
  do {                                           \
    if (!(cond)) ::lumetra::fuzz::Broken(#cond); \
  } while (0)

// A folder of this process's own under $TMPDIR, removed when the fuzzer ends normally.
// Parallel fuzzers and other users' files in /tmp never collide with it.
inline const std::string& Folder() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* const folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    auto* path = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/lumetra-fuzz-XXXXXX");
    if (!::mkdtemp(path->data())) Broken("a private temporary folder");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return *folder;
}

inline std::string WriteFile(const std::string& name, const void* data, std::size_t size) {
  const std::string path = Folder() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Broken("the input file can be written");
  if (size > 0 && std::fwrite(data, 1, size, f) != size) Broken("the input file is written whole");
  std::fclose(f);
  return path;
}

inline std::string WriteFile(const std::string& name, std::string_view text) {
  return WriteFile(name, text.data(), text.size());
}

inline void RemoveFile(const std::string& name) { ::unlink((Folder() + "/" + name).c_str()); }

// The first rows of an example recording, cut at a line end, so that each run stays cheap.
inline std::string ExampleHead(const char* name, std::size_t rows) {
  const std::string path = std::string(LUMETRA_EXAMPLES_DIR) + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) Broken("the example recording is readable");
  std::string text;
  std::size_t lines = 0;
  for (int c; (c = std::fgetc(f)) != EOF && lines < rows;) {
    text += static_cast<char>(c);
    if (c == '\n') ++lines;
  }
  std::fclose(f);
  return text;
}

// Every mark is -1 or the index of a stored record; a row fills from slot 0 in ascending order.
inline void CheckMarks() {
  for (const auto* table : {&StartMark, &EndMark})
    for (const auto& row : *table) {
      bool empty_seen = false;
      std::int32_t previous = -1;
      for (std::int32_t slot : row) {
        if (slot < 0) {
          LUMETRA_FUZZ_CHECK(slot == -1);
          empty_seen = true;
          continue;
        }
        LUMETRA_FUZZ_CHECK(!empty_seen);
        LUMETRA_FUZZ_CHECK(slot < DataCount);
        LUMETRA_FUZZ_CHECK(slot >= previous);
        previous = slot;
      }
    }
}

inline bool Finite(float v) { return std::isfinite(v); }

// The records hold what the parsers can produce: elapsed times within a day, finite numbers,
// only the three defined flag bits, the reset mark on block 0 alone, and for a result file
// nothing in the raw values.
inline void CheckRecords(std::int32_t from = 0) {
  constexpr std::uint16_t kKnownFlags = kFlagError1 | kFlagError2 | kFlagReset;
  for (std::int32_t r = from; r < DataCount; ++r) {
    const DATA_TYPE& d = DataBuf[r];
    LUMETRA_FUZZ_CHECK(d.time >= 0 && d.time < 1);
    LUMETRA_FUZZ_CHECK(Finite(d.gx) && Finite(d.gy) && Finite(d.gz));
    for (int b = 0; b < kBlocks; ++b) {
      const CH_DATA_TYPE& blk = d.block[b];
      LUMETRA_FUZZ_CHECK((blk.flag & ~kKnownFlags) == 0);
      if (b > 0) LUMETRA_FUZZ_CHECK((blk.flag & kFlagReset) == 0);
      if (b >= kAddBlock) LUMETRA_FUZZ_CHECK(blk.flag == 0);
      if (b < kAddBlock) {
        for (float v : blk.val) {
          LUMETRA_FUZZ_CHECK(Finite(v));
          if (IsProcFile) LUMETRA_FUZZ_CHECK(v == 0);
        }
      }
    }
  }
}

// The recording header and the controls the Open command sets from it. An Open Add that was
// refused at its channel line leaves that line's number in FileCh, whatever it was.
inline void CheckHeader(bool after_open_add = false) {
  LUMETRA_FUZZ_CHECK(DataCount >= 0 && DataCount <= kMaxRecords);
  LUMETRA_FUZZ_CHECK(DeviceType >= -1 && DeviceType <= 4);
  LUMETRA_FUZZ_CHECK(ChCount >= 0 && ChCount <= kChannels);
  LUMETRA_FUZZ_CHECK(std::isfinite(StartTime) && std::isfinite(EndTime));
  LUMETRA_FUZZ_CHECK(SelCh >= 0 && SelCh < kChannels);
  LUMETRA_FUZZ_CHECK(Controls.AveComboBox >= 0 && Controls.AveComboBox < kAveItemCount);
  LUMETRA_FUZZ_CHECK(Controls.AmpComboBox >= 0 && Controls.AmpComboBox < kAmpItemCount);
  LUMETRA_FUZZ_CHECK(CursorIndex >= -1 && CursorIndex < std::max(DataCount, 1));
  if (DataCount == 0) return;
  LUMETRA_FUZZ_CHECK(DeviceType != 0);
  if (IsProcFile) {
    LUMETRA_FUZZ_CHECK(Condition.dispmode == 0 || Condition.dispmode == 1);
    LUMETRA_FUZZ_CHECK(Condition.mode == 0 || Condition.mode == 1);
    LUMETRA_FUZZ_CHECK(Condition.ave >= 0 && Condition.ave < kAveItemCount);
    LUMETRA_FUZZ_CHECK(Controls.AveComboBox == Condition.ave);
    LUMETRA_FUZZ_CHECK(SampleTime >= 50 && SampleTime <= 5000);
  } else if (DeviceType == -1) {
    if (!after_open_add) LUMETRA_FUZZ_CHECK(FileCh >= 1 && FileCh <= ChCount);
    LUMETRA_FUZZ_CHECK(SampleTime != 0);
  } else {
    LUMETRA_FUZZ_CHECK(ChCount >= 1);
    LUMETRA_FUZZ_CHECK(SampleTime >= 50 && SampleTime <= 5000);
  }
  int radios = 0;
  for (const CONTROL_STATE& r : Controls.ChRadioButtons) radios += r.checked;
  LUMETRA_FUZZ_CHECK(radios <= 1);
}

inline void CheckStore(bool after_open_add = false) {
  CheckHeader(after_open_add);
  CheckMarks();
  CheckRecords();
}

}  // namespace lumetra::fuzz
