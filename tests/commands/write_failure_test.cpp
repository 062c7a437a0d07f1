// Every file the program writes, made to fail in each way a disk or a folder can refuse it: the
// target is afterwards either the complete new file or exactly what it was, nothing written
// half-way is left beside it, and the user is told.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <functional>

#include "app/window_settings.h"
#include "export/save.h"
#include "fixtures.h"
#include "permissions.h"

namespace lumetra {
namespace {

using namespace cmdtest;

struct Outcome {
  bool ok = false;
  std::string report;  // what the user was told: message boxes or standard error
};

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(got));
  return out;
}

// What a child process may be made to meet: a file size limit, and permission bits that bind
// even the super-user.
struct Limits {
  rlim_t file_size = RLIM_INFINITY;
};

void ApplyInChild(const Limits& limits) {
  const rlimit rl{limits.file_size, limits.file_size};
  setrlimit(RLIMIT_FSIZE, &rl);
  if (!test::DropPermissionOverridesForPrograms()) _exit(3);
  static test::PermissionsApply permissions;  // kept until the child ends
  if (!permissions.ok()) _exit(3);
}

// What a forked child wrote into its pipe, and how it ended.
struct ChildRun {
  bool started = false;
  std::string bytes;
  int status = 0;
};

// Forks; the child runs `child` with the pipe's writing end and ends there.
ChildRun RunChild(const std::function<void(int out)>& child) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  run.bytes = ReadAll(fds[0]);
  close(fds[0]);
  waitpid(pid, &run.status, 0);
  run.started = true;
  return run;
}

// Runs `body` in a child process under `limits`, as the programs' main would: a write past the
// size limit fails instead of ending the process.
Outcome InChild(const Limits& limits, const std::function<Outcome()>& body) {
  const ChildRun run = RunChild([&](int out) {
    ApplyInChild(limits);
    signal(SIGXFSZ, SIG_IGN);
    const Outcome r = body();
    const std::string bytes = (r.ok ? "1" : "0") + r.report;
    (void)!write(out, bytes.data(), bytes.size());
  });
  if (!run.started) return {false, "pipe failed"};
  if (run.bytes.empty()) return {false, "child ended with status " + std::to_string(run.status)};
  return {run.bytes[0] == '1', run.bytes.substr(1)};
}

// Runs lumetra-convert under `limits` with the signal dispositions a shell gives it.
Outcome Convert(const Limits& limits, const std::vector<std::string>& args) {
  const ChildRun run = RunChild([&](int out) {
    dup2(out, STDERR_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    ApplyInChild(limits);
    signal(SIGXFSZ, SIG_DFL);
    std::vector<char*> argv = {const_cast<char*>(LUMETRA_CONVERT_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(LUMETRA_CONVERT_EXE, argv.data());
    _exit(127);
  });
  if (!run.started) return {false, "pipe failed"};
  const int status = run.status;
  if (WIFSIGNALED(status))
    return {false, run.bytes + "<killed by signal " + std::to_string(WTERMSIG(status)) + ">"};
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, run.bytes};
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

QString QPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

struct Writer {
  const char* name;
  std::function<Outcome(const Limits&, const std::string& target)> write;
  // The report of a target that cannot be created, and of a write that fails part way.
  std::function<std::string(const std::string&target)> cannot_create, cannot_write;
  // A folder that only lets the existing file be rewritten still takes the new one.
  bool rewrites_in_locked_folder = false;
};

class WriteFailureTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    input_ = inputs_.Write("rec.csv", Model1File(PlainRows(200, 4)));  // tens of kilobytes
    ASSERT_EQ(OpenCommand(input_, ui_), OpenResult::kLoaded);
    settings_.amp = 5;
    settings_.checks[7] = true;
  }

  std::vector<Writer> Writers() {
    const auto error = [](const char* text) {
      return [text](const std::string&) { return std::string("ERROR: ") + text + "\n"; };
    };
    const auto dump_error = [](const char* what) {
      return [what](const std::string& target) {
        return "lumetra-convert: cannot " + std::string(what) + " " + target + ": ";
      };
    };
    // The batch command names the file and the system's reason after the window's text.
    const auto named_error = [](const char* text) {
      return [text](const std::string& target) {
        return std::string("ERROR: ") + text + " " + target + ": ";
      };
    };
    // lumetra-convert writing the recording to the target with one output option.
    const auto convert = [this](const char* option) {
      return [this, option](const Limits& l, const std::string& target) {
        return Convert(l, {input_, option, target, "--force"});
      };
    };
    return {
        {"Save",
         [](const Limits& l, const std::string& target) {
           return InChild(l, [&] {
             ScriptedUi ui;
             const bool ok = SaveResultFile(target, ui);
             std::string report;
             for (const Message& m : ui.messages) report += m.title + ": " + m.text + "\n";
             return Outcome{ok, report};
           });
         },
         error("Unable to create file."), error("Unable to write file.")},
        {"lumetra-convert -o", convert("-o"), named_error("Unable to create file."),
         named_error("Unable to write file.")},
        {"lumetra-convert --snirf", convert("--snirf"), named_error("Unable to create file."),
         named_error("Unable to write file.")},
        {"lumetra-convert --dump", convert("--dump"), dump_error("create"), dump_error("write")},
        // The window's closing writes the settings; its line on standard error is the window's.
        {"settings file",
         [this](const Limits& l, const std::string& target) {
           return InChild(l, [&] {
             return Outcome{WriteWindowSettings(QPath(target), settings_), ""};
           });
         },
         [](const std::string&) { return std::string(); },
         [](const std::string&) { return std::string(); }, true},
    };
  }

  // An earlier file of the writer's kind with other contents.
  std::string OldBytes(const Writer& w) {
    if (std::string(w.name) != "settings file") return "the user's earlier file\r\n";
    const std::string path = inputs_.File("earlier.ini");
    WriteWindowSettings(QPath(path), WindowSettings{});
    return ReadFileBytes(path);
  }

  TempDir inputs_;
  std::string input_;
  ScriptedUi ui_;
  WindowSettings settings_;
};

// Checks the report: the expected line, once.
void ExpectReport(const Outcome& r, const std::string& expected) {
  EXPECT_FALSE(r.ok);
  if (expected.empty()) {
    EXPECT_EQ(r.report, "");
    return;
  }
  EXPECT_EQ(r.report.rfind(expected, 0), 0u) << r.report;
  EXPECT_EQ(std::count(r.report.begin(), r.report.end(), '\n'), 1) << r.report;
}

TEST_F(WriteFailureTest, TargetIsCompleteOrUntouched) {
  {
    test::PermissionsApply probe;
    if (!probe.ok()) GTEST_SKIP() << "the super-user's permission overrides cannot be dropped here";
  }
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    const std::string old = OldBytes(w);

    // The complete file, written where nothing is in the way.
    const Outcome first = w.write({}, dir.File("reference"));
    ASSERT_TRUE(first.ok) << first.report;
    EXPECT_EQ(first.report, "");
    const std::string complete = ReadFileBytes(dir.File("reference"));
    ASSERT_GT(complete.size(), 100u);
    const Limits half{complete.size() / 2};

    {
      SCOPED_TRACE("write-protected folder");
      const std::string locked = dir.File("locked");
      ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
      const std::string existing = dir.Write("locked/existing", old);
      ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
      ExpectReport(w.write({}, locked + "/new"), w.cannot_create(locked + "/new"));
      const Outcome r = w.write({}, existing);
      if (w.rewrites_in_locked_folder) {
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(ReadFileBytes(existing), complete);
      } else {
        ExpectReport(r, w.cannot_create(existing));
        EXPECT_EQ(ReadFileBytes(existing), old);
      }
      EXPECT_EQ(Entries(locked), std::vector<std::string>{"existing"});
      // Even the rewrite in place refuses a file it could not write whole.
      dir.Write("locked/existing", old);
      ExpectReport(w.write(half, existing),
                   w.rewrites_in_locked_folder ? "" : w.cannot_create(existing));
      EXPECT_EQ(ReadFileBytes(existing), old);
      chmod(locked.c_str(), 0755);
      std::filesystem::remove_all(locked);
    }
    {
      SCOPED_TRACE("file size limit");
      const std::string existing = dir.Write("existing", old);
      ExpectReport(w.write(half, existing), w.cannot_write(existing));
      EXPECT_EQ(ReadFileBytes(existing), old);
      ExpectReport(w.write(half, dir.File("new")), w.cannot_write(dir.File("new")));
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"existing", "reference"}));
      std::filesystem::remove(existing);
    }
    {
      SCOPED_TRACE("a full device");
      ExpectReport(w.write({}, "/dev/full"), w.cannot_write("/dev/full"));
      struct stat st {};
      ASSERT_EQ(stat("/dev/full", &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    {
      SCOPED_TRACE("a folder at the target");
      const std::string folder = dir.File("folder");
      std::filesystem::create_directory(folder);
      dir.Write("folder/inside", "kept");
      ExpectReport(w.write({}, folder), w.cannot_create(folder));
      EXPECT_EQ(ReadFileBytes(folder + "/inside"), "kept");
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder", "reference"}));
    }
  }
}

}  // namespace
}  // namespace lumetra
