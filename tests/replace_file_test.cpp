// Files the program writes are replaced whole or not at all, and what stands at the target's
// path keeps its kind: a device stays a device, a link stays a link.
#include "export/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "test_util.h"

namespace lumetra {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Replace(const std::string& target, const std::string& text) {
  ReplaceFile out;
  return out.Create(target) && out.Write(text.data(), text.size()) && out.Commit();
}

TEST(ReplaceFile, ReplacesARegularFileKeepingItsPermissions) {
  test::TempDir dir;
  const std::string path = dir.Write("a.csv", "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(Replace(path, "new"));
  EXPECT_EQ(Slurp(path), "new");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ReplaceFile, UncommittedFileLeavesTheTargetAndNoTrace) {
  test::TempDir dir;
  const std::string path = dir.Write("a.csv", "old");
  {
    ReplaceFile out;
    ASSERT_TRUE(out.Create(path));
    ASSERT_TRUE(out.Write("half", 4));
  }
  EXPECT_EQ(Slurp(path), "old");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ReplaceFile, WritesThroughALinkAndKeepsTheLink) {
  test::TempDir dir;
  const std::string target = dir.path() + "/target.csv";
  const std::string link = dir.path() + "/link.csv";
  ASSERT_EQ(symlink("target.csv", link.c_str()), 0);  // dangling at first
  ASSERT_TRUE(Replace(link, "one"));
  ASSERT_TRUE(Replace(link, "two"));
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Slurp(target), "two");
}

TEST(ReplaceFile, WritesAPipeInPlace) {
  // Renaming over a device or pipe would replace the node itself (/dev/null among them).
  test::TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = Slurp(fifo); });
  EXPECT_TRUE(Replace(fifo, "through the pipe"));
  reader.join();
  EXPECT_EQ(got, "through the pipe");
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ReplaceFile, KeepingExistingFilesRefusesEveryKindOfThem) {
  test::TempDir dir;
  const std::string file = dir.Write("file.csv", "old");
  const std::string dangling = dir.File("dangling.csv");
  ASSERT_EQ(symlink("elsewhere/target.csv", dangling.c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0755), 0);
  for (const std::string& target : {file, dangling, std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    ReplaceFile out;
    EXPECT_FALSE(out.Create(target, ReplaceFile::Existing::kKeep));
    EXPECT_EQ(out.error(), EEXIST);
  }
  EXPECT_EQ(Slurp(file), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere/target.csv")));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"dangling.csv", "elsewhere", "file.csv"}));

  // A name that appears after Create is still kept; a free one is taken.
  ReplaceFile out;
  ASSERT_TRUE(out.Create(dir.File("new.csv"), ReplaceFile::Existing::kKeep));
  ASSERT_TRUE(out.Write("mine", 4));
  dir.Write("new.csv", "theirs");
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(out.error(), EEXIST);
  EXPECT_EQ(Slurp(dir.File("new.csv")), "theirs");
  ASSERT_TRUE(out.Create(dir.File("free.csv"), ReplaceFile::Existing::kKeep));
  ASSERT_TRUE(out.Write("mine", 4));
  EXPECT_TRUE(out.Commit());
  EXPECT_EQ(Slurp(dir.File("free.csv")), "mine");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"dangling.csv", "elsewhere", "file.csv",
                                                     "free.csv", "new.csv"}));
}

TEST(ReplaceFile, FailuresTellTheSystemsReason) {
  test::TempDir dir;
  ReplaceFile out;
  EXPECT_FALSE(out.Create(dir.File("no/such/folder.csv")));
  EXPECT_EQ(out.error(), ENOENT);
  ASSERT_TRUE(out.Create("/dev/full"));
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_EQ(out.error(), ENOSPC);
}

// A temporary file as a run that still writes it, or one that was killed, leaves it: the
// child holds it open until it is told to end.
struct Writer {
  pid_t pid = -1;
  int release = -1;
};

Writer StartWriter(const std::string& target) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    {
      ReplaceFile out;
      char c = out.Create(target) && out.Write("partial", 7) ? '1' : '0';
      (void)!write(ready[1], &c, 1);
      (void)!read(release[0], &c, 1);
    }  // an uncommitted file is removed as the run ends normally
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char c = '0';
  (void)!read(ready[0], &c, 1);
  close(ready[0]);
  return {c == '1' ? pid : -1, release[1]};
}

void EndWriter(Writer& w, bool kill_it) {
  if (kill_it) kill(w.pid, SIGKILL);
  close(w.release);
  waitpid(w.pid, nullptr, 0);
}

void Age(const std::string& path, std::time_t seconds) {
  const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(ReplaceFile, SweepsOnlyWhatEndedRunsLeft) {
  test::TempDir dir;
  // The second run's Create sweeps too, and keeps the first one's file.
  Writer running = StartWriter(dir.File("b.csv"));
  ASSERT_GT(running.pid, 0);
  Writer killed = StartWriter(dir.File("a.csv"));
  ASSERT_GT(killed.pid, 0);
  EndWriter(killed, true);
  auto temporaries = [&] {
    std::vector<std::string> out;
    for (const std::string& e : dir.Entries())
      if (e.rfind(".lumetra-", 0) == 0) out.push_back(e);
    return out;
  };
  ASSERT_EQ(temporaries().size(), 2u);
  std::string live;
  for (const std::string& e : temporaries())
    if (e.find("-" + std::to_string(running.pid) + "-") != std::string::npos) live = e;
  ASSERT_FALSE(live.empty());

  // Earlier versions named theirs without a process and held no lock: only age tells.
  dir.Write(".lumetra-Ab12Cd", "recent");
  Age(dir.Write(".lumetra-Ef34Gh", "two days old"), 2 * 24 * 3600);
  // Names of other kinds, however old, are not ours.
  for (const char* other : {".lumetra-notes", ".lumetra-12-Ab12Cd.csv", "lumetra-Ab12Cd"})
    Age(dir.Write(other, "the user's"), 2 * 24 * 3600);

  EXPECT_EQ(SweepStaleTemporaries(dir.path()), 2);
  std::vector<std::string> kept = {".lumetra-12-Ab12Cd.csv", ".lumetra-Ab12Cd", ".lumetra-notes",
                                   live, "lumetra-Ab12Cd"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.Entries(), kept);
  EndWriter(running, false);
  EXPECT_EQ(temporaries(), (std::vector<std::string>{".lumetra-12-Ab12Cd.csv", ".lumetra-Ab12Cd",
                                                     ".lumetra-notes"}));
}

TEST(ReplaceFile, ASignalRemovesTheTemporaryFileAndStillEndsTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    test::TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
      ReplaceFile out;
      if (out.Create(dir.File("a.csv")) && out.Write("partial", 7)) raise(sig);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(dir.Entries().empty());
  }
}

}  // namespace
}  // namespace lumetra
