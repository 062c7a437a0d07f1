// The line interpreter and the row parser of each format. All work on LineBuff and return
// true for a line that is not accepted ("bad line"), false for an accepted one.
#pragma once

#include <cstdint>

namespace lumetra {

bool GetColumn();       // splits LineBuff, recognises headers, dispatches by format
bool InterpretLine();   // GetColumn for a line that is already split
bool GetColumnKq70();   // wearable device
bool GetColumnKq701();  // model 1
bool GetColumnKq702();  // model 2
bool GetColumnKq703();  // models 3 and 4
bool GetColumnProc();   // processing-result file

// Channel groups of the processing-result file being read.
extern std::int32_t ResultGroupCount;
extern std::int32_t ResultGroupChannel[8];

// The line counter value from which a line is a data row, for the loaded format.
inline int FirstDataLn(int device_type, bool is_proc_file) {
  return (device_type == 1 && !is_proc_file) ? 5 : 6;
}

}  // namespace lumetra
