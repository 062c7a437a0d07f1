// lumetra-convert: the batch command over the same command code as the window.
#pragma once

#include <string>
#include <vector>

namespace lumetra {

enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Runs the command with `args` (without the program name). Messages go to standard error as
// "TITLE: text", --info to standard output.
int RunConvert(const std::vector<std::string>& args);

}  // namespace lumetra
