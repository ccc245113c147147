// SPDX-License-Identifier: GPL-3.0-or-later
// The user's regional settings as Windows keeps them, and the history stamp made from them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/regional.h"

namespace quillmark::platform {
namespace {

std::wstring userLocale() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    return name;
}

std::string narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

// Windows' own short date for the day, to hold our pattern against.
std::u16string systemShortDate(const Date& date) {
    SYSTEMTIME time{};
    time.wYear = WORD(date.year);
    time.wMonth = WORD(date.month);
    time.wDay = WORD(date.day);
    wchar_t text[128] = {};
    const int length = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 128, nullptr);
    return length > 0 ? std::u16string(text, text + length - 1) : std::u16string();
}

TEST(SystemRegional, ShortDateIsWindowsOwn) {
    const RegionalSettings settings = systemRegionalSettings();
    for (const Date date : {Date{2024, 3, 9}, Date{1999, 12, 31}, Date{2031, 10, 1}}) {
        EXPECT_EQ(narrow(formatShortDate(date, settings)), narrow(systemShortDate(date)))
            << narrow(settings.shortDatePattern);
    }
}

TEST(SystemRegional, TimeSettingsAreWhole) {
    const RegionalSettings settings = systemRegionalSettings();
    EXPECT_NE(settings.timeSeparator, u'\0');
    EXPECT_EQ(std::u16string_view(u"hHmst").find(settings.timeSeparator), std::u16string_view::npos);
    if (settings.twelveHourClock) {
        EXPECT_FALSE(settings.amDesignator.empty());
        EXPECT_FALSE(settings.pmDesignator.empty());
    }
}

// Stamps for 9 March 2024 at 09:05:03 and 21:05:03 as users in two regions see them.
TEST(SystemRegional, StampFollowsTheUsersRegion) {
    const std::map<std::wstring, std::pair<std::string, std::string>> stamps = {
        {L"pt-BR", {"09/03/2024 - 09:05:03", "09/03/2024 - 21:05:03"}},
        {L"en-US", {"3/9/2024 - 9:05:03 AM", "3/9/2024 - 9:05:03 PM"}},
        {L"de-DE", {"09.03.2024 - 09:05:03", "09.03.2024 - 21:05:03"}},
    };
    // A run made for one region says which, so that a machine set up otherwise fails it.
    if (const char* region = std::getenv("QUILLMARK_TEST_REGION")) {
        ASSERT_EQ(userLocale(), std::wstring(region, region + std::strlen(region)));
    }
    const auto expected = stamps.find(userLocale());
    if (expected == stamps.end()) GTEST_SKIP() << "no stamp known for this region";
    const RegionalSettings settings = systemRegionalSettings();
    EXPECT_EQ(narrow(formatStamp({2024, 3, 9}, {9, 5, 3}, settings)), expected->second.first);
    EXPECT_EQ(narrow(formatStamp({2024, 3, 9}, {21, 5, 3}, settings)), expected->second.second);
}

}  // namespace
}  // namespace quillmark::platform
