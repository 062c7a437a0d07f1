// Open of processing-result files. Arbitrary bytes rarely get past the conditions and device
// lines, so the first input byte chooses one of the headers Save writes (by device, display
// mode and ZIZI columns) and how many of its six lines come before the rest of the input;
// with none, the input is the whole file. The read ends with a message or a read-only
// recording whose values lie only in the derived blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ingest/open_command.h"
#include "ingest/parsers.h"

namespace {

using namespace lumetra;

constexpr int kHeaderLines = 6;

std::string Titles(int groups, int width) {
  std::string t = "TIME,SEQ,Acceleration x[G],Acceleration y[G],Acceleration z[G],EVENT";
  const char* first = ",ERROR,OXHb-35[mM],DXHb-35[mM],TOHb-35[mM],Sto2-35[%]";
  for (int g = 0; g < groups; ++g) {
    t += first;
    if (width == 8) t += ",ERROR,OXHb-4[mM],DXHb-4[mM]";
    if (width == 9) t += ",OXHb-CF[mM],DXHb-CF[mM],OXHb-CS[mM],DXHb-CS[mM]";
  }
  return t;
}

std::string Labels(const std::vector<std::string>& names, int width) {
  std::string t = ",,,,,,";
  for (std::size_t i = 0; i < names.size(); ++i) t += (i ? std::string(width, ',') : "") + names[i];
  return t;
}

// The six header lines, each ending with CR LF.
std::string Header(const std::string& conditions, const std::string& device,
                   const std::string& start, const std::string& end,
                   const std::vector<std::string>& labels, int width) {
  const int groups = labels.size() == 1 && labels[0] == "ADD" ? 1 : static_cast<int>(labels.size());
  return conditions + "\r\n" + device + "\r\n" + start + "\r\n" + end + "\r\n" +
         Labels(labels, width) + "\r\n" + Titles(groups, width) + "\r\n";
}

const std::vector<std::string>& Headers() {
  static const std::vector<std::string> headers = [] {
    const std::string m1 = "S/N,Kq701,RATE,100", m2 = "S/N,Kq702-00003,RATE,100",
                      m3 = "S/N,Kq703-00004,RATE,100", m4 = "S/N,Kq704-00005,RATE,50",
                      w = "S/N,Kq70,RATE,100";
    const std::string start = "START 2021/05/12 09:30:00", end = "END   2021/05/12 09:32:29";
    return std::vector<std::string>{
        Header("SOURCE,a.csv,COMP,NORM,1,CH1234", m1, start, end, {"CH1", "CH2", "CH3", "CH4"}, 8),
        Header("SOURCE,a.csv,COMP,DIFF,3,CH1234", m1, start, end, {"CH1", "CH2", "CH3", "CH4"}, 9),
        Header("SOURCE,a.csv,ADD,DIFF,5,CH12345", m2, start, end, {"ADD"}, 8),
        Header("SOURCE,a.csv,COMP,NORM,7,CH12", m3, start, end, {"CH1", "CH2"}, 5),
        Header("SOURCE,a.csv,COMP,NORM,11,CH12", m4, start, end, {"CH1", "CH2"}, 9),
        Header("SOURCE,a.csv,COMP,NORM,1,CH13", w, start, end, {"CH1", "CH3"}, 8),
        Header("SOURCE,a.csv,ADD,NORM,9,CH25", w, start, end, {"ADD"}, 8),
        Header("SOURCE,a.csv,COMP,NORM,1,CH12", w, start, end, {"CH1", "CH2"}, 9),
    };
  }();
  return headers;
}

// The first `lines` lines of `header`.
std::string FirstLines(const std::string& header, int lines) {
  std::size_t end = 0;
  for (int k = 0; k < lines; ++k) end = header.find('\n', end) + 1;
  return header.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::string>& headers = Headers();
  const std::size_t choice = data[0] % headers.size();
  const int lines = static_cast<int>(data[0] / headers.size()) % (kHeaderLines + 1);
  std::string file = FirstLines(headers[choice], lines);
  file.append(reinterpret_cast<const char*>(data) + 1, size - 1);

  fuzz::Quiet ui;
  ResetProgramToStart();
  const OpenResult result = OpenCommand(fuzz::WriteFile("result.csv", file), ui);
  if (result == OpenResult::kNotOpened) fuzz::Broken("the input file opens");
  if (result == OpenResult::kLoaded) LUMETRA_FUZZ_CHECK(DataCount > 0);
  if (result == OpenResult::kFormatError || result == OpenResult::kEmpty)
    LUMETRA_FUZZ_CHECK(DataCount == 0);
  if (lines >= 1) LUMETRA_FUZZ_CHECK(IsProcFile);
  if (IsProcFile && DataCount > 0) {
    // Read-only: the conditions are shown, nothing can be saved, processed or added.
    LUMETRA_FUZZ_CHECK(!Controls.S1.enabled && !Controls.HDMSH1.enabled && !Controls.O2.visible);
    LUMETRA_FUZZ_CHECK(ResultGroupCount >= 1 && ResultGroupCount <= kChannels);
    for (int g = 0; g < ResultGroupCount; ++g)
      LUMETRA_FUZZ_CHECK(ResultGroupChannel[g] >= 0 && ResultGroupChannel[g] < kChannels);
  }
  fuzz::CheckStore();
  return 0;
}
