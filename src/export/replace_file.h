// A file written beside its target and renamed over it once complete: the target is either
// the whole new file or left exactly as it was. A target that is not a regular file (a device,
// a pipe) is written in place.
#pragma once

#include <string>

namespace lumetra {

class ReplaceFile {
 public:
  // What stands at the target's path when the file is created or completed.
  enum class Existing {
    kReplace,  // is replaced (through a symbolic link, the file the link names)
    kKeep,     // is left alone and the file fails with EEXIST; a dangling link counts as a file
  };

  ReplaceFile() = default;
  ~ReplaceFile();  // removes an uncommitted file
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  // Creates the temporary file in the target's folder; false when that is impossible. Removes
  // the temporary files that interrupted runs left in that folder first.
  bool Create(const std::string& target, Existing existing = Existing::kReplace);
  int fd() const { return fd_; }
  bool Write(const char* data, std::size_t size);
  // Flushes, closes and renames over the target; false (and nothing replaced) on failure.
  bool Commit();
  // The system's error number of the step that failed.
  int error() const { return error_; }

 private:
  void Discard();
  bool MoveIntoPlace();
  std::string target_, temp_;
  int fd_ = -1;
  int lock_fd_ = -1;  // the lock that tells a later sweep this run still writes the file
  int slot_ = -1;     // where the signal handler finds the temporary file's name
  bool failed_ = false;
  bool keep_ = false;
  int error_ = 0;
};

// Rewrites an existing regular file in place, for a folder that takes no new file. Refuses,
// with the file untouched, unless the space is reserved and the size is within the file size
// limit first, so that no ordinary failure can stop the write half-way.
bool RewriteInPlace(const std::string& path, const char* data, std::size_t size);

// Removes from `folder` the temporary files of ReplaceFile that interrupted runs left: this
// user's, whose run no longer holds their lock, or that have not changed for a day. Returns
// how many were removed.
int SweepStaleTemporaries(const std::string& folder);

}  // namespace lumetra
