// The window while the separation tool runs: a small modal box that says so and offers to
// stop it, with the window kept painting meanwhile.
#pragma once

#include <memory>

class QProgressDialog;
class QWidget;

namespace lumetra {

inline constexpr const char* kToolRunningTitle = "ZIZI";
inline constexpr const char* kToolRunningText = "ZIZI processing is running.";
inline constexpr const char* kToolStopButton = "Stop";

class ToolProgress {
 public:
  ToolProgress();
  ~ToolProgress();
  ToolProgress(const ToolProgress&) = delete;
  ToolProgress& operator=(const ToolProgress&) = delete;

  void Start(QWidget* owner);
  // Lets the window handle what is pending; false once the user has chosen Stop (or closed
  // the box).
  bool KeepRunning();
  void Finish();

 private:
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace lumetra
