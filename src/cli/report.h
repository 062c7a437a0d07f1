// The batch command's views of the store: the header summary and the full record dump.
#pragma once

#include <cstdio>
#include <string>

namespace lumetra {

// The "Name: value" lines of --info.
std::string FormatInfo();

// Every record, all fields, as CSV. Returns false when writing failed.
bool WriteDump(std::FILE* out);

}  // namespace lumetra
