// The user interface of a run without a window: lumetra-convert and the viewer's headless
// paths. Message boxes become "TITLE: text" lines on standard error; no file is ever chosen.
#pragma once

#include <chrono>
#include <optional>

#include "store/user_interface.h"

namespace lumetra {

class ConsoleUserInterface : public UserInterface {
 public:
  void ShowMessage(std::string_view title, std::string_view text) override;
  void ShowToolRunning(bool running) override;
  // False once the separation tool has run longer than `tool_timeout`.
  bool KeepToolRunning() override;

  int shown = 0;                       // messages written so far
  std::optional<double> tool_timeout;  // seconds; none waits as long as the tool runs

 private:
  std::chrono::steady_clock::time_point tool_started_;
};

}  // namespace lumetra
