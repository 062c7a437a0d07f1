// Recognising a file's format from its header lines (GetColumn while the line counter is 0).
#include <gtest/gtest.h>

#include <optional>

#include "ingest/parsers.h"
#include "store/store.h"
#include "test_util.h"

namespace lumetra {
namespace {

using test::DateTime;
using test::Header;

// Each test starts from a freshly opened state, since Header writes globals (DeviceType, DeviceID,
// SampleTime, StartTime, Condition, IsProcFile) that would otherwise carry over from one test to
// the next.
class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { test::FreshOpen(); }
};

// One "S/N" device line and what Header should leave behind; bad is Header's return value, and
// true means the line is refused.
struct DeviceCase {
  const char* line;
  bool bad;
  int type;        // checked for every case: an unknown model key leaves 0
  const char* id;  // nullptr: not checked
  int sample;      // 0: not checked
};

// The model key picks the type (Kq701 gives 1, Kq702X 2, Kq703 3, Kq704-7 4, Kq70 -1), and the
// period after RATE must lie in 50..5000. The type is kept even when the RATE part then fails, so
// "rate,100" ends with type 1 and a refusal.
TEST_F(HeaderTest, DeviceLine) {
  const DeviceCase cases[] = {
      {"S/N,Kq701,RATE,100", false, 1, "Kq701", 100},
      {"S/N,Kq702X,RATE,100", false, 2, "Kq702X", 100},
      {"S/N,Kq703,RATE,50", false, 3, "Kq703", 50},
      {"S/N,Kq704-7,RATE,5000", false, 4, "Kq704-7", 5000},
      {"S/N,Kq70,RATE,200", false, -1, "Kq70", 200},
      {"S/N,Kq701,RATE,100,more,fields", false, 1, "Kq701", 100},
      {"S/N,Kq701,RATE,  250", false, 1, "Kq701", 250},
      // Unknown model keys.
      {"S/N,Kq705,RATE,100", true, 0, nullptr, 0},
      {"S/N,Kq70A,RATE,100", true, 0, nullptr, 0},
      {"S/N,Kq70AB,RATE,100", true, 0, nullptr, 0},
      {"S/N,Kq7,RATE,100", true, 0, nullptr, 0},
      {"S/N,XY123,RATE,100", true, 0, nullptr, 0},
      {"S/N,kq701,RATE,100", true, 0, nullptr, 0},
      // Missing flags.
      {"S/N,K,RATE,100", true, 0, nullptr, 0},
      {"S/N,,RATE,100", true, 0, nullptr, 0},
      {"S/N,Kq701,rate,100", true, 1, nullptr, 0},
      {"S/N,Kq701,RATE,49", true, 1, nullptr, 0},
      {"S/N,Kq701,RATE,5001", true, 1, nullptr, 0},
      {"S/N,Kq701,RATE,5", true, 1, nullptr, 0},
      {"S/N,Kq701,RATE,05", true, 1, nullptr, 0},
      {"S/N,Kq701,RATE,", true, 1, nullptr, 0},
      // Not device lines at all.
      {"S/N,Kq701,RATE", true, 0, nullptr, 0},
      {"s/n,Kq701,RATE,100", true, 0, nullptr, 0},
      {"S/N ,Kq701,RATE,100", true, 0, nullptr, 0},
  };
  // Reopened per case so that a type or period from the case before cannot satisfy this one.
  for (const auto& c : cases) {
    test::FreshOpen();
    EXPECT_EQ(Header(c.line), c.bad) << c.line;
    EXPECT_EQ(DeviceType, c.type) << c.line;
    if (c.id) {
      EXPECT_EQ(DeviceID, c.id) << c.line;
    }
    if (c.sample) {
      EXPECT_EQ(SampleTime, c.sample) << c.line;
    }
  }
}

// A period that is not a whole number throws ConvertError instead of returning a refusal, and that
// holds for the Kq70 key too.
TEST_F(HeaderTest, DeviceLinePeriodThatIsNoNumberIsAConversionError) {
  for (const char* line : {"S/N,Kq701,RATE,1x", "S/N,Kq701,RATE,abc", "S/N,Kq70,RATE,1.5"}) {
    test::FreshOpen();
    EXPECT_THROW(Header(line), ConvertError) << line;
  }
}

// A type of 2 left from earlier is cleared by a six-field line that matches no header test.
TEST_F(HeaderTest, EveryCandidateStartsFromNoDeviceType) {
  DeviceType = 2;
  EXPECT_FALSE(Header("a,b,c,d,e,f"));
  EXPECT_EQ(DeviceType, 0);
}

// Lines of six or more fields are accepted as lines to skip (false), fewer are refused, and none
// of them sets a type or marks a conditions file.
TEST_F(HeaderTest, LinesThatMatchNoTest) {
  const std::pair<const char*, bool> cases[] = {
      {"hello", true},        {"a,b,c", true},     {"a,b,c,d", true}, {"a,b,c,d,e", true},
      {"a,b,c,d,e,f", false}, {",,,,,,,,", false}, {"S/N", true},     {"START", true},
  };
  for (const auto& [line, bad] : cases) {
    test::FreshOpen();
    EXPECT_EQ(Header(line), bad) << line;
    EXPECT_EQ(DeviceType, 0) << line;
    EXPECT_FALSE(IsProcFile) << line;
  }
  // An empty line is refused by GetColumn itself, before any field test.
  test::SetLine("");
  EXPECT_TRUE(GetColumn());
}

struct StartCase {
  const char* line;
  bool bad;
  double start;  // 0: not checked
  int sample;    // 0: not checked
};

// A start line holds its date either after "START " in field 0 or in field 1. It sets type 1 and
// replaces the preset DeviceID Kq703 with Kq701; the RATE word and the 50..5000 period are checked
// as on device lines.
TEST_F(HeaderTest, Model1StartLine) {
  const double t = DateTime(2021, 3, 4, 5, 6, 7);
  const StartCase cases[] = {
      {"START 2021/03/04 05:06:07,RATE,100,", false, t, 100},
      {"START,2021/03/04 05:06:07,RATE,100", false, t, 100},
      {"START 2021/3/4 5:6:7,RATE,50,", false, t, 50},
      {"??????2021?03?04?05?06?07?,RATE,100,", false, t, 100},
      {"??????,2021?03?04?05?06?07?,RATE,5000", false, t, 5000},
      // Only the first five characters of the line are compared, not field 0.
      {"START-TIME,2021/03/04 05:06:07,RATE,100", false, t, 100},
      {"START,2021/03/04 05:06:07,RATE,5001", true, 0, 0},
      {"START,2021/03/04 05:06:07,RATE,49", true, 0, 0},
      {"START 2021/03/04 05:06:07,RATE,5,", true, 0, 0},
      {"START,2021/03/04 05:06:07,TIME,100", true, 0, 0},
  };
  for (const auto& c : cases) {
    test::FreshOpen();
    DeviceID = "Kq703";
    ASSERT_EQ(Header(c.line), c.bad) << c.line;
    if (c.bad) continue;
    EXPECT_EQ(DeviceType, 1) << c.line;
    EXPECT_EQ(DeviceID, "Kq701") << c.line;
    // The date tolerance is relative to the date value, so it scales with StartTime.
    EXPECT_NEAR(StartTime, c.start, test::kDateTol * c.start) << c.line;
    EXPECT_EQ(SampleTime, c.sample) << c.line;
  }
}

// With no field long enough for a date, the line is refused, not thrown.
TEST_F(HeaderTest, Model1StartLineWithoutDateIsNotAccepted) {
  // Neither field 0 nor field 1 is long enough to hold a date.
  EXPECT_TRUE(Header("START,RATE,100,"));
  EXPECT_EQ(DeviceType, 0);
}

// Dates that cannot be read or do not exist throw rather than being refused.
TEST_F(HeaderTest, Model1StartLineWithImpossibleDateIsAConversionError) {
  for (const char* line :
       {"START 2021/03/04,RATE,100,",          // no blank after the day
        "START,2021-03-04 05:06:07,RATE,100",  // no "/": every part stays 0
        "START 2021/02/30 05:06:07,RATE,100,", "START 2021/03/04 24:00:00,RATE,100,",
        "??????2021?13?04?05?06?07?,RATE,100,"}) {
    test::FreshOpen();
    EXPECT_THROW(Header(line), ConvertError) << line;
  }
}

// The wearable start line gives type -1 and DeviceID Kq70. The period is preset to 123 to show
// this line leaves SampleTime alone, and a two-digit year or a missing time is refused.
TEST_F(HeaderTest, WearableStartLine) {
  struct Case {
    const char* line;
    bool bad;
    double start;
  };
  const Case cases[] = {
      {"??,??,??,,????,2021?,03?04?,05?06?07?", false, DateTime(2021, 3, 4, 5, 6, 7)},
      {"??,??,??,,????,2021?,3?4?,5?6?7?,more", false, DateTime(2021, 3, 4, 5, 6, 7)},
      // A missing unit after the seconds leaves them 0.
      {"??,??,??,,????,2021?,03?04?,05?06?07", false, DateTime(2021, 3, 4, 5, 6, 0)},
      {"??,??,??,,????,2021?,03?04?,1?2", true, 0},
      {"??,??,??,,????,2021?,03?04?", true, 0},
      {"??,??,??,,????,21?,03?04?,05?06?07?", true, 0},
  };
  for (const auto& c : cases) {
    test::FreshOpen();
    SampleTime = 123;
    ASSERT_EQ(Header(c.line), c.bad) << c.line;
    if (c.bad) {
      EXPECT_EQ(DeviceType, 0) << c.line;
      continue;
    }
    EXPECT_EQ(DeviceType, -1) << c.line;
    EXPECT_EQ(DeviceID, "Kq70") << c.line;
    EXPECT_NEAR(StartTime, c.start, test::kDateTol * c.start) << c.line;
    EXPECT_EQ(SampleTime, 123) << c.line;  // the wearable header sets it later
  }
}

// A shorter line read after a longer one must not pick up the longer line's leftover field
// positions, so the seven-field start line is refused even though an eight-field one was just
// accepted.
TEST_F(HeaderTest, FieldsOfAnEarlierLongerLineAreNotRead) {
  // The positions of fields beyond the current line's last one are left from earlier lines.
  ASSERT_FALSE(Header("??,??,??,,????,2021?,03?04?,05?06?07?"));
  test::FreshOpen();
  EXPECT_TRUE(Header("??,??,??,,????,2021?,03?04?"));
  EXPECT_EQ(DeviceType, 0);

  test::FreshOpen();
  // The same holds past the header: after a good wearable channel line, test::ParserLine with type
  // -1 refuses later lines that do not match.
  ASSERT_FALSE(test::ParserLine(-1, 2, test::WearableChannelLine()));
  EXPECT_TRUE(test::ParserLine(-1, 2, "ch,a,b,c,d,e,f,g,h,i,j"));
  EXPECT_TRUE(test::ParserLine(-1, 2, "ch"));
}

// The first fifteen characters must match exactly. One blank makes it an ordinary nine-field line,
// which is accepted but skipped with type 0, while an exact prefix with month 13 throws.
TEST_F(HeaderTest, WearableStartLineIsComparedExactly) {
  // One blank in the first 15 characters: an ordinary line of 9 fields, skipped.
  EXPECT_FALSE(Header("??,??,??, ,????,2021?,03?04?,05?06?07?"));
  EXPECT_EQ(DeviceType, 0);
  test::FreshOpen();
  EXPECT_THROW(Header("??,??,??,,????,2021?,13?04?,05?06?07?"), ConvertError);
}

// A SOURCE line marks a conditions file. COMP gives dispmode 0 and NORM gives mode 0, and the
// channel list replaces all eight flags, which is why ch[7], preset true, ends false.
TEST_F(HeaderTest, ConditionsLine) {
  Condition.ch[7] = true;
  EXPECT_FALSE(Header("SOURCE,rec.csv,COMP,NORM,5,CH12"));
  EXPECT_TRUE(IsProcFile);
  EXPECT_EQ(DeviceType, 0);
  EXPECT_EQ(Condition.source, "rec.csv");
  EXPECT_EQ(Condition.dispmode, 0);
  EXPECT_EQ(Condition.mode, 0);
  EXPECT_EQ(Condition.ave, 2);
  const bool expect_ch[8] = {true, true, false, false, false, false, false, false};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Condition.ch[i], expect_ch[i]) << i;

  test::FreshOpen();
  EXPECT_FALSE(Header("SOURCE,,ADD,DIFF,11,CH2345678"));
  EXPECT_EQ(Condition.source, "");
  EXPECT_EQ(Condition.dispmode, 1);
  EXPECT_EQ(Condition.mode, 1);
  EXPECT_EQ(Condition.ave, 5);
  EXPECT_FALSE(Condition.ch[0]);
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(Condition.ch[i]) << i;

  // Any other word than COMP or NORM means the other mode.
  test::FreshOpen();
  // The words are compared case-sensitively, so lower case counts as the other mode.
  EXPECT_FALSE(Header("SOURCE,x.csv,comp,norm,1,CH1"));
  EXPECT_EQ(Condition.dispmode, 1);
  EXPECT_EQ(Condition.mode, 1);
}

// The expected widths fit ave = (width - 1) / 2 truncated toward zero, accepted only from 0 to 5.
// For example, 12 gives 11 / 2 = 5, 13 gives 6 and is refused, and -1 gives -1 and is refused.
TEST_F(HeaderTest, ConditionsLineMovingAverageWidth) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"0", 0},
      {"1", 0},
      {"2", 0},
      {"3", 1},
      {"4", 1},
      {"5", 2},
      {"9", 4},
      {"11", 5},
      {"12", 5},
      {"13", std::nullopt},
      {"14", std::nullopt},
      {"-1", std::nullopt},
      {"-2", std::nullopt},
  };
  for (const auto& [width, ave] : cases) {
    test::FreshOpen();
    const std::string line = std::string("SOURCE,r.csv,COMP,NORM,") + width + ",CH1";
    EXPECT_EQ(Header(line), !ave.has_value()) << line;
    if (ave) {
      EXPECT_EQ(Condition.ave, *ave) << line;
    }
  }
}

TEST_F(HeaderTest, ConditionsLineChannelList) {
  struct Case {
    const char* list;
    bool bad;
    const char* channels;  // digits expected set
  };
  const Case cases[] = {
      {"CH18", false, "18"}, {"CH", false, ""},        {"XH12", false, ""},    {"ch12", false, ""},
      {"", false, ""},       {"CH129", true, nullptr}, {"CH0", true, nullptr},
  };
  for (const auto& c : cases) {
    test::FreshOpen();
    // All flags are preset true so that the cases show which ones are cleared.
    for (bool& b : Condition.ch) b = true;
    const std::string line = std::string("SOURCE,r.csv,COMP,NORM,1,") + c.list;
    EXPECT_EQ(Header(line), c.bad) << line;
    if (!c.channels) continue;
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(Condition.ch[i], std::string(c.channels).find(char('1' + i)) != std::string::npos)
          << line << " ch " << i + 1;
  }
}

// A width out of range still leaves the channels read and the file marked as a conditions file.
TEST_F(HeaderTest, ConditionsLineRefusedForWidthStillReadsTheChannels) {
  EXPECT_TRUE(Header("SOURCE,r.csv,COMP,NORM,13,CH5"));
  EXPECT_TRUE(IsProcFile);
  EXPECT_TRUE(Condition.ch[4]);
}

// An empty or non-numeric width, or a non-digit in the channel list, throws.
TEST_F(HeaderTest, ConditionsLineConversionErrors) {
  for (const char* line : {"SOURCE,r.csv,COMP,NORM,x,CH1", "SOURCE,r.csv,COMP,NORM,,CH1",
                           "SOURCE,r.csv,COMP,NORM,1,CH1a"}) {
    test::FreshOpen();
    EXPECT_THROW(Header(line), ConvertError) << line;
  }
}

TEST_F(HeaderTest, ConditionsLineNeedsSixFields) {
  EXPECT_TRUE(Header("SOURCE,r.csv,COMP,NORM,1"));
}

// IsProcFile survives the device line that follows, and that line sets the type and period as
// usual.
TEST_F(HeaderTest, ConditionsLineIsFollowedByADeviceLine) {
  ASSERT_FALSE(Header("SOURCE,r.csv,COMP,NORM,1,CH1234"));
  ASSERT_FALSE(Header("S/N,Kq701,RATE,100"));
  EXPECT_TRUE(IsProcFile);
  EXPECT_EQ(DeviceType, 1);
  EXPECT_EQ(SampleTime, 100);
}

// Once the header is past, test::ParserLine refuses even a six-field line when the type is none of
// the known ones.
TEST_F(HeaderTest, LinesAfterTheHeaderOfAnUnknownFormatAreNotAccepted) {
  for (int type : {0, 5, -2}) {
    test::FreshOpen();
    EXPECT_TRUE(test::ParserLine(type, 1, "a,b,c,d,e,f")) << type;
  }
}

}  // namespace
}  // namespace lumetra
