// ReadLine's byte rules and the field split.
#include "ingest/line_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "test_util.h"

namespace lumetra {
namespace {

constexpr int kCap = lumetra::LINE_BUFF_TYPE::kCapacity;

using test::Repeat;
using test::TempDir;

struct ReadResult {
  std::vector<std::int32_t> counts;  // every return value, up to and including the first 0
  std::vector<std::string> lines;    // the buffer after each call
};

// Reads until ReadLine has returned 0 `zeros` times (an empty line returns 0 too, and the bytes
// after it are still there to read).
ReadResult ReadAll(const std::string& bytes, int zeros = 1) {
  TempDir dir;
  LineFile f;
  EXPECT_TRUE(f.Open(dir.Write("in.csv", bytes)));
  ReadResult r;
  for (int guard = 0; zeros > 0 && guard < 100000; ++guard) {
    const std::int32_t n = ReadLine(f);
    r.counts.push_back(n);
    r.lines.emplace_back(LineBuff.buff, static_cast<std::size_t>(std::max(n, 0)));
    EXPECT_EQ(LineBuff.n, n);
    EXPECT_EQ(LineBuff.buff[std::max(n, 0)], '\0');
    if (n == 0) --zeros;
  }
  return r;
}

std::vector<std::string> Lines(const ReadResult& r) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < r.counts.size(); ++i)
    if (r.counts[i] != 0) out.push_back(r.lines[i]);
  return out;
}

struct ByteCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> expect;  // lines before the first 0
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class ReadLineBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ReadLineBytes, GivesTheExpectedLines) {
  const ByteCase& c = GetParam();
  const ReadResult r = ReadAll(c.bytes);
  EXPECT_EQ(Lines(r), c.expect);
  for (const auto& line : Lines(r)) {
    for (unsigned char ch : line) EXPECT_LT(ch, 0x80);
    EXPECT_LE(line.size(), static_cast<std::size_t>(kCap));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLineBytes,
    ::testing::Values(
        ByteCase{"CrLfLines", "abc\r\ndef\r\n", {"abc", "def"}},
        ByteCase{"LastLineWithoutLineFeed", "abc\ndef", {"abc", "def"}},
        ByteCase{"LoneCarriageReturnIsDropped", "a\rb\rc\n", {"abc"}},
        ByteCase{"DoubleByteBecomesOneQuestionMark", "a\x82\xA0z\n", {"a?z"}},
        ByteCase{"SecondByteCommaIsSwallowed", "x\x93,y\n", {"x?y"}},
        ByteCase{"SecondByteLineFeedJoinsTheNextLine", "ab\x93\ncd\n", {"ab?cd"}},
        ByteCase{"SecondByteCarriageReturnIsSwallowed", "ab\x93\r\n", {"ab?"}},
        ByteCase{"SecondByteHighIsSwallowed",
                 "\x93\x94"
                 "a\n",
                 {"?a"}},
        ByteCase{"ThirdHighByteStartsANewPair",
                 "\x93\x94\x95"
                 "a\n",
                 {"??"}},
        ByteCase{"HighByteAtEndOfFileStoresNothing", "ab\x93", {"ab"}},
        ByteCase{"SixWideCharactersGiveSixMarks",
                 Repeat("\x82\xA0", 6) + "2021\x94\x4E\n",
                 {"??????2021?"}},
        ByteCase{"Line600IsReadWhole", std::string(600, 'x') + "\n", {std::string(600, 'x')}},
        ByteCase{"Line8200GivesLines8191And9",
                 std::string(8200, 'x') + "\n",
                 {std::string(kCap, 'x'), std::string(9, 'x')}},
        ByteCase{
            "CutLineKeepsItsTail", std::string(kCap, 'a') + "bc\n", {std::string(kCap, 'a'), "bc"}},
        // The pair completes the last character: the line is full and the rest follows.
        ByteCase{"PairFillsTheLastPlace",
                 std::string(kCap - 1, 'a') + "\x93\x41"
                                              "b\n",
                 {std::string(kCap - 1, 'a') + "?", "b"}},
        ByteCase{"PairAtTheStartOfTheCutTail",
                 std::string(kCap, 'a') + "\x93\x41"
                                          "b\n",
                 {std::string(kCap, 'a'), "?b"}},
        // A line end right after the cut ends the cut line instead of reading as an empty line.
        ByteCase{"FullLineThenCrLf",
                 std::string(kCap, 'a') + "\r\nb\r\n",
                 {std::string(kCap, 'a'), "b"}},
        ByteCase{"FullLineThenCarriageReturnsAndLineFeed",
                 std::string(kCap, 'a') + "\r\r\nb\n",
                 {std::string(kCap, 'a'), "b"}},
        ByteCase{"TwiceFullLineThenLineFeed",
                 std::string(2 * kCap, 'a') + "\nb\n",
                 {std::string(kCap, 'a'), std::string(kCap, 'a'), "b"}},
        ByteCase{"FullLineThenCarriageReturnAndText",
                 std::string(kCap, 'a') + "\rb\n",
                 {std::string(kCap, 'a'), "b"}},
        ByteCase{
            "FullLineThenEmptyLine", std::string(kCap, 'a') + "\n\nb\n", {std::string(kCap, 'a')}},
        // The byte order mark a spreadsheet program writes: skipped at the start only.
        ByteCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBFS/N,x\r\nb\n", {"S/N,x", "b"}},
        ByteCase{"ByteOrderMarkAloneOnItsLine", "\xEF\xBB\xBF\nb\n", {}},
        ByteCase{"ByteOrderMarkLaterIsText",
                 "a\n\xEF\xBB\xBF"
                 "bc\n",
                 {"a", "??c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLine, EmptyLinesReturnZeroAndReadingCanGoOn) {
  // The read loops stop at the first 0; the reader itself just reports the empty line.
  const ReadResult r = ReadAll("\n\r\nabc\n", 3);
  EXPECT_EQ(r.counts, (std::vector<std::int32_t>{0, 0, 3, 0}));
  EXPECT_EQ(r.lines[2], "abc");
}

TEST(ReadLine, ExactlyFullLineTakesItsLineEnd) {
  // The reader stops at the limit before it sees the line end; the line end still belongs to
  // the full line, and the next call reads the next line.
  for (const char* end : {"\n", "\r\n"}) {
    const ReadResult r = ReadAll(std::string(kCap, 'q') + end + "rest\n", 2);
    EXPECT_EQ(r.counts, (std::vector<std::int32_t>{kCap, 4, 0, 0})) << end[0];
  }
}

// The number of the file's line each returned line began on: pieces of a cut line share it,
// and a line feed swallowed by a two-byte character still counts.
TEST(LineFile, LineNumbersAreThoseOfTheFile) {
  TempDir dir;
  LineFile f;
  ASSERT_TRUE(
      f.Open(dir.Write("in.csv", "a\n" + std::string(kCap + 5, 'b') + "\r\nc\x93\nd\ne\n")));
  std::vector<long> numbers;
  std::vector<bool> cut;
  while (ReadLine(f) != 0) {
    numbers.push_back(f.LineNumber());
    cut.push_back(f.LastLineCut());
  }
  EXPECT_EQ(numbers, (std::vector<long>{1, 2, 2, 3, 5}));
  EXPECT_EQ(cut, (std::vector<bool>{false, true, false, false, false}));
}

TEST(LineFile, KnowsUtf16Text) {
  const struct {
    std::string head;
    bool utf16;
  } cases[] = {
      {std::string("\xFF\xFES\0/\0N\0", 8), true},  // little-endian with its mark
      {std::string("\xFE\xFF\0S\0/\0N", 8), true},  // big-endian with its mark
      {std::string("S\0/\0N\0,\0", 8), true},       // without a mark
      {std::string("\0S\0/\0N\0,", 8), true},
      {"S/N,Kq703,RATE,100\r\n", false},
      {"\xEF\xBB\xBFS/N,Kq703\r\n", false},
      {std::string("\x82\xA0\0\0", 4), false},
      {std::string("\0\0\0\0", 4), false},
      {"\xFF", false},
      {"", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    LineFile f;
    ASSERT_TRUE(f.Open(dir.Write("in.csv", c.head)));
    EXPECT_EQ(f.IsUtf16(), c.utf16) << testing::PrintToString(c.head);
  }
}

// ReadLine exactly as the byte rules describe it, one byte at a time.
// Each line with the number of the file's line it began on.
struct ReferenceLine {
  std::string text;
  long number;
};

std::vector<ReferenceLine> ReferenceLines(const std::string& bytes) {
  std::vector<ReferenceLine> out;
  std::size_t i = 0;
  long line_feeds = 0;
  while (true) {
    std::string line;
    const long number = line_feeds + 1;
    bool pending = false, got_any = false, ended = false;
    while (line.size() < static_cast<std::size_t>(kCap) && i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i++]);
      got_any = true;
      if (b == '\n') ++line_feeds;
      if (pending) {
        line += '?';
        pending = false;
      } else if (b >= 0x80) {
        pending = true;
      } else if (b == '\n') {
        ended = true;
        break;
      } else if (b != '\r') {
        line += static_cast<char>(b);
      }
    }
    // Cut at the limit: carriage returns and one line feed right after it end the line.
    if (!ended) {
      while (i < bytes.size() && bytes[i] == '\r') ++i;
      if (i < bytes.size() && bytes[i] == '\n') {
        ++i;
        ++line_feeds;
      }
    }
    out.push_back({line, number});
    if (!got_any) break;
  }
  return out;
}

// About 2 MB of random lines: pairs, CR and LF fall on every kind of boundary that the reader's
// buffering might have; with `long_lines`, many lines are longer than the limit.
std::string RandomBytes(bool long_lines, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes;
  const std::size_t size = (1u << 20) * 2 + 777;
  bytes.reserve(size + 1000);
  const char pool[] = "abc,,0123456789:. ";
  std::size_t line_start = 0;
  while (bytes.size() < size) {
    const unsigned r = rng() % 100;
    if (r < 6 || (!long_lines && bytes.size() - line_start > 400)) {
      bytes += '\n';
      line_start = bytes.size();
    } else if (r < 9) {
      bytes += '\r';
    } else if (r < 15) {
      bytes += static_cast<char>(0x80 + rng() % 0x80);
    } else if (r < 16 && long_lines) {
      bytes += std::string(3000 + rng() % 6000, 'L');
    } else if (r < 17 && long_lines) {
      // A line exactly as long as the limit (or twice), its line end right after the cut.
      bytes += '\n' + std::string(static_cast<std::size_t>(kCap) * (1 + rng() % 2), 'F') +
               (rng() % 2 ? "\r\n" : "\n");
      line_start = bytes.size();
    } else {
      bytes += pool[rng() % (sizeof pool - 1)];
    }
  }
  // Pairs whose second byte is a line feed, right at block-sized offsets.
  for (std::size_t at : {std::size_t{1} << 20, std::size_t{1} << 21}) {
    bytes[at - 1] = '\x93';
    bytes[at] = '\n';
  }
  return bytes;
}

void ExpectReadsLikeReference(const std::string& bytes) {
  const std::vector<ReferenceLine> expect = ReferenceLines(bytes);
  TempDir dir;
  LineFile f;
  ASSERT_TRUE(f.Open(dir.Write("big.csv", bytes)));
  for (std::size_t k = 0; k < expect.size(); ++k) {
    const std::int32_t n = ReadLine(f);
    ASSERT_EQ(std::string(LineBuff.buff, static_cast<std::size_t>(n)), expect[k].text)
        << "line " << k;
    ASSERT_EQ(f.LineNumber(), expect[k].number) << "line " << k;
  }
  EXPECT_EQ(ReadLine(f), 0);
  EXPECT_EQ(ReadLine(f), 0);
}

TEST(ReadLine, MatchesByteByByteReadingAcrossLargeFiles) {
  ExpectReadsLikeReference(RandomBytes(false, 12345));
}

TEST(ReadLine, MatchesByteByByteReadingWithLongLines) {
  ExpectReadsLikeReference(RandomBytes(true, 54321));
}

TEST(LineFile, MissingFileDoesNotOpen) {
  TempDir dir;
  LineFile f;
  EXPECT_FALSE(f.Open(dir.File("missing.csv")));
  EXPECT_FALSE(f.IsOpen());
}

// --- Field split ---------------------------------------------------------------------------

std::vector<std::string> Split(std::string_view line) {
  test::SetLine(line);
  EXPECT_TRUE(SplitLine());
  std::vector<std::string> out;
  for (int i = 0; i <= LineBuff.cn; ++i) out.emplace_back(LineBuff.Field(i));
  return out;
}

TEST(SplitLine, EveryCommaSeparatesAndFieldsMayBeEmpty) {
  EXPECT_EQ(Split("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(LineBuff.cn, 3);
  EXPECT_EQ(Split(","), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Split(" a , b "), (std::vector<std::string>{" a ", " b "}));  // no trimming
  EXPECT_EQ(Split("\"x,y\""), (std::vector<std::string>{"\"x", "y\""}));  // no quoting
  EXPECT_EQ(Split("single"), (std::vector<std::string>{"single"}));
  EXPECT_EQ(LineBuff.cn, 0);
  EXPECT_EQ(LineBuff.str, "single");
}

TEST(SplitLine, SplitsWhatIsInTheBufferNow) {
  // A line placed in the buffer by other means than the last ReadLine call is split as it
  // stands, not by what the reader saw before.
  test::SetLine("a,b");
  ASSERT_TRUE(SplitLine());
  const char text[] = "x,y,z";
  std::memcpy(LineBuff.buff, text, sizeof text);
  LineBuff.n = 5;
  ASSERT_TRUE(SplitLine());
  EXPECT_EQ(LineBuff.cn, 2);
  test::SetLine("p,q");
  std::memcpy(LineBuff.buff, text, sizeof text);
  LineBuff.n = 5;
  ASSERT_TRUE(SplitLine());
  EXPECT_EQ(LineBuff.cn, 2);
}

TEST(SplitLine, EmptyLineIsRefused) {
  test::SetLine("");
  EXPECT_FALSE(SplitLine());
}

std::string NumberedFields(int count) {
  std::vector<std::string> f;
  for (int i = 0; i < count; ++i) f.push_back("f" + std::to_string(i));
  return test::Join(f);
}

TEST(SplitLine, SecondByteCommaIsNoSeparator) {
  // The reader's "?" for a two-byte character swallows a comma that was its second byte.
  TempDir dir;
  LineFile f;
  ASSERT_TRUE(f.Open(dir.Write("in.csv", "a,x\x93,y,b\n")));
  ASSERT_EQ(ReadLine(f), 7);
  ASSERT_TRUE(SplitLine());
  EXPECT_EQ(LineBuff.cn, 2);
  EXPECT_EQ(LineBuff.Field(1), "x?y");
}

TEST(SplitLine, CutLineIsSplitPartByPart) {
  TempDir dir;
  LineFile f;
  ASSERT_TRUE(
      f.Open(dir.Write("in.csv", std::string(4100, 'c') + "," + std::string(4100, 'd') + ",e\n")));
  ASSERT_EQ(ReadLine(f), kCap);
  ASSERT_TRUE(SplitLine());
  EXPECT_EQ(LineBuff.cn, 1);
  EXPECT_EQ(LineBuff.len[1], kCap - 4101);
  ASSERT_EQ(ReadLine(f), 4100 - (kCap - 4101) + 2);
  ASSERT_TRUE(SplitLine());
  ASSERT_EQ(LineBuff.cn, 1);
  EXPECT_EQ(LineBuff.Field(0), std::string(4100 - (kCap - 4101), 'd'));
  EXPECT_EQ(LineBuff.Field(1), "e");
}

TEST(SplitLine, KeepsAtMostOneHundredFields) {
  // 100 fields: the last runs to the end of the line.
  auto f = Split(NumberedFields(100));
  ASSERT_EQ(f.size(), 100u);
  EXPECT_EQ(f[99], "f99");

  // 101 and more: field 99 is closed at the 100th comma and the rest is not split.
  for (int count : {101, 130}) {
    f = Split(NumberedFields(count));
    ASSERT_EQ(LineBuff.cn, 99) << count;
    EXPECT_EQ(f[98], "f98");
    EXPECT_EQ(f[99], "f99") << count;
  }

  // Empty fields count as fields: 150 commas in a row.
  f = Split(std::string(150, ','));
  ASSERT_EQ(LineBuff.cn, 99);
  EXPECT_EQ(LineBuff.pos[99], 99);
  EXPECT_EQ(LineBuff.len[99], 0);
}

}  // namespace
}  // namespace lumetra
