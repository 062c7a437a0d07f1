/*
 * Runs a program through std::system as one shell command: the working folder and PATH are set
 * only when given, every word is single-quoted, standard input is empty, and both outputs go to
 * files in a fresh temporary folder that are read back afterwards.
 */
#include "run_program.h"

#include <sys/wait.h>

#include <cstdlib>

#include "files.h"

namespace lumetra::test {

std::string Quote(const std::string& s) {
  std::string q = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome RunProgram(const std::string& exe, const std::vector<std::string>& args, const RunIn& in) {
  // The captures lie apart from the folders the tests list.
  const TempDir capture;
  std::string cmd;
  if (!in.folder.empty()) cmd += "cd " + Quote(in.folder) + " && ";
  if (!in.path.empty()) cmd += "PATH=" + Quote(in.path) + " ";
  cmd += Quote(exe);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >" + Quote(capture.File("stdout.txt")) + " 2>" + Quote(capture.File("stderr.txt")) +
         " </dev/null";
  const int rc = std::system(cmd.c_str());
  Outcome r;
  r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
  r.out = ReadFileBytes(capture.File("stdout.txt"));
  r.err = ReadFileBytes(capture.File("stderr.txt"));
  return r;
}

}  // namespace lumetra::test
