// Shared pieces of the command tests: the support layer, a clean program for every case, and
// Open as the user starts it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ingest/open_command.h"
#include "processing/signals.h"
#include "store/controls.h"
#include "store/store.h"
#include "store/view_state.h"
#include "test_util.h"

namespace lumetra::cmdtest {

using namespace test;

using CommandTest = ProgramTest;

// Opens `content` as File > Open would, from a file named `name` in `dir`.
inline OpenResult OpenText(const TempDir& dir, const std::string& name, const std::string& content,
                           ScriptedUi& ui) {
  return OpenCommand(dir.Write(name, content), ui);
}

}  // namespace lumetra::cmdtest
