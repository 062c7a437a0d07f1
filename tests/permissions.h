// Makes permission bits bind the super-user too, so that tests of unreadable files and
// write-protected folders run the same as root (sessions, CI) and as a plain user.
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumetra::test {

// While one lives, the calling thread (and every thread it starts) lacks the capabilities that
// let root read, write and search past permission bits. A plain user has nothing to drop.
class PermissionsApply {
 public:
  PermissionsApply() {
    if (geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) {
      ok_ = false;
      return;
    }
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ok_ = syscall(SYS_capset, &header_, reduced) == 0;
    dropped_ = ok_;
  }
  ~PermissionsApply() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionsApply(const PermissionsApply&) = delete;
  PermissionsApply& operator=(const PermissionsApply&) = delete;

  // False when root's capabilities could not be dropped: the test cannot show the refusal.
  bool ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = true;
  bool dropped_ = false;
};

// For a child process about to start a program: a program that root starts gets every
// capability back, unless they are gone from the child's bounding set. False on failure.
inline bool DropPermissionOverridesForPrograms() {
  if (geteuid() != 0) return true;
  return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

}  // namespace lumetra::test
