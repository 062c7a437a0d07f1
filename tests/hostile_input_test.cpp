// Inputs no device writes: an endless line, a pipe, a file that grows while it is read, masses
// of empty-looking rows. Each ends in a sensible outcome, in bounded memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "ingest/open.h"
#include "store/store.h"
#include "test_util.h"

namespace lumetra {
namespace {

using test::Lines;
using test::ScriptedUi;
using test::TempDir;
using test::WearableRow;
using test::WearableText;

class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStoreToProgramStart(); }
  void TearDown() override { ResetStoreToProgramStart(); }
};

// Kilobytes of a "Vm..." line of /proc/self/status.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key) + 1));
  return -1;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

TEST_F(HostileInputTest, EndlessLineThroughAPipeIsReadInBoundedMemory) {
  TempDir dir;
  const std::string fifo = dir.File("endless");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the pipe has a writer before Open looks: nothing is
  // missed, and Open sees its end only when the thread closes it.
  const int fd = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // One line of commas, far longer than the batches of lines could hold together: every
  // piece of it has six or more fields, so every piece is an ignored line before a header.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  constexpr int kChunks = 160;
  std::thread writer([fd] {
    const std::string commas(kChunk, ',');
    for (int i = 0; i < kChunks && WriteAll(fd, commas.data(), commas.size()); ++i) {
    }
    close(fd);
  });
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
  const long before = StatusKb("VmRSS:");
  ScriptedUi ui;
  EXPECT_EQ(OpenRecording(fifo, ui), OpenResult::kEmpty);
  writer.join();
  EXPECT_TRUE(ui.messages.empty());
  const long peak = StatusKb("VmHWM:");
  ASSERT_GT(before, 0);
  EXPECT_LT(peak - before, 32 * 1024) << "kB above the resident size before Open";
}

TEST_F(HostileInputTest, PipeThatNoOneWritesReadsAsEmpty) {
  TempDir dir;
  const std::string fifo = dir.File("silent");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto open = std::async(std::launch::async, [&] {
    ScriptedUi ui;
    return OpenRecording(fifo, ui);
  });
  if (open.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "Open waits for a writer";
    close(::open(fifo.c_str(), O_WRONLY));  // lets it go
  }
  EXPECT_EQ(open.get(), OpenResult::kEmpty);
}

// A recorder appends rows while the file is opened and read. Its rows are 32 bytes and it
// writes whole pages of them, so the file always ends at a row's end: the read gives whole
// rows, in order, and ends.
TEST_F(HostileInputTest, FileGrowingWhileItIsReadGivesWholeRows) {
  constexpr std::size_t kRowBytes = 32, kPage = 4096;
  const std::string row = ",0:00:00,7,,,,,,,,,,,padpadpad\r\n";  // field 13 is not read
  ASSERT_EQ(row.size(), kRowBytes);
  auto header = test::WearableHeader(1, 100);
  const std::size_t bare = Lines(header).size();
  header[1] += "," + std::string((kRowBytes - (bare + 1) % kRowBytes) % kRowBytes, ' ');
  const std::size_t header_rows = Lines(header).size() / kRowBytes;
  ASSERT_EQ(Lines(header).size() % kRowBytes, 0u);
  const std::size_t rows_per_page = kPage / kRowBytes;
  const std::size_t first_rows = 40 * rows_per_page - header_rows;  // the file ends at a page
  std::string text = Lines(header);
  for (std::size_t i = 0; i < first_rows; ++i) text += row;
  TempDir dir;
  const std::string path = dir.Write("live.csv", text);

  std::string page;
  for (std::size_t i = 0; i < rows_per_page; ++i) page += row;
  std::atomic<bool> stop{false};
  std::atomic<long> pages{0};
  std::thread recorder([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    while (!stop && pages < 20000 && WriteAll(fd, page.data(), page.size())) ++pages;
    close(fd);
  });
  while (pages == 0) std::this_thread::yield();
  ScriptedUi ui;
  const OpenResult result = OpenRecording(path, ui);
  stop = true;
  recorder.join();

  EXPECT_EQ(result, OpenResult::kLoaded);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_GE(static_cast<std::size_t>(DataCount), first_rows + rows_per_page);
  EXPECT_LE(static_cast<std::size_t>(DataCount),
            first_rows + rows_per_page * static_cast<std::size_t>(pages));
  for (int i = 0; i < DataCount; ++i) {
    ASSERT_EQ(DataBuf[i].seq, 7) << i;
    ASSERT_EQ(DataBuf[i].block[0].flag, 0) << i;
  }
}

TEST_F(HostileInputTest, MassesOfEmptyLookingRows) {
  constexpr int kLines = 300000;
  const std::string good = WearableText(1, 100, {WearableRow(1)});
  struct Case {
    const char* name;
    std::string text;
    OpenResult result;
    int count;
  };
  const Case cases[] = {
      // Six or more fields: lines before a header, ignored.
      {"commas before any header", test::Repeat(",,,,,,,,\r\n", kLines), OpenResult::kEmpty, 0},
      // Fewer than six: no header line.
      {"short lines", test::Repeat(",,,,\r\n", kLines), OpenResult::kFormatError, 0},
      {"blanks", test::Repeat("    \r\n", kLines), OpenResult::kFormatError, 0},
      // After a good row, each malformed row stands in as the row before it.
      {"after a good row", good + test::Repeat(",,,,\r\n", kLines), OpenResult::kLoaded,
       kLines + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUi ui;
    EXPECT_EQ(test::OpenText(c.text, ui), c.result);
    EXPECT_EQ(DataCount, c.count);
    if (c.count > 0) {
      EXPECT_EQ(DataBuf[c.count - 1].seq, c.count);
      EXPECT_TRUE(DataBuf[c.count - 1].block[0].flag & kFlagReset);
    }
  }
}

}  // namespace
}  // namespace lumetra
