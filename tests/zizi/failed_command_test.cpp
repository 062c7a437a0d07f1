// A command that ends half-way at a field that does not convert leaves a program the user can
// go on with: the cursor back, no file left open, the menu items as after a normal end, and the
// next Open and Save working.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "export/save.h"
#include "ingest/open_add.h"
#include "zizi/zizi_command.h"
#include "zizi_fixtures.h"

namespace lumetra {
namespace {

using namespace zizitest;

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

struct Menus {
  bool open_add_visible, save_enabled, zizi_enabled, labels_visible;
  std::string count;
  bool operator==(const Menus&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Menus& m) {
  return os << "O2 " << m.open_add_visible << ", S1 " << m.save_enabled << ", HDMSH1 "
            << m.zizi_enabled << ", labels " << m.labels_visible << " " << m.count;
}

Menus CurrentMenus() {
  const CONTROLS_TYPE& w = Controls;
  return {w.O2.visible, w.S1.enabled, w.HDMSH1.enabled, w.RecordingLabels.visible, w.CountLabel2};
}

class FailedCommandTest : public CommandTest {
 public:
  void SetUp() override {
    CommandTest::SetUp();
    ZiziReady = true;
    StandInTool(tool_, 0);
  }
  std::string Recording(const std::string& name, int ch, int rows,
                        const std::string& bad_value = "") {
    std::string text = WearableFile(ch, 100, PlainRows(rows, 1));
    if (!bad_value.empty()) {
      // The OXHb field of the last row.
      const std::size_t row = text.rfind("\r\n", text.size() - 3) + 2;
      std::size_t field = row;
      for (int i = 0; i < 6; ++i) field = text.find(',', field) + 1;
      text.replace(field, text.find(',', field) - field, bad_value);
    }
    return files_.Write(name, text);
  }

  TempDir files_;
  TempDir tool_;  // the program's folder, with the stand-in separation tool
  ZiziUi ui_;
};

struct Case {
  const char* name;
  // Runs the command, which meets a field that is not a number; returns the menus a normal
  // end of the same command would have left.
  std::function<Menus(FailedCommandTest&)> run;
};

TEST_F(FailedCommandTest, LeavesAProgramTheUserCanGoOnWith) {
  const std::vector<Case> cases = {
      {"Open",
       [](FailedCommandTest& t) {
         // The rows before the failing one are shown like a file of just those rows.
         t.ui_.busy_calls.clear();
         OpenCommand(t.Recording("short.csv", 1, 5), t.ui_);
         const Menus normal = CurrentMenus();
         t.ui_.busy_calls.clear();
         EXPECT_EQ(OpenCommand(t.Recording("bad.csv", 1, 6, "1x5"), t.ui_),
                   OpenResult::kConversionError);
         return normal;
       }},
      {"Open Add",
       [](FailedCommandTest& t) {
         OpenCommand(t.Recording("one.csv", 1, 6), t.ui_);
         // A refused file leaves the menus as they were.
         const Menus normal = CurrentMenus();
         t.ui_.busy_calls.clear();
         EXPECT_EQ(OpenAddCommand(t.Recording("two.csv", 2, 6, "1x5"), t.ui_),
                   OpenAddOutcome::kConversionError);
         return normal;
       }},
      {"ZIZI results",
       [](FailedCommandTest& t) {
         OpenCommand(t.Recording("one.csv", 1, 6), t.ui_);
         // A run that fails leaves ZIZI disabled and Open Add hidden, and the store as it was.
         const Menus before = CurrentMenus();
         Menus normal = before;
         normal.open_add_visible = normal.zizi_enabled = false;
         Prepare(t.tool_, "odcf.txt", CrLf({"1 2", "1 2", "x 2"}));
         t.ui_.busy_calls.clear();
         EXPECT_EQ(HDMSH1Click(t.tool_.path(), t.tool_.path(), t.ui_),
                   ZiziOutcome::kConversionError);
         return normal;
       }},
  };
  // The first run of the tool may leave the toolkit's process watcher open for good.
  OpenCommand(Recording("warm.csv", 1, 3), ui_);
  HDMSH1Click(tool_.path(), tool_.path(), ui_);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgram();
    ZiziReady = true;
    ui_ = ZiziUi{};
    const int descriptors = OpenDescriptors();

    const Menus normal = c.run(*this);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].text.find('x'), std::string::npos) << ui_.messages[0].text;
    EXPECT_EQ(std::count(ui_.busy_calls.begin(), ui_.busy_calls.end(), true),
              std::count(ui_.busy_calls.begin(), ui_.busy_calls.end(), false));
    EXPECT_FALSE(ui_.busy);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(CurrentMenus(), normal);

    // The user goes on: another file opens, and the result saves.
    ASSERT_EQ(OpenCommand(Recording("next.csv", 3, 4), ui_), OpenResult::kLoaded);
    EXPECT_EQ(DataCount, 4);
    EXPECT_TRUE(Controls.S1.enabled && Controls.O2.visible && Controls.HDMSH1.enabled);
    EXPECT_TRUE(SaveResultFile(files_.File("result.csv"), ui_));
    EXPECT_EQ(ReadBytes(files_.File("result.csv")).rfind("SOURCE,next.csv,", 0), 0u);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    std::filesystem::remove_all(tool_.File("prepared"));
  }
}

}  // namespace
}  // namespace lumetra
