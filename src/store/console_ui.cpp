/*
 * Writes messages to standard error as "title: text" lines and counts them, and times the
 * separation tool: ShowToolRunning(true) records the start, and each later KeepToolRunning call
 * compares the elapsed seconds with the optional timeout.
 */
#include "store/console_ui.h"

#include <cstdio>

namespace lumetra {

void ConsoleUserInterface::ShowMessage(std::string_view title, std::string_view text) {
  ++shown;
  // The precision form prints each view by its size, since a string_view need not end in a null
  // character.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
               static_cast<int>(text.size()), text.data());
}

void ConsoleUserInterface::ShowToolRunning(bool running) {
  if (running) tool_started_ = std::chrono::steady_clock::now();
}

bool ConsoleUserInterface::KeepToolRunning() {
  if (!tool_timeout) return true;
  const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - tool_started_;
  if (ran.count() < *tool_timeout) return true;
  std::fprintf(stderr,
               "lumetra-convert: the separation tool did not end within %g seconds: stopped\n",
               *tool_timeout);
  return false;
}

}  // namespace lumetra
