/*
 * Writes the loaded recording into a BIDS dataset folder: a SNIRF file, plus JSON and TSV sidecars
 * built as strings from one ExportPlan, plus dataset-level files when they are missing.
 * BidsExportClick keeps asking through the chooser until the labels pass BidsLabelProblem and the
 * user accepts any replacement that BidsExistingFiles finds. WriteBids then writes everything.
 * BidsExistingFiles and WriteBids both run GetSettings, MakeExportPlan and Resolve in that order,
 * so the names checked are the names written. Text files are written through ReplaceFile's Create,
 * Write and Commit; participants.tsv is read, extended by one row and written back.
 */
#include "interop/bids.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "export/replace_file.h"
#include "export/save.h"
#include "interop/export_plan.h"
#include "interop/snirf.h"
#include "processing/signals.h"
#include "store/store.h"

namespace lumetra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAxes[3] = {"x", "y", "z"};

// Only ASCII letters and digits count, and an empty label fails.
bool AlphaNumeric(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

std::string Number(double v) {
  char buf[64];
  // Without a format, to_chars gives the shortest text that reads back to the same double,
  // independent of locale: 10.0 becomes "10" and 0.3 becomes "0.3". 64 characters hold any double.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : AsciiText(s)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A JSON object of already formatted values, one member a line.
std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{\n";
  // Values are already JSON text and are copied as they are; only the last member has no comma.
  for (std::size_t i = 0; i < members.size(); ++i)
    out += "  " + JsonString(members[i].first) + ": " + members[i].second +
           (i + 1 < members.size() ? ",\n" : "\n");
  return out + "}\n";
}

struct Paths {
  fs::path folder;        // sub-S[/ses-X]/nirs
  std::string shared;     // sub-S[_ses-X][_acq-A], the optode and coordinate files
  std::string recording;  // sub-S[_ses-X]_task-T[_acq-A][_run-N]
  // The shared name serves the optode and coordinate files; every other file uses the recording
  // name.
  fs::path File(const std::string& suffix, bool per_recording = true) const {
    return folder / ((per_recording ? recording : shared) + suffix);
  }
};

// Subject "01", task "rest", run "2", no session and no acq give folder root/sub-01/nirs, shared
// name "sub-01" and recording name "sub-01_task-rest_run-2".
Paths PathsOf(const BidsTarget& t, const std::string& acq) {
  Paths p;
  p.folder = fs::path(t.root) / ("sub-" + t.subject);
  std::string prefix = "sub-" + t.subject;
  if (!t.session.empty()) {
    p.folder /= "ses-" + t.session;
    prefix += "_ses-" + t.session;
  }
  p.folder /= "nirs";
  const std::string acq_part = acq.empty() ? "" : "_acq-" + acq;
  p.shared = prefix + acq_part;
  p.recording = prefix + "_task-" + t.task + acq_part + (t.run.empty() ? "" : "_run-" + t.run);
  return p;
}

std::string OptodesTsv(const ExportPlan& p);

// The optode file of a subject (or session) serves all its recordings of one layout. A
// recording whose layout differs from the one already there gets its own acquisition label,
// named after the layout, so that each recording keeps the positions it was written with.
Paths Resolve(const BidsTarget& t, const ExportPlan& plan, std::error_code& ec);

// The recording's own files, checked by BidsExistingFiles. The shared files are checked against
// their content instead.
constexpr const char* kRecordingSuffixes[] = {"_nirs.snirf", "_nirs.json", "_channels.tsv",
                                              "_events.tsv"};

std::string NirsJson(const BidsTarget& t, const ExportPlan& p) {
  std::vector<std::pair<std::string, std::string>> m = {
      {"TaskName", JsonString(t.task)},
      {"SamplingFrequency", Number(1000.0 / p.period_ms)},
      {"NIRSChannelCount", std::to_string(p.data[0].size())},
      {"NIRSSourceOptodeCount", std::to_string(p.source_pos.size())},
      {"NIRSDetectorOptodeCount", std::to_string(p.detector_pos.size())},
      {"ACCELChannelCount", "3"},
      {"RecordingDuration", Number(RecordSeconds(p.records, p.period_ms))},
  };
  // has_short adds one short detector per source, so the count equals the number of sources.
  if (p.has_short) m.push_back({"ShortChannelCount", std::to_string(p.source_pos.size())});
  const std::string model = DeviceModel();
  if (!model.empty()) m.push_back({"ManufacturersModelName", JsonString(model)});
  // A serial number equal to the model name is left out, so the value is not repeated.
  if (!DeviceID.empty() && DeviceID != model)
    m.push_back({"DeviceSerialNumber", JsonString(DeviceID)});
  return JsonObject(m);
}

std::string ChannelsTsv(const ExportPlan& p) {
  std::string out = "name\ttype\tsource\tdetector\twavelength_nominal\tunits\tcomponent\n";
  for (const ExportMeasurement& m : p.data[0])
    out += m.name + "\t" + (m.label == "HbO" ? "NIRSCWHBO" : "NIRSCWHBR") + "\tS" +
           std::to_string(m.source) + "\tD" + std::to_string(m.detector) + "\t" +
           Number(kWavelengthsNm[m.wavelength_index - 1]) + "\t" + m.unit + "\tn/a\n";
  for (const char* axis : kAxes) {
    std::string upper(axis);
    // Upper-cases the axis name: "x" becomes "ACCEL_X".
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    out += "ACCEL_" + upper + "\tACCEL\tn/a\tn/a\tn/a\tg\t" + axis + "\n";
  }
  return out;
}

std::string EventsTsv(const ExportPlan& p) {
  struct Row {
    double onset, duration;
    const std::string* type;
  };
  std::vector<Row> rows;
  // The rows point into `p`, which outlives them within this call.
  for (const ExportStim& s : p.stims)
    for (const auto& r : s.rows) rows.push_back({r[0], r[1], &s.name});
  // A stable sort keeps rows with the same onset in stim order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.onset < b.onset; });
  std::string out = "onset\tduration\ttrial_type\n";
  for (const Row& r : rows)
    out += Number(r.onset) + "\t" + Number(r.duration) + "\t" + *r.type + "\n";
  return out;
}

std::string OptodesTsv(const ExportPlan& p) {
  std::string out = "name\ttype\tx\ty\tz\n";
  // Sources S1..Sn come first, then detectors D1..Dn; z is always written as 0.
  for (std::size_t i = 0; i < p.source_pos.size(); ++i)
    out += "S" + std::to_string(i + 1) + "\tsource\t" + Number(p.source_pos[i][0]) + "\t" +
           Number(p.source_pos[i][1]) + "\t0\n";
  for (std::size_t i = 0; i < p.detector_pos.size(); ++i)
    out += "D" + std::to_string(i + 1) + "\tdetector\t" + Number(p.detector_pos[i][0]) + "\t" +
           Number(p.detector_pos[i][1]) + "\t0\n";
  return out;
}

std::string CoordsystemJson() {
  return JsonObject(
      {{"NIRSCoordinateSystem", JsonString("Other")},
       {"NIRSCoordinateUnits", JsonString("mm")},
       {"NIRSCoordinateSystemDescription",
        JsonString("Nominal positions, not measured: each channel's source in a row along x "
                   "80 mm apart, its long detector 35 mm beside it and its short detector "
                   "8 mm from it along y; z is 0.")}});
}

std::string DatasetDescription() {
  return JsonObject({{"Name", JsonString("Lumetra export")},
                     {"BIDSVersion", JsonString("1.8.0")},
                     {"DatasetType", JsonString("raw")}});
}

std::string ReadAll(const fs::path& path) {
  // Binary mode keeps the bytes exact for comparison with generated text; a file that cannot be
  // read gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Paths Resolve(const BidsTarget& t, const ExportPlan& plan, std::error_code& ec) {
  Paths plain = PathsOf(t, "");
  // The layout's own acquisition label counts its sources, for example "4chshort" with short
  // channels or "4ch" without.
  Paths own =
      PathsOf(t, std::to_string(plan.source_pos.size()) + (plan.has_short ? "chshort" : "ch"));
  // A recording exported before keeps its names.
  if (fs::exists(plain.File("_nirs.snirf"), ec)) return plain;
  if (fs::exists(own.File("_nirs.snirf"), ec)) return own;
  const fs::path optodes = plain.File("_optodes.tsv", false);
  // With no optode file yet, or one identical to this layout's, the recording shares the plain
  // names.
  if (!fs::exists(optodes, ec) || ReadAll(optodes) == OptodesTsv(plan)) return plain;
  return own;
}

bool WriteText(const fs::path& path, const std::string& text) {
  ReplaceFile out;
  // The operations short-circuit: the file is committed only after the whole text is written.
  return out.Create(path.string()) && out.Write(text.data(), text.size()) && out.Commit();
}

// The subject's row added to the participants table, with "n/a" in any further columns.
bool AddParticipant(const fs::path& path, const std::string& subject) {
  const std::string id = "sub-" + subject;
  std::error_code ec;
  if (!fs::exists(path, ec)) return WriteText(path, "participant_id\n" + id + "\n");
  std::string text = ReadAll(path);
  std::size_t columns = 1;
  const std::size_t header_end = text.find('\n');
  // The number of columns is the header's tab count plus one. With no newline, the whole text
  // counts as the header. A header of "participant_id\tage\tsex" gives 3 columns, so the new row
  // is "sub-01\tn/a\tn/a".
  for (std::size_t i = 0; i < std::min(header_end, text.size()); ++i) columns += text[i] == '\t';
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    // A subject already present in the first column leaves the file untouched and counts as
    // success.
    if (line.substr(0, line.find('\t')) == id) return true;
    at = end + 1;
  }
  // An unterminated last line gets its newline first so the new row does not join it.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += id;
  for (std::size_t c = 1; c < columns; ++c) text += "\tn/a";
  return WriteText(path, text + "\n");
}

}  // namespace

std::string BidsLabelProblem(const BidsTarget& t) {
  // Checks run in this order and the first problem is returned. Messages start in lower case
  // because BidsExportClick capitalises them.
  if (t.root.empty()) return "no dataset folder given";
  if (!AlphaNumeric(t.subject)) return "the subject label must be letters and digits";
  if (!AlphaNumeric(t.task)) return "the task label must be letters and digits";
  if (!t.session.empty() && !AlphaNumeric(t.session))
    return "the session label must be letters and digits";
  if (!t.run.empty() &&
      !std::all_of(t.run.begin(), t.run.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "the run must be a number";
  return "";
}

std::vector<std::string> BidsExistingFiles(const BidsTarget& t) {
  std::vector<std::string> out;
  if (DataCount == 0) return out;
  GetSettings();
  const ExportPlan plan = MakeExportPlan();
  std::error_code ec;
  const Paths paths = Resolve(t, plan, ec);
  for (const char* suffix : kRecordingSuffixes)
    if (fs::exists(fs::symlink_status(paths.File(suffix), ec)))
      out.push_back(paths.File(suffix).string());
  const std::pair<fs::path, std::string> shared[] = {
      {paths.File("_optodes.tsv", false), OptodesTsv(plan)},
      {paths.File("_coordsystem.json", false), CoordsystemJson()}};
  for (const auto& [path, text] : shared)
    if (fs::exists(fs::symlink_status(path, ec)) && ReadAll(path) != text)
      out.push_back(path.string());
  return out;
}

bool WriteBids(const BidsTarget& t, UserInterface& ui) {
  if (DataCount == 0) return false;
  GetSettings();
  const ExportPlan plan = MakeExportPlan();
  std::error_code ec;
  const Paths paths = Resolve(t, plan, ec);
  // create_directories also creates the subject and session folders. It succeeds when they already
  // exist.
  fs::create_directories(paths.folder, ec);
  if (ec) {
    ui.ShowMessage(kTitleError, kMsgUnableToCreate);
    return false;
  }
  SnirfOptions snirf;
  snirf.subject = t.subject;
  // The SNIRF file is written first, so a failure there stops the export before any sidecar is
  // written.
  if (WriteSnirfFile(paths.File("_nirs.snirf").string(), snirf, ui) != SnirfOutcome::kWritten)
    return false;
  const fs::path root(t.root);
  std::vector<std::pair<fs::path, std::string>> files = {
      {paths.File("_nirs.json"), NirsJson(t, plan)},
      {paths.File("_channels.tsv"), ChannelsTsv(plan)},
      {paths.File("_events.tsv"), EventsTsv(plan)},
      {paths.File("_optodes.tsv", false), OptodesTsv(plan)},
      {paths.File("_coordsystem.json", false), CoordsystemJson()}};
  // The dataset description and the README are added only when absent; they are never replaced.
  if (!fs::exists(root / "dataset_description.json", ec))
    files.push_back({root / "dataset_description.json", DatasetDescription()});
  if (!fs::exists(root / "README", ec))
    files.push_back(
        {root / "README", "Near-infrared spectroscopy recordings exported by Lumetra.\n"});
  bool ok = true;
  // Writing stops at the first failure, and the later files are not attempted.
  for (const auto& [path, text] : files) ok = ok && WriteText(path, text);
  // The participant row is added last, only after every file of the recording is written.
  ok = ok && AddParticipant(root / "participants.tsv", t.subject);
  if (!ok) ui.ShowMessage(kTitleError, kMsgUnableToWrite);
  return ok;
}

void BidsExportClick(UserInterface& ui, const std::function<std::optional<BidsTarget>()>& choose) {
  if (DataCount == 0) return;
  for (;;) {
    // An empty result means the user cancelled.
    const auto target = choose();
    if (!target) return;
    std::string problem = BidsLabelProblem(*target);
    if (!problem.empty()) {
      // Upper-cases the message's first letter: "no dataset folder given" becomes "No dataset
      // folder given.". After an error or a refused overwrite, the loop asks again.
      problem[0] = static_cast<char>(problem[0] - 'a' + 'A');
      ui.ShowMessage(kTitleError, problem + ".");
      continue;
    }
    if (!BidsExistingFiles(*target).empty() && !ui.AskYesNo(kTitleCaution, kMsgOverwriteRecording))
      continue;
    // WriteBids reports its own failures through `ui`, so its result is not checked here.
    WriteBids(*target, ui);
    return;
  }
}

}  // namespace lumetra
