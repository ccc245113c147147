// SPDX-License-Identifier: GPL-3.0-or-later
// The date and time of the history's stamp, from the regional settings.
#include "platform/regional.h"

#include <gtest/gtest.h>

namespace quillmark::platform {
namespace {

// Formats times, dates and stamps with different settings and compares each result with a string
// written out by hand. A default RegionalSettings is the base: a 24-hour clock with leading zeros,
// ':' between the fields, the date as dd/MM/yyyy and English names; the helpers start from it and
// change only the fields a case is about. The time formats are tested in two stages:
// readTimeFormat turns the format into a layout, the layout is copied into fresh settings, and
// formatTime writes two times with them. A wrong string there can therefore come from either
// stage.
RegionalSettings twentyFourHour() { return {}; }

// Leading zeros go off together with the 24-hour clock, so nine o'clock gives "9:05:03 AM" and not
// "09:05:03 AM"; the argument chooses only the designator's side.
RegionalSettings twelveHour(bool before) {
    RegionalSettings s;
    s.leadingZeroHours = false;
    s.twelveHourClock = true;
    s.designatorBeforeTime = before;
    return s;
}

struct StampCase {
    // Also the suffix of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores; GoogleTest refuses other names.
    const char* name;
    RegionalSettings settings;
    Time time;
    std::u16string expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure;
    // without it the struct would be shown as raw bytes.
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

// Only the two texts differ from twelveHour(false), so 15:05:03 becomes 15 - 12 = 3 and ends in
// the PM text: "3:05:03 da tarde".
RegionalSettings localDesignators() {
    RegionalSettings s = twelveHour(false);
    s.amDesignator = u"da manhã";
    s.pmDesignator = u"da tarde";
    return s;
}

// The 12-hour rows sit where the clock turns: hour 0 is written 12 AM, hour 12 stays 12 but is PM,
// 13 becomes 1 PM and 23 becomes 11 PM. Minutes and seconds keep two digits in every row, also
// where the hour loses its zero.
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

// A time format read, then the stamp's time at 9:05:03 and at 21:05:03. The locales' rows hold
// the long time formats that Qt 6.4 gives for them.
struct TimeFormatCase {
    const char* name;
    std::u16string format;
    std::u16string morning;
    std::u16string evening;
    friend void PrintTo(const TimeFormatCase& c, std::ostream* os) { *os << c.name; }
};

class ReadTimeFormat : public testing::TestWithParam<TimeFormatCase> {};

TEST_P(ReadTimeFormat, GivesTheStampsTime) {
    // The layout carries the separator, the leading zero, the clock and the designator's side, but
    // no designator texts. These stay at their defaults, which is why a row with a 12-hour layout
    // expects AM or PM whatever its locale.
    const TimeLayout layout = readTimeFormat(GetParam().format);
    RegionalSettings settings;
    settings.timeSeparator = layout.separator;
    settings.leadingZeroHours = layout.leadingZeroHours;
    settings.twelveHourClock = layout.twelveHourClock;
    settings.designatorBeforeTime = layout.designatorBeforeTime;
    EXPECT_EQ(formatTime({9, 5, 3}, settings), GetParam().morning);
    EXPECT_EQ(formatTime({21, 5, 3}, settings), GetParam().evening);
}

// A lower-case h alone does not choose the 12-hour clock: "h:mm:ss 'na hora'" has no AP outside
// quotes and still gives 21:05:03. An unreadable format must drop what was already read from it:
// "h.mm.ss AP 'x" gives 09:05:03, not 9.05.03 AM.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTimeFormat,
    testing::Values(
        // Locales.
        TimeFormatCase{"pt_BR", u"HH:mm:ss t", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"en_US", u"h:mm:ss AP t", u"9:05:03 AM", u"9:05:03 PM"},
        TimeFormatCase{"ta_IN", u"AP h:mm:ss t", u"AM 9:05:03", u"PM 9:05:03"},
        TimeFormatCase{"sq_AL", u"h:mm:ss AP, t", u"9:05:03 AM", u"9:05:03 PM"},
        TimeFormatCase{"fi_FI", u"H.mm.ss t", u"9.05.03", u"21.05.03"},
        TimeFormatCase{"da_DK", u"HH.mm.ss t", u"09.05.03", u"21.05.03"},
        TimeFormatCase{"zh_CN", u"t HH:mm:ss", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"zh_TW", u"Bh:mm:ss [t]", u"9:05:03", u"21:05:03"},
        TimeFormatCase{"bg_BG", u"H:mm:ss 'ч'. t", u"9:05:03", u"21:05:03"},
        TimeFormatCase{"ko_KR", u"AP h시 m분 s초 t", u"AM 9:05:03", u"PM 9:05:03"},
        TimeFormatCase{"ja_JP", u"H時mm分ss秒 t", u"9:05:03", u"21:05:03"},
        TimeFormatCase{"fr_CA", u"HH 'h' mm 'min' ss 's' t", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"th_TH", u"H นาฬิกา mm นาที ss วินาที t", u"9:05:03", u"21:05:03"},
        // Quoted text is never a field.
        TimeFormatCase{"quotedLetters", u"h:mm:ss 'na hora'", u"9:05:03", u"21:05:03"},
        TimeFormatCase{"quotedHourBefore", u"'h' H-mm-ss", u"9-05-03", u"21-05-03"},
        TimeFormatCase{"quotedSeparator", u"HH'h'mm'h'ss", u"09h05h03", u"21h05h03"},
        TimeFormatCase{"quoteSeparator", u"HH''mm''ss", u"09'05'03", u"21'05'03"},
        // The AM/PM field in its other spellings; beside H the clock stays at 24 hours.
        TimeFormatCase{"lowerAp", u"hh:mm:ss ap", u"09:05:03 AM", u"09:05:03 PM"},
        TimeFormatCase{"singleA", u"a h:mm:ss", u"AM 9:05:03", u"PM 9:05:03"},
        TimeFormatCase{"designatorBesideH", u"HH:mm:ss AP", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"noSeconds", u"h:mm AP", u"9:05:03 AM", u"9:05:03 PM"},
        // Separators that are not one character, or differ: ':' stays.
        TimeFormatCase{"twoCharacters", u"HH::mm::ss", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"differentSeparators", u"HH.mm:ss", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"noSeparator", u"HHmmss", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"fieldBetween", u"HH:t:mm:ss", u"09:05:03", u"21:05:03"},
        // Formats that cannot be read keep every default.
        TimeFormatCase{"empty", u"", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"noHour", u"mm.ss AP", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"noMinutes", u"h.ss AP", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"hourTwice", u"h.mm.ss h AP", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"designatorTwice", u"AP h.mm.ss AP", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"threeLetterHour", u"hhh.mm.ss AP", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"minutesFirst", u"mm.h.ss AP", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"secondsBeforeMinutes", u"h.ss.mm AP", u"09:05:03", u"21:05:03"},
        TimeFormatCase{"openQuote", u"h.mm.ss AP 'x", u"09:05:03", u"21:05:03"}),
    [](const auto& info) { return info.param.name; });

// Everything but the pattern stays at its default, so month and day names come out in English.
std::u16string shortDate(const Date& date, std::u16string pattern) {
    RegionalSettings settings;
    settings.shortDatePattern = std::move(pattern);
    return formatShortDate(date, settings);
}

TEST(FormatShortDate, WritesThePatternsParts) {
    // Day and month have one digit each, so that d and dd, or M and MM, give different texts.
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
    // The names are indexed from zero, so March, month 3, is entry 2.
    portuguese.longMonthNames[2] = u"março";
    EXPECT_EQ(formatShortDate({2026, 3, 9}, portuguese), u"9 de março");
}

// Empty settings show the default date pattern and the default clock at once.
TEST(FormatStamp, IsTheDateADashAndTheTime) {
    EXPECT_EQ(formatStamp({2026, 3, 9}, {9, 5, 3}, {}), u"09/03/2026 - 09:05:03");
}

}  // namespace
}  // namespace quillmark::platform
