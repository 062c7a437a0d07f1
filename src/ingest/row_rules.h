// Rules shared by the row parsers of the model formats and of processing-result files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "ingest/convert.h"
#include "store/store.h"

namespace lumetra {

inline bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Text of the field that holds `index`, from `index` on: what a date error names.
std::string_view FieldTextFrom(int index);

// The six parts of a date-time read from LineBuff.str starting at `index`; part k ends at
// seps[k] (searched in the whole line). A missing separator stops the reading, except that
// the seconds run to the end of the line when `seconds_to_end` is set.
DateTimeParts ReadDateParts(int index, const char (&seps)[6], bool seconds_to_end);

// Rule D: a date-time header line with keyword K (and the "??????" form when allowed).
// Returns true for a bad line; otherwise stores the date-time in `out`.
bool RuleDateLine(std::string_view keyword, bool second_form, double& out);

// Rule C: exactly `count` fields beginning with "CH"; sets ChCount.
bool RuleChannelLine(int count);

// Rule H: at least `min_fields` fields and field 0 one of `words`.
bool RuleHeaderLine(int min_fields, std::initializer_list<std::string_view> words);

// Rule T: elapsed time of field 0 as a fraction of a day.
double RuleTime();

// Rule E: scans the event field for R, Sn and En.
void RuleEvents(std::string_view field);

// Rule F: the flag bit of a non-empty error column.
inline std::uint16_t ErrorBit(std::string_view field, std::uint16_t bit) {
  return field.empty() ? 0 : bit;
}

// Rule V for the StO2 column: percent in the file, a fraction in the store.
inline float PercentValue(std::string_view text) { return ValueOrZero(text) / 100.0f; }

// A model data row whose channel groups are `width` fields wide, the first starting at
// field 7. `has_second_group` tells whether the groups carry series 4, 5 and the second
// error column (models 1, 2) or not (models 3, 4). `values_offset` is the distance from a
// group's first error column to its OXHb-35 column.
struct ModelRowLayout {
  int min_fields;
  int width;
  int values_offset;
  bool has_second_group;
};
bool ParseModelRow(const ModelRowLayout& layout);

}  // namespace lumetra
