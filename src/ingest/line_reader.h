// Reading a file line by line into LineBuff, and splitting the line into fields.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "store/store.h"

namespace lumetra {

// Where the commas of a line are (at most the first 100), noted while the line is copied:
// scanning the freshly written line again would stall on store forwarding.
struct LineCommas {
  int count = 0;
  int at[LINE_BUFF_TYPE::kMaxFields];
};

// A file opened for shared reading, read in large blocks. The byte rules of ReadLine hold
// exactly as if the file were read one byte at a time.
class LineFile {
 public:
  LineFile() = default;
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // False, with errno set, when the file cannot be opened or is a folder. A UTF-8 byte
  // order mark at the start is skipped.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The file begins as UTF-16 text does (a byte order mark, or ASCII with zero bytes between):
  // its lines would read as nothing a parser takes.
  bool IsUtf16() const { return utf16_; }

  // The line of the file, counting line feeds, on which the line ReadLine returned last
  // began: the pieces of a cut line share their line's number.
  long LineNumber() const { return line_number_; }
  // The line ReadLine returned last stopped at the limit, or held a byte of 0x80 or above.
  bool LastLineCut() const { return last_cut_; }
  bool LastLineHadHighBytes() const { return last_high_; }

  // Bytes consumed so far.
  std::int64_t BytesRead() const { return offset_ - static_cast<std::int64_t>(end_ - pos_); }
  std::int64_t Size() const { return size_; }  // at opening

 private:
  friend std::int32_t ReadLineInto(LineFile& h, char* out, LineCommas& commas);
  bool Refill();

  static constexpr std::size_t kBlock = 1 << 20;
  int fd_ = -1;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  bool utf16_ = false;
  bool last_cut_ = false, last_high_ = false;
  long line_number_ = 0;
  long line_feeds_ = 0;      // consumed so far
  std::int64_t offset_ = 0;  // file offset after the last block read
  std::int64_t size_ = 0;
  std::int64_t limit_ = -1;  // bytes to read at most; -1: to the end
};

// Reads the next line into LineBuff.buff / n, reduced to 7-bit characters: a byte of 0x80 or
// above and the byte after it become one "?", CR is dropped, LF ends the line, and a line
// stops at LINE_BUFF_TYPE::kCapacity characters; the rest of a cut line is read as the next
// line, but a line end right after the cut ends the cut line. Returns n; 0 for an empty line
// or the end of the file.
std::int32_t ReadLine(LineFile& h);

// ReadLine into another buffer of LINE_BUFF_TYPE::kCapacity + 1 bytes, noting the commas.
std::int32_t ReadLineInto(LineFile& h, char* out, LineCommas& commas);

// The field split of a line read by ReadLineInto, into LineBuff; str views `text`.
void SplitLineAt(const char* text, int n, const LineCommas& commas);

// The fields of a line of length n with `count` commas at `commas`, as SplitLineAt splits
// it: their starts into pos[] and lengths into len[], one more field than commas (at most
// LINE_BUFF_TYPE::kMaxFields). Returns the number of fields less one.
int SplitFields(const int* commas, int count, int n, std::int32_t* pos, std::int32_t* len);
inline int FieldCount(int commas) { return std::min(commas, LINE_BUFF_TYPE::kMaxFields - 1) + 1; }

// The field split of GetColumn: fills cn, pos, len and str of LineBuff from buff / n.
// Returns false for an empty line.
bool SplitLine();

}  // namespace lumetra
