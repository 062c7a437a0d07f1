#include "export/replace_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace lumetra {

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ReplaceFile::~ReplaceFile() { Discard(); }

bool ReplaceFile::Create(const std::string& target) {
  Discard();
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe (/dev/null, /dev/stdout) is written in place: renaming over it would
    // replace the device itself.
    target_.clear();
    fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    failed_ = false;
    return fd_ >= 0;
  }
  // Through a symbolic link, replace the file it names, not the link.
  target_ = target;
  if (exists) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  } else {
    struct stat lst {};
    char link[4096];
    const ssize_t n = ::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)
                          ? ::readlink(target.c_str(), link, sizeof link - 1)
                          : -1;
    if (n > 0) {
      const std::string to(link, static_cast<std::size_t>(n));
      target_ = to[0] == '/' ? to : FolderOf(target) + "/" + to;
    }
  }
  temp_ = FolderOf(target_) + "/.lumetra-XXXXXX";
  fd_ = mkstemp(temp_.data());
  if (fd_ < 0) {
    temp_.clear();
    return false;
  }
  // The permissions of the file it replaces, or those a plain create would give.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd_, mode);
  failed_ = false;
  return true;
}

bool ReplaceFile::Write(const char* data, std::size_t size) {
  while (size > 0 && !failed_) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return !failed_;
}

bool ReplaceFile::Commit() {
  if (fd_ < 0) return false;
  const bool in_place = temp_.empty();
  bool ok = !failed_ && (in_place || fsync(fd_) == 0);
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (in_place) return ok;
  ok = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (ok) {
    temp_.clear();
    // The rename itself reaches the disk only with its folder.
    const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fsync(folder);
      ::close(folder);
    }
  }
  Discard();
  return ok;
}

void ReplaceFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

bool RewriteInPlace(const std::string& path, const char* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  rlimit limit{};
  const off_t length = static_cast<off_t>(size);
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
            (limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(length) <= limit.rlim_cur) &&
            (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0);
  for (off_t at = 0; ok && at < length;) {
    const ssize_t n = ::pwrite(fd, data + at, static_cast<std::size_t>(length - at), at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    at += n > 0 ? n : 0;
  }
  ok = ok && ftruncate(fd, length) == 0 && fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace lumetra
