// Models 3 and 4 share one layout: two channels, first group only, groups of five columns.
#include "ingest/parsers.h"
#include "ingest/row_rules.h"
#include "store/store.h"

namespace lumetra {

bool GetColumnKq703() {
  switch (LineBuff.ln) {
    case 1:
      return BadDateLine("START", false, StartTime);
    case 2:
      return BadDateLine("END", false, EndTime);
    case 3:
      return BadChannelLine(2);
    case 4:
      return BadHeaderLine(17, {"TIME"});
    default:
      return ParseModelRow(
          {.min_fields = 17, .width = 5, .values_offset = 1, .has_second_group = false});
  }
}

}  // namespace lumetra
