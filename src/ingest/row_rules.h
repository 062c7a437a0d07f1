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

// A date-time header line: `keyword` in field 0, then "yyyy/mm/dd hh:nn:ss" (or, when
// `second_form` allows it, the parts separated by "?"). True for a bad line; otherwise the
// date-time is stored in `out`.
bool BadDateLine(std::string_view keyword, bool second_form, double& out);

// The channel line: true unless exactly `count` fields begin with "CH"; sets ChCount.
bool BadChannelLine(int count);

// A header line: true (bad) unless it has at least `min_fields` fields and field 0 is one
// of `words`.
bool BadHeaderLine(int min_fields, std::initializer_list<std::string_view> words);

// The elapsed time "hh:nn:ss" of field 0, as a fraction of a day.
double FirstFieldTime();

// Marks the events of the event field: R a reset, Sn the start and En the end of event n.
void ScanEventField(std::string_view field);

// An error column flags the record as soon as it holds anything.
inline std::uint16_t ErrorBit(std::string_view field, std::uint16_t bit) {
  return field.empty() ? 0 : bit;
}

// The StO2 column, empty as 0: percent in the file, a fraction in the store.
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
