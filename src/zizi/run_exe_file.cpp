#include "zizi/run_exe_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace lumetra {

namespace {

// Short enough that a window polling meanwhile stays responsive.
constexpr int kWaitStepMs = 40;
// What a stopped program gets to end by itself before it is killed.
constexpr int kStopGraceMs = 2000;
constexpr int kCrashed = 255;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The program's arguments: words parted by white space outside double quotes; three double
// quotes in a row stand for one.
std::vector<std::string> SplitParameters(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  int quotes = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      if (++quotes == 3) {
        quotes = 0;
        word += c;
      }
      continue;
    }
    if (quotes == 1) quoted = !quoted;
    quotes = 0;
    if (!quoted && IsBlank(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A started program, waited for without a signal handler: through a process file
// descriptor where the system has them, by short sleeps where not.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
  }
  ~Child() {
    if (fd_ >= 0) ::close(fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  int Status() const { return status_; }

  // Up to `ms` milliseconds (negative: as long as it takes) for the program to end.
  bool Wait(int ms) {
    if (ended_) return true;
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    int nap_ms = 1;
    for (;;) {
      const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) return ended_ = true;
      int left = -1;
      if (ms >= 0) {
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (rest.count() <= 0) return false;
        left = static_cast<int>(rest.count());
      }
      if (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, left);
      } else {
        const int nap = left < 0 ? nap_ms : std::min(nap_ms, left);
        const timespec t{nap / 1000, (nap % 1000) * 1000000L};
        ::nanosleep(&t, nullptr);
        nap_ms = std::min(nap_ms * 2, 20);
      }
    }
  }

 private:
  pid_t pid_;
  int fd_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

void Stop(Child& child) {
  // The program leads its own process group: a tool started through a wrapper script goes
  // with the script.
  ::kill(-child.Pid(), SIGTERM);
  if (child.Wait(kStopGraceMs)) return;
  ::kill(-child.Pid(), SIGKILL);
  ::kill(child.Pid(), SIGKILL);
  child.Wait(-1);
}

}  // namespace

int RunExeFile(const std::string& file, const std::string& parameters,
               const std::string& working_folder, const std::function<bool()>& keep_running) {
  // A relative path names the file as seen from here, not from the working folder.
  std::string program = file;
  if (!program.empty() && program[0] != '/' && program.find('/') != std::string::npos) {
    char here[4096];
    if (::getcwd(here, sizeof here)) program = std::string(here) + "/" + program;
  }
  std::vector<std::string> words = SplitParameters(parameters);
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const bool search_path = program.find('/') == std::string::npos;

  // Everything the child needs is made before it exists: after fork only system calls.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2];
  if (null < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    if (null >= 0) ::close(null);
    return 1;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    // A program whose caller is gone has no one to take its results.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // The tool starts with the signals as a program started from a shell has them: what this
    // program ignores (a full disk's SIGXFSZ) is not ignored there.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (const int sig : {SIGXFSZ, SIGPIPE}) ::sigaction(sig, &standard, nullptr);
    int error = 0;
    if (!working_folder.empty() && ::chdir(working_folder.c_str()) != 0) error = errno;
    if (error == 0 && (::dup2(null, 0) < 0 || ::dup2(null, 1) < 0)) error = errno;
    if (error == 0) {
      if (search_path)
        ::execvp(program.c_str(), argv.data());
      else
        ::execv(program.c_str(), argv.data());
      error = errno;
    }
    [[maybe_unused]] const ssize_t w = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  ::close(null);
  if (pid < 0) {
    ::close(report[0]);
    return 1;
  }
  // The report pipe closes unread when the program was started.
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  Child child(pid);
  if (got > 0) {
    child.Wait(-1);
    return 1;
  }
  while (!child.Wait(kWaitStepMs)) {
    if (keep_running && !keep_running()) {
      Stop(child);
      return kRunStopped;
    }
  }
  const int status = child.Status();
  return WIFEXITED(status) ? WEXITSTATUS(status) : kCrashed;
}

}  // namespace lumetra
