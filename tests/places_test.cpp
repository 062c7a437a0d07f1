// Where the programs find the tool and the manual and keep the settings and the ZIZI exchange:
// a build folder or a copy of one, and installations under any prefix.
#include "places/places.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_util.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// One case of where the programs' places end up: the program and the files made below the test's
// folder, what FindPlaces is told about writing there and about the environment, and what it must
// report.
struct Layout {
  const char* name;
  const char* program;             // the executable, below the test's folder
  std::vector<const char*> files;  // made below the test's folder
  // Passed to FindPlaces as it stands; the folder's permissions are never changed, so this alone
  // decides whether the folder counts as one the user may write.
  bool writable;
  // The cases put the config folder first, then the cache folder, the home folder and the
  // temporary folder.
  PLACES_ENV_TYPE env;
  // The expected value of the result's installed flag; only the build folder case expects false.
  bool installed;
  // Expected, below the test's folder ("~" the home below it; "" for none).
  const char* tool_folder;
  const char* manual;
  const char* settings_folder;
  const char* exchange;
};

TEST(PlacesTest, BesideTheProgramOrInTheInstallationAndTheUsersFolders) {
  test::TempDir dir;
  const std::string root = dir.path();
  const std::string home = root + "/home";
  // The same files answer differently by writability. In the build folder case the settings and
  // the exchange stay in build/src. In the unwritable copy they move to ~/.config/lumetra and
  // ~/.cache/lumetra. A tool beside the program wins over the one in libexec. The manual is
  // expected beside the tool's prefix even where no such file was made, as in the copy case.
  const std::vector<Layout> layouts = {
      {"build folder",
       "build/src/lumetra",
       {"build/src/vidaV.exe", "build/src/lumetra_en.pdf"},
       true,
       {std::nullopt, std::nullopt, home, std::nullopt},
       false,
       "build/src",
       "build/src/lumetra_en.pdf",
       "build/src",
       "build/src"},
      {"a copy in a folder the user may not write",
       "copy/lumetra",
       {"copy/vidaV.exe"},
       false,
       {std::nullopt, std::nullopt, home, std::nullopt},
       true,
       "copy",
       "copy/lumetra_en.pdf",
       "~/.config/lumetra",
       "~/.cache/lumetra"},
      {"installed",
       "usr/bin/lumetra",
       {"usr/libexec/lumetra/vidaV.exe", "usr/share/lumetra/lumetra_en.pdf"},
       false,
       {std::nullopt, std::nullopt, home, std::nullopt},
       true,
       "usr/libexec/lumetra",
       "usr/share/lumetra/lumetra_en.pdf",
       "~/.config/lumetra",
       "~/.cache/lumetra"},
      {"installed where the user may write (a prefix of their own)",
       "opt/bin/lumetra",
       {"opt/libexec/lumetra/vidaV.exe", "opt/share/lumetra/lumetra_en.pdf"},
       true,
       {std::nullopt, std::nullopt, home, std::nullopt},
       true,
       "opt/libexec/lumetra",
       "opt/share/lumetra/lumetra_en.pdf",
       "~/.config/lumetra",
       "~/.cache/lumetra"},
      {"installed, a tool put beside the program",
       "usr/bin/lumetra",
       {"usr/bin/vidaV.exe", "usr/libexec/lumetra/vidaV.exe"},
       false,
       {std::nullopt, std::nullopt, home, std::nullopt},
       true,
       "usr/bin",
       "usr/bin/lumetra_en.pdf",
       "~/.config/lumetra",
       "~/.cache/lumetra"},
      {"XDG folders",
       "usr/bin/lumetra",
       {},
       false,
       {root + "/config", root + "/cache", home, std::nullopt},
       true,
       "usr/bin",
       "usr/bin/lumetra_en.pdf",
       "config/lumetra",
       "cache/lumetra"},
      {"relative or empty XDG folders count as unset",
       "usr/bin/lumetra",
       {},
       false,
       {std::string("config"), std::string(), home, std::nullopt},
       true,
       "usr/bin",
       "usr/bin/lumetra_en.pdf",
       "~/.config/lumetra",
       "~/.cache/lumetra"},
      {"no home: no settings, runs in the temporary folder",
       "usr/bin/lumetra",
       {},
       false,
       {std::nullopt, std::nullopt, std::nullopt, root + "/tmp"},
       true,
       "usr/bin",
       "usr/bin/lumetra_en.pdf",
       "",
       "tmp"},
  };
  // Turns an expected path into an absolute one: "~/.cache/lumetra" becomes
  // root/home/.cache/lumetra, "tmp" becomes root/tmp, and "" stays "" so a place that is not found
  // compares equal to an empty string.
  auto expand = [&](const std::string& p) -> std::string {
    if (p.empty()) return p;
    if (p[0] == '~') return home + p.substr(1);
    return root + "/" + p;
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    // Several cases use the usr prefix. Without this, a vidaV.exe left in usr/bin or usr/libexec
    // by an earlier case would still be there for the later ones.
    fs::remove_all(root + "/usr");
    std::vector<const char*> files = l.files;
    // The program file is made too, so its folder exists just as the folders of the other files
    // do.
    files.push_back(l.program);
    for (const char* f : files) {
      // Write only opens the file, so the folders above it must exist first.
      fs::create_directories(fs::path(root + "/" + f).parent_path());
      dir.Write(f, "x");
    }
    const PROGRAM_PLACES_TYPE p = FindPlaces(root + "/" + l.program, l.writable, l.env);
    // The program folder is always the parent of the path that was given, whatever else is found.
    EXPECT_EQ(p.program_folder, fs::path(root + "/" + l.program).parent_path().string());
    EXPECT_EQ(p.installed, l.installed);
    EXPECT_EQ(p.tool_folder, expand(l.tool_folder));
    EXPECT_EQ(p.manual, expand(l.manual));
    EXPECT_EQ(p.settings_folder, expand(l.settings_folder));
    EXPECT_EQ(p.exchange, expand(l.exchange));
  }
}

}  // namespace
}  // namespace lumetra
