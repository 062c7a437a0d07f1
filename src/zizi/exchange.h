// The files exchanged with the separation tool, as the program writes and reads them.
#pragma once

#include <string>
#include <string_view>

#include "store/store.h"

namespace lumetra {

inline constexpr const char* kOdcFile = "odc.txt";    // input of the tool
inline constexpr const char* kOdcfFile = "odcf.txt";  // the component stored as CF
inline constexpr const char* kOdcsFile = "odcs.txt";  // the component stored as CS
inline constexpr const char* kKsFile = "ks.txt";

// The tool's parameters for `n` channels: the exchange files without a folder.
std::string ZiziParameters(int n);

// The channels sent to the tool: those below ChCount whose CH check box is enabled, in
// ascending order. Returns their number.
int ZiziChannels(int (&channels)[kChannels]);

// Writes odc.txt to the open file `fd`: a line per record with OXHb-35 and DXHb-35 of each
// listed channel, "%.4f" with a full stop whatever the user's locale, separated by spaces.
bool WriteOdc(int fd, const int* channels, int n);

// A result line split at runs of spaces; spaces before the first and after the last field
// are skipped. At most LINE_BUFF_TYPE::kMaxFields fields are kept: `count` reaching that
// many means the line has too many.
struct ResultFields {
  int count = 0;
  std::string_view field[LINE_BUFF_TYPE::kMaxFields];
};
void SplitAtSpaces(std::string_view line, ResultFields& out);

}  // namespace lumetra
