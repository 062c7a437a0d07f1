// A file written beside its target and renamed over it once complete: the target is either
// the whole new file or left exactly as it was. A target that is not a regular file (a device,
// a pipe) is written in place.
#pragma once

#include <string>

namespace lumetra {

class ReplaceFile {
 public:
  ReplaceFile() = default;
  ~ReplaceFile();  // removes an uncommitted file
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  // Creates the temporary file in the target's folder; false when that is impossible.
  bool Create(const std::string& target);
  int fd() const { return fd_; }
  bool Write(const char* data, std::size_t size);
  // Flushes, closes and renames over the target; false (and nothing replaced) on failure.
  bool Commit();

 private:
  void Discard();
  std::string target_, temp_;
  int fd_ = -1;
  bool failed_ = false;
};

// Rewrites an existing regular file in place, for a folder that takes no new file. Refuses,
// with the file untouched, unless the space is reserved and the size is within the file size
// limit first, so that no ordinary failure can stop the write half-way.
bool RewriteInPlace(const std::string& path, const char* data, std::size_t size);

}  // namespace lumetra
