// The one stand-in user of every test: answers the dialogs from queues and keeps what the
// commands showed, asked and repainted.
#pragma once

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "store/user_interface.h"

namespace lumetra::test {

struct Message {
  std::string title, text;
  bool operator==(const Message&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Message& m) {
  return os << m.title << ": " << m.text;
}

// With empty queues it answers as the batch command does: no file chosen, "No" to every question.
class ScriptedUi : public UserInterface {
 public:
  void ShowMessage(std::string_view title, std::string_view text) override {
    messages.push_back({std::string(title), std::string(text)});
  }
  std::optional<std::string> ChooseOpenFile() override {
    ++open_dialogs;
    return Next(open_files);
  }
  std::optional<std::string> ChooseSaveFile() override {
    ++save_dialogs;
    return Next(save_files);
  }
  bool AskYesNo(std::string_view title, std::string_view text) override {
    questions.push_back({std::string(title), std::string(text)});
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void SetBusy(bool b) override {
    busy += b ? 1 : -1;
    busy_calls.push_back(b);
  }
  void Repaint(unsigned graphs) override {
    repainted |= graphs;
    ++repaints;
  }

  // The messages as "title: text".
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const Message& m : messages) out.push_back(m.title + ": " + m.text);
    return out;
  }

  std::deque<std::optional<std::string>> open_files, save_files;
  std::deque<bool> answers;
  std::vector<Message> messages, questions;
  unsigned repainted = 0;
  int repaints = 0;
  int busy = 0;  // back at 0 after every command
  std::vector<bool> busy_calls;
  int open_dialogs = 0, save_dialogs = 0;

 private:
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    auto v = q.front();
    q.pop_front();
    return v;
  }
};

}  // namespace lumetra::test
