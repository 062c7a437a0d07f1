#include "interop/snirf.h"

#include <fcntl.h>
#include <hdf5.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "export/replace_file.h"
#include "export/save.h"
#include "interop/export_plan.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/date_time.h"
#include "store/paths.h"
#include "store/store.h"

namespace lumetra {

namespace {

// Owns one HDF5 identifier.
class Id {
 public:
  Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Id() {
    if (id_ >= 0) close_(id_);
  }
  Id(const Id&) = delete;
  Id& operator=(const Id&) = delete;
  operator hid_t() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// Every failure of a call ends the export; HDF5's own printing of its error stack is off
// while it runs, since the command reports through the user interface.
class Writer {
 public:
  bool ok() const { return ok_; }
  bool Check(bool good) { return ok_ = ok_ && good; }

  hid_t Group(hid_t loc, const std::string& name) {
    const hid_t g = H5Gcreate2(loc, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    Check(g >= 0);
    return g;
  }

  void String(hid_t loc, const std::string& name, const std::string& value) {
    const char* v = value.c_str();
    Id type(VarString(), H5Tclose);
    Id space(H5Screate(H5S_SCALAR), H5Sclose);
    Write(loc, name, type, space, &v);
  }

  void Strings(hid_t loc, const std::string& name, const std::vector<std::string>& values) {
    std::vector<const char*> v;
    v.reserve(values.size());
    for (const auto& s : values) v.push_back(s.c_str());
    const hsize_t dims[1] = {v.size()};
    Id type(VarString(), H5Tclose);
    Id space(H5Screate_simple(1, dims, nullptr), H5Sclose);
    Write(loc, name, type, space, v.data());
  }

  void Int(hid_t loc, const std::string& name, std::int32_t value) {
    Id space(H5Screate(H5S_SCALAR), H5Sclose);
    WriteNative(loc, name, H5T_STD_I32LE, H5T_NATIVE_INT32, space, &value);
  }

  void Doubles(hid_t loc, const std::string& name, const double* data, hsize_t rows,
               hsize_t cols = 0) {
    const hsize_t dims[2] = {rows, cols};
    Id space(H5Screate_simple(cols ? 2 : 1, dims, nullptr), H5Sclose);
    WriteNative(loc, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, space, data);
  }

  // A [rows x cols] dataset of doubles, written later in blocks of rows.
  hid_t Matrix(hid_t loc, const std::string& name, hsize_t rows, hsize_t cols) {
    const hsize_t dims[2] = {rows, cols};
    Id space(H5Screate_simple(2, dims, nullptr), H5Sclose);
    Id props(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    // Contiguous and never pre-filled: every element is written once, in file order.
    Check(props.ok() && H5Pset_fill_time(props, H5D_FILL_TIME_NEVER) >= 0);
    const hid_t d =
        H5Dcreate2(loc, name.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT, props, H5P_DEFAULT);
    Check(d >= 0);
    return d;
  }

  void Rows(hid_t dataset, hsize_t first, hsize_t count, hsize_t cols, const double* data) {
    if (!ok_) return;
    Id file_space(H5Dget_space(dataset), H5Sclose);
    const hsize_t start[2] = {first, 0}, size[2] = {count, cols};
    Id memory(H5Screate_simple(2, size, nullptr), H5Sclose);
    Check(file_space.ok() && memory.ok() &&
          H5Sselect_hyperslab(file_space, H5S_SELECT_SET, start, nullptr, size, nullptr) >= 0 &&
          H5Dwrite(dataset, H5T_NATIVE_DOUBLE, memory, file_space, H5P_DEFAULT, data) >= 0);
  }

  void Link(hid_t from_loc, const std::string& from, hid_t loc, const std::string& name) {
    Check(ok_ &&
          H5Lcreate_hard(from_loc, from.c_str(), loc, name.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0);
  }

 private:
  // Variable-length, null-terminated: the string form every reader takes.
  hid_t VarString() {
    const hid_t t = H5Tcopy(H5T_C_S1);
    Check(t >= 0 && H5Tset_size(t, H5T_VARIABLE) >= 0 && H5Tset_strpad(t, H5T_STR_NULLTERM) >= 0 &&
          H5Tset_cset(t, H5T_CSET_ASCII) >= 0);
    return t;
  }
  void Write(hid_t loc, const std::string& name, hid_t type, hid_t space, const void* data) {
    if (!ok_) return;
    Id d(H5Dcreate2(loc, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
         H5Dclose);
    Check(d.ok() && H5Dwrite(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0);
  }
  void WriteNative(hid_t loc, const std::string& name, hid_t file_type, hid_t memory_type,
                   hid_t space, const void* data) {
    if (!ok_) return;
    Id d(H5Dcreate2(loc, name.c_str(), file_type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
         H5Dclose);
    Check(d.ok() && H5Dwrite(d, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0);
  }

  bool ok_ = true;
};

std::string TwoDigits(int v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

void MetaDataTags(Writer& w, hid_t nirs, const ExportPlan& p, const SnirfOptions& o) {
  Id tags(w.Group(nirs, "metaDataTags"), H5Gclose);
  const DateTimeParts d = DecodeDateTime(StartTime);
  w.String(tags, "SubjectID", o.subject);
  w.String(tags, "MeasurementDate",
           std::to_string(d.year) + "-" + TwoDigits(d.month) + "-" + TwoDigits(d.day));
  w.String(tags, "MeasurementTime",
           TwoDigits(d.hour) + ":" + TwoDigits(d.minute) + ":" + TwoDigits(d.second));
  w.String(tags, "LengthUnit", "mm");
  w.String(tags, "TimeUnit", "s");
  w.String(tags, "FrequencyUnit", "Hz");
  w.String(tags, "DeviceID", AsciiText(DeviceID));
  w.String(tags, "SourceFile", AsciiText(BaseName(Controls.OpenFileName)));
  // How the values were made, as the first line of Save's file records it.
  w.String(tags, "DisplayMode", p.layout.average ? "Average" : "Comparison");
  w.String(tags, "DataMode", p.layout.differential ? "Differential" : "Normal");
  const int points = std::clamp(Controls.AveComboBox, 0, kAveItemCount - 1) * 2 + 1;
  w.String(tags, "MovingAverage", std::to_string(points) + (points == 1 ? " point" : " points"));
}

void Probe(Writer& w, hid_t nirs, const ExportPlan& p) {
  Id probe(w.Group(nirs, "probe"), H5Gclose);
  w.Doubles(probe, "wavelengths", kWavelengthsNm, 2);
  w.Doubles(probe, "sourcePos2D", p.source_pos.front().data(), p.source_pos.size(), 2);
  w.Doubles(probe, "detectorPos2D", p.detector_pos.front().data(), p.detector_pos.size(), 2);
}

void MeasurementList(Writer& w, hid_t data, const std::vector<ExportMeasurement>& list) {
  for (std::size_t i = 0; i < list.size() && w.ok(); ++i) {
    const ExportMeasurement& m = list[i];
    Id g(w.Group(data, "measurementList" + std::to_string(i + 1)), H5Gclose);
    w.Int(g, "sourceIndex", m.source);
    w.Int(g, "detectorIndex", m.detector);
    w.Int(g, "wavelengthIndex", m.wavelength_index);
    w.Int(g, "dataType", 99999);  // processed
    w.String(g, "dataTypeLabel", m.label);
    w.Int(g, "dataTypeIndex", 1);
    w.String(g, "dataUnit", m.unit);
  }
}

void Stims(Writer& w, hid_t nirs, const ExportPlan& p) {
  int n = 0;
  for (const ExportStim& s : p.stims) {
    Id g(w.Group(nirs, "stim" + std::to_string(++n)), H5Gclose);
    w.String(g, "name", s.name);
    w.Doubles(g, "data", s.rows.front().data(), s.rows.size(), 3);
    w.Strings(g, "dataLabels", {"Onset", "Duration", "Amplitude"});
  }
}

// One [time x channel] dataset and the store columns that fill it.
struct Target {
  hid_t dataset;
  std::vector<ExportColumn> columns;
  std::vector<double> buffer;
};

// The store is walked once, record by record; each block of rows is transposed into every
// dataset's row-major buffer and written as one contiguous piece.
void FillSeries(Writer& w, const ExportPlan& p, std::vector<Target>& targets) {
  constexpr std::int32_t kBlockRows = 4096;
  for (Target& t : targets)
    t.buffer.resize(static_cast<std::size_t>(kBlockRows) * t.columns.size());
  for (std::int32_t first = 0; first < p.records && w.ok(); first += kBlockRows) {
    const std::int32_t count = std::min(kBlockRows, p.records - first);
    for (Target& t : targets) {
      double* out = t.buffer.data();
      for (std::int32_t r = first; r < first + count; ++r) {
        const DATA_TYPE& d = DataBuf[r];
        for (const ExportColumn& c : t.columns)
          *out++ = static_cast<double>(d.block[c.block].val[c.series]) * c.mul / c.div;
      }
      w.Rows(t.dataset, static_cast<hsize_t>(first), static_cast<hsize_t>(count), t.columns.size(),
             t.buffer.data());
    }
  }
}

// Accelerations are not block values: a column list cannot name them.
void FillAux(Writer& w, const ExportPlan& p, hid_t (&datasets)[3]) {
  constexpr std::int32_t kBlockRows = 1 << 16;
  std::vector<double> buf[3];
  for (auto& b : buf) b.resize(kBlockRows);
  for (std::int32_t first = 0; first < p.records && w.ok(); first += kBlockRows) {
    const std::int32_t count = std::min(kBlockRows, p.records - first);
    for (std::int32_t i = 0; i < count; ++i) {
      const DATA_TYPE& d = DataBuf[first + i];
      buf[0][i] = d.gx;
      buf[1][i] = d.gy;
      buf[2][i] = d.gz;
    }
    for (int a = 0; a < 3; ++a)
      w.Rows(datasets[a], static_cast<hsize_t>(first), static_cast<hsize_t>(count), 1,
             buf[a].data());
  }
}

bool WriteNirs(hid_t file, const ExportPlan& p, const SnirfOptions& o) {
  if (p.source_pos.empty() || p.data[0].empty()) return false;
  Writer w;
  w.String(file, "formatVersion", "1.1");
  Id nirs(w.Group(file, "nirs"), H5Gclose);
  if (!w.ok()) return false;
  MetaDataTags(w, nirs, p, o);
  Probe(w, nirs, p);

  const hsize_t n = static_cast<hsize_t>(p.records);
  std::vector<double> time(n);
  for (std::int32_t i = 0; i < p.records; ++i) time[i] = RecordSeconds(i, p.period_ms);

  std::vector<std::unique_ptr<Id>> owned;
  std::vector<Target> targets;
  bool time_written = false;
  for (int k = 0; k < 4 && w.ok(); ++k) {
    if (p.data[k].empty()) continue;
    Id data(w.Group(nirs, "data" + std::to_string(k + 1)), H5Gclose);
    if (!w.ok()) break;
    Target t{w.Matrix(data, "dataTimeSeries", n, p.data[k].size()), {}, {}};
    owned.push_back(std::make_unique<Id>(t.dataset, H5Dclose));
    for (const ExportMeasurement& m : p.data[k]) t.columns.push_back(m.column);
    targets.push_back(std::move(t));
    // One time vector, linked into every group that shares it.
    if (!time_written) {
      w.Doubles(data, "time", time.data(), n);
      time_written = true;
    } else {
      w.Link(nirs, "data1/time", data, "time");
    }
    MeasurementList(w, data, p.data[k]);
  }
  static constexpr const char* kAxes[3] = {"ACCEL_X", "ACCEL_Y", "ACCEL_Z"};
  hid_t accel[3] = {-1, -1, -1};
  for (int a = 0; a < 3 && w.ok(); ++a) {
    Id aux(w.Group(nirs, "aux" + std::to_string(a + 1)), H5Gclose);
    w.String(aux, "name", kAxes[a]);
    w.String(aux, "dataUnit", "g");
    accel[a] = w.Matrix(aux, "dataTimeSeries", n, 1);
    owned.push_back(std::make_unique<Id>(accel[a], H5Dclose));
    w.Link(nirs, "data1/time", aux, "time");
  }
  Stims(w, nirs, p);
  if (w.ok()) FillSeries(w, p, targets);
  if (w.ok()) FillAux(w, p, accel);
  return w.ok();
}

// More than the file can take: the series, the time vector and the stims, and for the
// metadata (groups, measurement lists, names) a generous allowance per dataset.
std::size_t BytesAtMost(const ExportPlan& p) {
  std::size_t columns = 3 + 1, datasets = 32;  // accelerations and time; tags, probe, aux
  for (const auto& data : p.data) {
    columns += data.size();
    datasets += 8 * data.size() + 2;
  }
  std::size_t stim_rows = 0;
  for (const ExportStim& s : p.stims) stim_rows += s.rows.size();
  datasets += 3 * p.stims.size();
  return columns * static_cast<std::size_t>(p.records) * sizeof(double) +
         stim_rows * 3 * sizeof(double) + datasets * 4096 + (1 << 20);
}

// Space for the series is reserved before HDF5 writes them: a full disk or the file size
// limit is met here, not by a write inside the library, which cannot close a file whose
// write failed and keeps it open until the program ends.
bool Reserve(int fd, std::size_t bytes) {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
         (limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(bytes) <= limit.rlim_cur) &&
         fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
}

// The file is written through ReplaceFile's descriptor, so that a complete export replaces an
// existing file at once and a failed one leaves it as it was.
bool WriteThrough(ReplaceFile& out, const ExportPlan& p, const SnirfOptions& o) {
  // HDF5 seeks: a device or a pipe cannot take the file.
  struct stat st {};
  if (fstat(out.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string through = "/proc/self/fd/" + std::to_string(out.fd());
  // The temporary file is already locked by ReplaceFile, against a sweep by another run; HDF5's
  // own lock on a second descriptor of it would fail on that.
  const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
  if (access < 0) return false;
  const bool unlocked = H5Pset_file_locking(access, false, true) >= 0;
  const hid_t file =
      unlocked ? H5Fcreate(through.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access) : H5I_INVALID_HID;
  H5Pclose(access);
  if (file < 0) return false;
  const bool written = Reserve(out.fd(), BytesAtMost(p)) && WriteNirs(file, p, o);
  // Closing writes the last metadata: its failure is a failed export.
  const bool closed = H5Fclose(file) >= 0;
  // Gives back the reserved space the file did not use.
  return closed && written && fstat(out.fd(), &st) == 0 && ftruncate(out.fd(), st.st_size) == 0;
}

// HDF5's own report of a failed call goes to standard error unless switched off.
class QuietHdf5 {
 public:
  QuietHdf5() {
    H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  }
  ~QuietHdf5() { H5Eset_auto2(H5E_DEFAULT, func_, data_); }
  QuietHdf5(const QuietHdf5&) = delete;
  QuietHdf5& operator=(const QuietHdf5&) = delete;

 private:
  H5E_auto2_t func_ = nullptr;
  void* data_ = nullptr;
};

}  // namespace

SnirfOutcome WriteSnirfFile(const std::string& path, const SnirfOptions& options,
                            UserInterface& ui) {
  if (DataCount == 0) return SnirfOutcome::kFailed;
  // A file whose last write failed (a disk full to the last block) stays open in HDF5, and the
  // library's own clean-up at exit fails on it: the process ends without it.
  static const bool no_clean_up_at_exit = H5dont_atexit() >= 0;
  (void)no_clean_up_at_exit;
  const auto fail = [&](std::string_view text, int error) {
    std::string message(text);
    if (options.name_file) message += " " + path + ": " + std::strerror(error);
    ui.ShowMessage(kTitleError, message);
    return SnirfOutcome::kFailed;
  };
  ReplaceFile out;
  if (!out.Create(path, options.keep_existing ? ReplaceFile::Existing::kKeep
                                              : ReplaceFile::Existing::kReplace)) {
    if (options.keep_existing && out.error() == EEXIST) return SnirfOutcome::kExists;
    return fail(kMsgUnableToCreate, out.error());
  }
  BusyCursor busy(ui);
  GetSettings();
  const ExportPlan plan = MakeExportPlan();
  bool ok;
  {
    QuietHdf5 quiet;
    ok = WriteThrough(out, plan, options);
  }
  ok = ok && out.Commit();
  busy.End();
  if (ok) return SnirfOutcome::kWritten;
  if (options.keep_existing && out.error() == EEXIST) return SnirfOutcome::kExists;
  return fail(kMsgUnableToWrite, out.error() != 0 ? out.error() : EIO);
}

void SnirfExportClick(UserInterface& ui,
                      const std::function<std::optional<std::string>()>& choose) {
  if (DataCount == 0) return;
  for (;;) {
    const auto path = choose();
    if (!path) return;
    struct stat st {};
    if (::stat(path->c_str(), &st) == 0 && !ui.AskYesNo(kTitleCaution, kMsgOverwrite)) continue;
    WriteSnirfFile(*path, SnirfOptions{}, ui);
    return;
  }
}

}  // namespace lumetra
