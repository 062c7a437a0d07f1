// Runs a program as a user does from a shell, capturing what it writes.
#pragma once

#include <string>
#include <vector>

namespace lumetra::test {

struct Outcome {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out, err;
};

// `s` quoted for the shell.
std::string Quote(const std::string& s);

struct RunIn {
  std::string folder;  // the working folder; empty: the test's own
  std::string path;    // PATH; empty: as inherited
};

// Runs `exe` with `args`, standard input empty.
Outcome RunProgram(const std::string& exe, const std::vector<std::string>& args,
                   const RunIn& in = {});

}  // namespace lumetra::test

#ifdef LUMETRA_CONVERT_EXE
namespace lumetra::test {

// The batch command, as a user runs it.
inline Outcome RunConvert(const std::vector<std::string>& args, const RunIn& in = {}) {
  return RunProgram(LUMETRA_CONVERT_EXE, args, in);
}

}  // namespace lumetra::test
#endif
