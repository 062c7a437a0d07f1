// File > Export: the commands' dialogs and the user's files, and how marks become timed events.
// The files' contents are checked by their readers (tests/interop).
#include <unistd.h>

#include "fixtures.h"
#include "interop/bids.h"
#include "interop/export_plan.h"
#include "interop/snirf.h"

namespace lumetra {
namespace {

using namespace cmdtest;

// The signature every HDF5 file starts with; comparing only a file's first bytes with it shows a
// SNIRF file was written, without parsing it here.
constexpr std::string_view kHdf5Signature = "\x89HDF\r\n\x1a\n";

// Each test loads a recording with Open, then drives an export click with a scripted file dialog
// from Files. The dialogs_ field counts every time such a dialog is asked for a path.
class ExportTest : public CommandTest {
 protected:
  // The default content is a wearable file for channel 1, period 100, with 40 one-second rows. The
  // ASSERT leaves only this helper on failure, so callers go on with nothing loaded.
  void Open(const std::string& content = WearableFile(1, 100, PlainRows(40, 1))) {
    ASSERT_EQ(OpenText(dir_, "rec.csv", content, ui_), OpenResult::kLoaded);
  }
  std::function<std::optional<std::string>()> Files(std::deque<std::optional<std::string>> files) {
    // The queue is captured by value and the lambda is mutable, so each returned dialog pops its
    // own copy. this is captured so calls are counted in dialogs_.
    return [this, files]() mutable {
      ++dialogs_;
      // An exhausted queue answers nullopt, which a command sees as a cancelled dialog. The call
      // is still counted.
      if (files.empty()) return std::optional<std::string>();
      auto f = files.front();
      files.pop_front();
      return f;
    };
  }

  TempDir dir_;
  ScriptedUi ui_;
  int dialogs_ = 0;
};

TEST_F(ExportTest, SnirfOverwriteQuestionNoAsksAgainAndYesReplaces) {
  Open();
  const std::string target = dir_.Write("existing.snirf", "old contents");
  // No to the overwrite question should bring the dialog back. The second answer, nullopt,
  // cancels, giving two dialogs and an untouched file.
  ui_.answers = {false};
  SnirfExportClick(ui_, Files({target, std::nullopt}));
  EXPECT_EQ(ui_.questions,
            (std::vector<Message>{{"CAUTION", "Do you want to overwrite the existing file?"}}));
  EXPECT_EQ(dialogs_, 2);
  EXPECT_EQ(ReadFileBytes(target), "old contents");

  // A fresh ScriptedUi drops the question recorded by the first click, so the next checks see only
  // the second click.
  ui_ = ScriptedUi{};
  ui_.answers = {true};
  SnirfExportClick(ui_, Files({target}));
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
  EXPECT_EQ(ReadFileBytes(target).substr(0, kHdf5Signature.size()), kHdf5Signature);
  // The target is replaced in place; no other file is left in the folder.
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"existing.snirf", "rec.csv"}));
}

TEST_F(ExportTest, NothingLoadedMeansNoDialogAndNoFile) {
  // Nothing is loaded, so neither click may open its dialog. Calling the writer directly must fail
  // and create nothing.
  SnirfExportClick(ui_, Files({dir_.File("never.snirf")}));
  BidsExportClick(ui_, [&] {
    ++dialogs_;
    return std::optional<BidsTarget>(BidsTarget{dir_.File("ds"), "a", "b", "", ""});
  });
  EXPECT_EQ(dialogs_, 0);
  EXPECT_EQ(WriteSnirfFile(dir_.File("never.snirf"), {}, ui_), SnirfOutcome::kFailed);
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(ExportTest, UncreatableSnirfIsReportedAndLeavesNothing) {
  Open();
  const std::string plain = dir_.Write("plain.txt", "x");
  // The two targets cannot be created: one has a missing parent folder, and the other has a
  // regular file where a folder should be.
  for (const std::string& target : {dir_.File("missing/folder/out.snirf"), plain + "/out.snirf"}) {
    SCOPED_TRACE(target);
    ui_ = ScriptedUi{};
    EXPECT_EQ(WriteSnirfFile(target, {}, ui_), SnirfOutcome::kFailed);
    EXPECT_EQ(ui_.messages, (std::vector<Message>{{"ERROR", "Unable to create file."}}));
  }
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"plain.txt", "rec.csv"}));
}

// Each start pairs with the first end at or after it and before the next start.
TEST_F(ExportTest, MarksBecomeStimsWithDurationsToTheirEnds) {
  Open();
  struct Case {
    const char* name;
    std::vector<std::int32_t> starts, ends;
    std::vector<std::array<double, 3>> rows;
  };
  // Marks sit in table 4, and MarkStims(100) turns record numbers into seconds at 100 per record.
  // So start 10 and end 15 give onset 1.0 and duration 0.5. A start left unpaired gets duration 0,
  // and an end before every start is dropped.
  const Case cases[] = {
      {"start and end", {10}, {15}, {{1.0, 0.5, 1}}},
      {"start without end", {10}, {}, {{1.0, 0, 1}}},
      {"end without start", {}, {5}, {}},
      {"end on the start's record", {10}, {10}, {{1.0, 0, 1}}},
      {"end only after the next start", {10, 20}, {30}, {{1.0, 0, 1}, {2.0, 1.0, 1}}},
      {"end before any start is skipped", {10, 20}, {5, 12, 25}, {{1.0, 0.2, 1}, {2.0, 0.5, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mark tables are globals shared by all cases, so every slot is reset to -1 first. Only
    // the leading slots are then filled, and the -1 slots count as empty.
    for (auto* table : {&StartMark, &EndMark})
      for (auto& row : *table)
        for (auto& slot : row) slot = -1;
    std::copy(c.starts.begin(), c.starts.end(), StartMark[4]);
    std::copy(c.ends.begin(), c.ends.end(), EndMark[4]);
    const std::vector<ExportStim> stims = MarkStims(100);
    if (c.rows.empty()) {
      EXPECT_TRUE(stims.empty());
      continue;
    }
    ASSERT_EQ(stims.size(), 1u);
    // The stim takes its name from the table index, 4, that the marks were copied into.
    EXPECT_EQ(stims[0].name, "4");
    EXPECT_EQ(stims[0].rows, c.rows);
  }
}

TEST_F(ExportTest, ResetRowsBecomeOneResetStim) {
  Open();
  // Reset flags on records 3 and 7 with MarkStims(250) give onsets 0.75 and 1.75 s. Both land in
  // the single "reset" stim with duration 0.
  DataBuf[3].block[0].flag |= kFlagReset;
  DataBuf[7].block[0].flag |= kFlagReset;
  const std::vector<ExportStim> stims = MarkStims(250);
  ASSERT_EQ(stims.size(), 1u);
  EXPECT_EQ(stims[0].name, "reset");
  EXPECT_EQ(stims[0].rows, (std::vector<std::array<double, 3>>{{0.75, 0, 1}, {1.75, 0, 1}}));
}

TEST_F(ExportTest, BidsLabelsAreCheckedAndTheRecordingsFilesReplacedOnlyOnYes) {
  Open();
  const std::string root = dir_.File("ds");
  std::deque<BidsTarget> answers = {
      {root, "a-1", "rest", "", ""}, {root, "01", "rest", "", "x"}, {root, "01", "rest", "", "1"}};
  auto choose = [&]() -> std::optional<BidsTarget> {
    if (answers.empty()) return std::nullopt;
    BidsTarget t = answers.front();
    answers.pop_front();
    return t;
  };
  BidsExportClick(ui_, choose);
  EXPECT_EQ(ui_.messages,
            (std::vector<Message>{{"ERROR", "The subject label must be letters and digits."},
                                  {"ERROR", "The run must be a number."}}));
  const std::string snirf = root + "/sub-01/nirs/sub-01_task-rest_run-1_nirs.snirf";
  const std::string events = root + "/sub-01/nirs/sub-01_task-rest_run-1_events.tsv";
  ASSERT_EQ(access(snirf.c_str(), F_OK), 0);
  // With no marks loaded, the events file holds only its header.
  EXPECT_EQ(ReadFileBytes(events), "onset\tduration\ttrial_type\n");

  // The events file is altered so the next checks show whether an export rewrote it.
  std::ofstream(events) << "changed";
  ui_ = ScriptedUi{};
  ui_.answers = {false};
  // Choosing the same recording again must ask before replacing its files. No leaves the altered
  // file as it is.
  answers = {{root, "01", "rest", "", "1"}};
  BidsExportClick(ui_, choose);
  EXPECT_EQ(ui_.questions,
            (std::vector<Message>{{"CAUTION", std::string(kMsgOverwriteRecording)}}));
  EXPECT_EQ(ReadFileBytes(events), "changed");

  ui_ = ScriptedUi{};
  ui_.answers = {true};
  answers = {{root, "01", "rest", "", "1"}};
  // Yes rewrites the recording's files, which brings back the header-only events file.
  BidsExportClick(ui_, choose);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(ReadFileBytes(events), "onset\tduration\ttrial_type\n");
}

TEST_F(ExportTest, ParticipantsTableGainsEachSubjectOnceAndKeepsItsColumns) {
  Open();
  const std::string root = dir_.File("ds");
  std::filesystem::create_directories(root);
  // An existing participants table with extra columns: the exporter must keep those columns and
  // append rows only for subjects it lacks.
  std::ofstream(root + "/participants.tsv") << "participant_id\tage\tgroup\nsub-01\t31\tA\n";
  const std::string description = "{\"Name\": \"Ours\", \"BIDSVersion\": \"1.8.0\"}\n";
  std::ofstream(root + "/dataset_description.json") << description;
  // Subject 02 is written twice and without a run, yet it may appear only once. Its unknown
  // columns are filled with n/a.
  for (const char* subject : {"01", "02", "02"})
    ASSERT_TRUE(
        WriteBids({root, subject, "rest", "", std::string(subject) == "02" ? "" : "1"}, ui_));
  EXPECT_EQ(ReadFileBytes(root + "/participants.tsv"),
            "participant_id\tage\tgroup\nsub-01\t31\tA\nsub-02\tn/a\tn/a\n");
  // An existing description is the user's: kept as it was.
  EXPECT_EQ(ReadFileBytes(root + "/dataset_description.json"), description);
  EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
}  // namespace lumetra
