// Model-1 rows: four channels, groups of nine columns.
#include "ingest/parsers.h"
#include "ingest/row_rules.h"
#include "store/store.h"

namespace lumetra {

bool GetColumnKq701() {
  switch (LineBuff.ln) {
    case 1: return RuleDateLine("END", true, EndTime);
    case 2: return RuleChannelLine(4);
    case 3: return RuleHeaderLine(43, {"TIME", "????"});
    default: return ParseModelRow({.min_fields = 43, .width = 9, .values_offset = 3, .has_second_group = true});
  }
}

}  // namespace lumetra
