// How commands reach the user. Commands never show a dialog themselves: the window answers
// with Qt dialogs, the batch command and the tests with scripted answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumetra {

inline constexpr std::string_view kTitleError = "ERROR";
inline constexpr std::string_view kTitleCaution = "CAUTION";

// Graphs a command asks to repaint (bit mask).
enum Graph : unsigned { kMainGraph = 1, kChannelGraph = 2, kAccelGraph = 4, kAllGraphs = 7 };

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // A beep, then a modal box with an OK button.
  virtual void ShowMessage(std::string_view title, std::string_view text) = 0;
  // The file chosen in the open dialog, or nothing when cancelled.
  virtual std::optional<std::string> ChooseOpenFile() { return std::nullopt; }
  virtual std::optional<std::string> ChooseSaveFile() { return std::nullopt; }
  // A beep, then a Yes/No box; true for Yes.
  virtual bool AskYesNo(std::string_view /*title*/, std::string_view /*text*/) { return false; }
  virtual void SetBusy(bool /*busy*/) {}
  virtual void ProcessPendingEvents() {}
  // An outside program (the separation tool) runs: true before the wait, false after it.
  virtual void ShowToolRunning(bool /*running*/) {}
  // Asked many times a second while the outside program runs; false stops it.
  virtual bool KeepToolRunning() { return true; }
  virtual void Repaint(unsigned /*graphs*/) {}
};

// The wait cursor over a command's work. It ends with the scope, on every way out, or
// earlier by End(): a message box is never shown under it.
class BusyCursor {
 public:
  // `show_now` lets the cursor appear before a long read blocks the events.
  explicit BusyCursor(UserInterface& ui, bool show_now = false) : ui_(ui) {
    ui_.SetBusy(true);
    if (show_now) ui_.ProcessPendingEvents();
  }
  ~BusyCursor() { End(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  void End() {
    if (!on_) return;
    on_ = false;
    ui_.SetBusy(false);
  }

 private:
  UserInterface& ui_;
  bool on_ = true;
};

}  // namespace lumetra
