#include "zizi/run_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace lumetra {

namespace {

namespace fs = std::filesystem;

// Removes the folders of earlier runs under `base` that no run holds any more. A folder this
// user may not remove (another user's) stays.
void ClearEndedRuns(const std::string& base) {
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kRunFolderPrefix, 0) != 0) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
    ::close(fd);
  }
}

}  // namespace

ZiziRunFolder::~ZiziRunFolder() {
  if (lock_ >= 0) ::close(lock_);
}

bool ZiziRunFolder::Create(const std::string& base) {
  if (base.empty()) return false;
  std::error_code ec;
  fs::create_directories(base, ec);
  ClearEndedRuns(base);
  // Another run clearing away ended runs may take a folder between its making and its
  // locking; a folder found removed once locked is made anew.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string path = (fs::path(base) / kRunFolderPrefix).string() + "XXXXXX";
    if (!::mkdtemp(path.data())) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      path_ = path;
      lock_ = fd;
      return true;
    }
    ::close(fd);
  }
  return false;
}

}  // namespace lumetra
