// Files the program writes are replaced whole or not at all, and what stands at the target's
// path keeps its kind: a device stays a device, a link stays a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "export/replace_file.h"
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

}  // namespace
}  // namespace lumetra
