#include <csignal>
#include <string>
#include <vector>

#include "cli/convert.h"

int main(int argc, char** argv) {
  // Past the file size limit a write then fails and is reported, and the incomplete file is
  // removed, instead of the process ending on the spot.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumetra::RunConvert(args);
}
