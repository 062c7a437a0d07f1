// Models 3 and 4 share one layout: two channels, first group only, groups of five columns.
#include "ingest/parsers.h"
#include "ingest/row_rules.h"
#include "store/store.h"

namespace lumetra {

bool GetColumnKq703() {
  switch (LineBuff.ln) {
    case 1: return RuleDateLine("START", false, StartTime);
    case 2: return RuleDateLine("END", false, EndTime);
    case 3: return RuleChannelLine(2);
    case 4: return RuleHeaderLine(17, {"TIME"});
    default: return ParseModelRow({.min_fields = 17, .width = 5, .values_offset = 1, .has_second_group = false});
  }
}

}  // namespace lumetra
