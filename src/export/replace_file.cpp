#include "export/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

namespace lumetra {

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr std::string_view kTempPrefix = ".lumetra-";
constexpr std::size_t kTempSuffix = 6;  // mkstemp's XXXXXX

// --- Removal on SIGINT, SIGTERM and SIGHUP -------------------------------------------------
// The handler may only read what is already in place: fixed slots, each name complete before
// its slot is armed.

struct TempSlot {
  std::atomic<bool> taken{false};
  std::atomic<bool> armed{false};
  char path[PATH_MAX];
};

constexpr int kTempSlots = 8;
TempSlot g_temp_slots[kTempSlots];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndEnd(int sig) {
  const int saved = errno;
  for (TempSlot& s : g_temp_slots)
    if (s.armed.load(std::memory_order_acquire)) ::unlink(s.path);
  errno = saved;
  // SA_RESETHAND restored the default action: the process ends as it would have.
  ::raise(sig);
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kCleanupSignals) {
      struct sigaction old {};
      // A signal the program ignores or handles itself is left to it.
      if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
          old.sa_handler != SIG_DFL)
        continue;
      struct sigaction sa {};
      sa.sa_handler = RemoveTemporariesAndEnd;
      sigemptyset(&sa.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&sa.sa_mask, other);
      sa.sa_flags = SA_RESETHAND | SA_RESTART;
      sigaction(sig, &sa, nullptr);
    }
  });
}

int ArmSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  InstallCleanupHandlers();
  for (int i = 0; i < kTempSlots; ++i) {
    TempSlot& s = g_temp_slots[i];
    bool expected = false;
    if (!s.taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.armed.store(true, std::memory_order_release);
    return i;
  }
  return -1;  // more files at once than slots: left to the next sweep
}

void DisarmSlot(int& slot) {
  if (slot < 0) return;
  g_temp_slots[slot].armed.store(false, std::memory_order_release);
  g_temp_slots[slot].taken.store(false, std::memory_order_release);
  slot = -1;
}

// --- Sweeping what killed runs left --------------------------------------------------------
// A run holds a lock on its temporary file until the file is renamed or removed; the system
// drops it when the run ends in any way, even killed, on this machine or another sharing the
// folder, whatever process number comes next.

bool IsTempChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class TempKind { kNone, kLocked, kEarlier };

// ".lumetra-PID-XXXXXX", locked by its run; or ".lumetra-XXXXXX" of earlier versions, which
// held no lock.
TempKind KindOf(std::string_view name) {
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix ||
      name.size() < kTempPrefix.size() + kTempSuffix)
    return TempKind::kNone;
  for (char c : name.substr(name.size() - kTempSuffix))
    if (!IsTempChar(c)) return TempKind::kNone;
  std::string_view pid =
      name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix);
  if (pid.empty()) return TempKind::kEarlier;
  if (pid.size() < 2 || pid.size() > 11 || pid.back() != '-') return TempKind::kNone;
  pid.remove_suffix(1);
  for (char c : pid)
    if (c < '0' || c > '9') return TempKind::kNone;
  return TempKind::kLocked;
}

// True when no run holds the file's lock; false also when the folder's file system takes no
// locks.
bool Abandoned(int folder, const char* name, const struct stat& st) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat now {};
  const bool same = fstat(fd, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
  const bool free = same && flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

int SweepStaleTemporaries(const std::string& folder) {
  // Where locks cannot tell, a day unchanged is longer than any save.
  constexpr std::time_t kAbandoned = std::time_t{24} * 60 * 60;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const TempKind kind = KindOf(e->d_name);
    if (kind == TempKind::kNone) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    const bool stale = now - st.st_mtime >= kAbandoned ||
                       (kind == TempKind::kLocked && Abandoned(dirfd(dir), e->d_name, st));
    if (stale && unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

ReplaceFile::~ReplaceFile() { Discard(); }

bool ReplaceFile::Create(const std::string& target, Existing existing) {
  Discard();
  error_ = 0;
  keep_ = existing == Existing::kKeep;
  struct stat lst {};
  if (keep_ && ::lstat(target.c_str(), &lst) == 0) {
    error_ = EEXIST;
    return false;
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe (/dev/null, /dev/stdout) is written in place: renaming over it would
    // replace the device itself.
    target_.clear();
    fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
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
  } else if (!keep_) {
    char link[4096];
    const ssize_t n = ::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)
                          ? ::readlink(target.c_str(), link, sizeof link - 1)
                          : -1;
    if (n > 0) {
      const std::string to(link, static_cast<std::size_t>(n));
      target_ = to[0] == '/' ? to : FolderOf(target) + "/" + to;
    }
  }
  const std::string folder = FolderOf(target_);
  SweepStaleTemporaries(folder);
  temp_ = folder + "/" + std::string(kTempPrefix) + std::to_string(getpid()) + "-XXXXXX";
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    temp_.clear();
    return false;
  }
  slot_ = ArmSlot(temp_);
  // Held until the file is renamed or removed; a second descriptor, so that the written one
  // can be closed, and its errors seen, before the rename.
  lock_fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock_fd_ >= 0) flock(lock_fd_, LOCK_EX | LOCK_NB);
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
      error_ = n < 0 ? errno : EIO;
      failed_ = true;
      break;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return !failed_;
}

bool ReplaceFile::MoveIntoPlace() {
  const char* from = temp_.c_str();
  const char* to = target_.c_str();
  if (!keep_) {
    if (std::rename(from, to) == 0) return true;
    error_ = errno;
    return false;
  }
  // The name is taken only if it is still free, in one step: a file that appeared since
  // Create (another run's result) stays.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    error_ = errno;
    return false;
  }
  // A file system without that rename: a hard link is made only under a free name.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
    error_ = errno;
    return false;
  }
  // Nor hard links: claim the name, then rename over the claim.
  const int claim = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (claim < 0) {
    error_ = errno;
    return false;
  }
  ::close(claim);
  if (std::rename(from, to) == 0) return true;
  error_ = errno;
  ::unlink(to);
  return false;
}

bool ReplaceFile::Commit() {
  if (fd_ < 0) return false;
  const bool in_place = temp_.empty();
  bool ok = !failed_;
  if (ok && !in_place && fsync(fd_) != 0) {
    error_ = errno;
    ok = false;
  }
  if (::close(fd_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  fd_ = -1;
  if (in_place) return ok;
  ok = ok && MoveIntoPlace();
  if (ok) {
    DisarmSlot(slot_);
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
  DisarmSlot(slot_);
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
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
