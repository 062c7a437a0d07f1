// The batch command's views of the store: the header summary and the full record dump.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace lumetra {

// The "Name: value" lines of --info.
std::string FormatInfo();

// Every record, all fields, as CSV, handed to `write` in large pieces. Returns false as soon
// as `write` does.
using WriteFn = std::function<bool(const char*, std::size_t)>;
bool WriteDump(const WriteFn& write);

}  // namespace lumetra
