// The date and time of the history's stamp, from the regional settings.
#include "platform/regional.h"

#include <gtest/gtest.h>

namespace quillmark::platform {
namespace {

RegionalSettings twentyFourHour() { return {}; }

RegionalSettings twelveHour(bool before) {
    RegionalSettings s;
    s.leadingZeroHours = false;
    s.twelveHourClock = true;
    s.designatorBeforeTime = before;
    return s;
}

struct StampCase {
    const char* name;
    RegionalSettings settings;
    Time time;
    std::u16string expected;
    friend void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }
};

class FormatTime : public testing::TestWithParam<StampCase> {};

TEST_P(FormatTime, FollowsTheRegionalSettings) {
    EXPECT_EQ(formatTime(GetParam().time, GetParam().settings), GetParam().expected);
}

RegionalSettings dotSeparator() {
    RegionalSettings s;
    s.timeSeparator = u'.';
    return s;
}

RegionalSettings noLeadingZero() {
    RegionalSettings s;
    s.leadingZeroHours = false;
    return s;
}

RegionalSettings localDesignators() {
    RegionalSettings s = twelveHour(false);
    s.amDesignator = u"da manhã";
    s.pmDesignator = u"da tarde";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTime,
    testing::Values(StampCase{"leadingZero24", twentyFourHour(), {9, 5, 3}, u"09:05:03"},
                    StampCase{"noLeadingZero24", noLeadingZero(), {9, 5, 3}, u"9:05:03"},
                    StampCase{"afternoon24", twentyFourHour(), {13, 0, 59}, u"13:00:59"},
                    StampCase{"designatorAfter", twelveHour(false), {9, 5, 3}, u"9:05:03 AM"},
                    StampCase{"designatorBefore", twelveHour(true), {9, 5, 3}, u"AM 9:05:03"},
                    StampCase{"midnightIsTwelve", twelveHour(false), {0, 0, 0}, u"12:00:00 AM"},
                    StampCase{"noonIsTwelvePm", twelveHour(false), {12, 30, 0}, u"12:30:00 PM"},
                    StampCase{"thirteenIsOnePm", twelveHour(false), {13, 5, 3}, u"1:05:03 PM"},
                    StampCase{"elevenPm", twelveHour(false), {23, 59, 59}, u"11:59:59 PM"},
                    StampCase{"dotSeparator", dotSeparator(), {9, 5, 3}, u"09.05.03"},
                    StampCase{"ownDesignators", localDesignators(), {15, 5, 3}, u"3:05:03 da tarde"}),
    [](const auto& info) { return info.param.name; });

std::u16string shortDate(const Date& date, std::u16string pattern) {
    RegionalSettings settings;
    settings.shortDatePattern = std::move(pattern);
    return formatShortDate(date, settings);
}

TEST(FormatShortDate, WritesThePatternsParts) {
    const Date date{2026, 3, 9};
    EXPECT_EQ(shortDate(date, u"dd/MM/yyyy"), u"09/03/2026");
    EXPECT_EQ(shortDate(date, u"d/M/yy"), u"9/3/26");
    EXPECT_EQ(shortDate(date, u"yyyy-MM-dd"), u"2026-03-09");
    EXPECT_EQ(shortDate(date, u"d 'de' M"), u"9 de 3");
    EXPECT_EQ(shortDate({2026, 12, 31}, u"dd.MM.yyyy"), u"31.12.2026");
    EXPECT_EQ(shortDate({2005, 1, 1}, u"yy"), u"05");
}

TEST(FormatShortDate, WritesMonthAndDayNames) {
    // 9 March 2026 is a Monday; 15 December 2026 a Tuesday; 1 January 2000 a Saturday.
    EXPECT_EQ(shortDate({2026, 3, 9}, u"d MMM yyyy"), u"9 Mar 2026");
    EXPECT_EQ(shortDate({2026, 12, 15}, u"ddd, d MMMM"), u"Tue, 15 December");
    EXPECT_EQ(shortDate({2000, 1, 1}, u"dddd"), u"Saturday");
    RegionalSettings portuguese;
    portuguese.shortDatePattern = u"d 'de' MMMM";
    portuguese.longMonthNames[2] = u"março";
    EXPECT_EQ(formatShortDate({2026, 3, 9}, portuguese), u"9 de março");
}

TEST(FormatStamp, IsTheDateADashAndTheTime) {
    EXPECT_EQ(formatStamp({2026, 3, 9}, {9, 5, 3}, {}), u"09/03/2026 - 09:05:03");
}

}  // namespace
}  // namespace quillmark::platform
