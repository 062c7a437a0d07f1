// Model-2 rows: five channels, groups of eight columns.
#include "ingest/parsers.h"
#include "ingest/row_rules.h"
#include "store/store.h"

namespace lumetra {

bool GetColumnKq702() {
  switch (LineBuff.ln) {
    case 1:
      return BadDateLine("START", true, StartTime);
    case 2:
      return BadDateLine("END", true, EndTime);
    case 3:
      return BadChannelLine(5);
    case 4:
      return BadHeaderLine(47, {"TIME", "????"});
    default:
      return ParseModelRow(
          {.min_fields = 47, .width = 8, .values_offset = 2, .has_second_group = true});
  }
}

}  // namespace lumetra
