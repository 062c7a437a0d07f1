// Starting an external program and waiting for it.
#pragma once

#include <functional>
#include <string>

namespace lumetra {

// RunExeFile's result for a program stopped because `keep_running` said so.
inline constexpr int kRunStopped = -1;

// Starts `file` with the space-separated `parameters` in `working_folder` (empty: the current
// working folder) and waits for it to end. Returns its exit code, 1 when it cannot be started,
// and a code other than 0 when it crashes. The program's standard output is discarded; its
// standard error reaches ours, so that the batch command shows why a tool failed.
// `keep_running`, when given, is asked every few hundredths of a second while the program
// runs; false stops the program and whatever it started (kRunStopped).
int RunExeFile(const std::string& file, const std::string& parameters,
               const std::string& working_folder = {},
               const std::function<bool()>& keep_running = {});

}  // namespace lumetra
