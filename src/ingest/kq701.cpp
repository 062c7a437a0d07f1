// Model-1 rows: four channels, groups of nine columns.
#include "ingest/parsers.h"
#include "ingest/row_rules.h"
#include "store/store.h"

namespace lumetra {

bool GetColumnKq701() {
  switch (LineBuff.ln) {
    case 1:
      return BadDateLine("END", true, EndTime);
    case 2:
      return BadChannelLine(4);
    case 3:
      return BadHeaderLine(43, {"TIME", "????"});
    default:
      return ParseModelRow(
          {.min_fields = 43, .width = 9, .values_offset = 3, .has_second_group = true});
  }
}

}  // namespace lumetra
