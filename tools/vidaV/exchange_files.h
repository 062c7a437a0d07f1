// The tool's side of the exchange files: rows of numbers separated by spaces, written with
// four decimals and a full stop, lines ending with CR LF.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vidav {

// Why a run fails, and the exit code that says so.
enum ExitCode : int {
  kOk = 0,
  kUsage = 2,
  kInputMissing = 3,
  kInputMalformed = 4,
  kOutputFailed = 5
};

struct Failure {
  ExitCode code;
  std::string message;
};

// Calls `row` with the `fields` numbers of every line of `path`, in order. Every line must
// hold exactly that many decimal numbers. `name` is how messages call the file.
bool ForEachRow(const std::string& path, const std::string& name, int fields,
                const std::function<void(const double*)>& row, Failure& failure);

// Appends printf("%.4f") of each value, separated by spaces, and CR LF.
void AppendLine(std::string& out, const double* values, int count);

// A file written through a large buffer; any failed write is remembered until Close.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open();
  void Write(const std::string& text);
  bool Close();  // true when every byte reached the file
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
  bool failed_ = false;
};

}  // namespace vidav
