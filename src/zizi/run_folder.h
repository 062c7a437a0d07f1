// The folder of one ZIZI run. Every run writes its exchange files into a private folder of its
// own, so that two running copies of the program, or two users of one copy, never read each
// other's results. The folder and its files stay after the run for whoever wants to look at
// them; the next run clears away the folders of runs that have ended.
#pragma once

#include <string>

namespace lumetra {

inline constexpr const char* kRunFolderPrefix = "zizi-";

class ZiziRunFolder {
 public:
  ZiziRunFolder() = default;
  ~ZiziRunFolder();
  ZiziRunFolder(const ZiziRunFolder&) = delete;
  ZiziRunFolder& operator=(const ZiziRunFolder&) = delete;

  // Makes "zizi-XXXXXX" (mode 0700) under `base`, making `base` first when it is missing, and
  // holds it for this run. False when no folder can be made there.
  bool Create(const std::string& base);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;  // the folder itself, locked while the run lasts
};

}  // namespace lumetra
