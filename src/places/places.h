// Where the program finds its companions and keeps the user's files.
//
// A program whose folder it may write and that is not part of an installation (a build folder,
// a copy of one) keeps everything beside itself: the separation tool, the manual, the settings
// file and the ZIZI exchange. An installed program (its folder not writable, or the
// installation's data folder beside its bin folder) finds the tool and the manual in the
// installation's folders, keeps the settings in the user's configuration folder and the
// exchange in the user's cache folder.
#pragma once

#include <optional>
#include <string>

namespace lumetra {

struct PROGRAM_PLACES_TYPE {
  std::string program_folder;  // the executable's folder
  bool installed = false;
  std::string tool_folder;      // the folder where vidaV.exe is looked for
  std::string manual;           // lumetra_en.pdf, the document Help opens
  std::string settings_folder;  // the folder of the settings file ("" when no home is known)
  std::string exchange;         // the folder that holds each ZIZI run's exchange folder
};

// The environment the places depend on; nothing for a variable that is not set.
struct PLACES_ENV_TYPE {
  std::optional<std::string> xdg_config_home, xdg_cache_home, home, tmpdir;
};

// The places of the program at `executable` (its full path). `writable` tells whether the
// program's folder may be written by this user.
PROGRAM_PLACES_TYPE FindPlaces(const std::string& executable, bool writable,
                               const PLACES_ENV_TYPE& env);

// The places of this process.
const PROGRAM_PLACES_TYPE& Places();

// The full path of the running executable; "" when it cannot be told.
std::string ExecutablePath();

}  // namespace lumetra
