// SPDX-License-Identifier: GPL-3.0-or-later
// The user's regional settings on Windows, as the system keeps them.
#include "platform/regional.h"

#include "platform/windows_api.h"

namespace quillmark::platform {
namespace {

std::u16string localeText(LCTYPE type) {
    const int size = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, nullptr, 0);
    if (size <= 0) return {};
    std::u16string out(std::size_t(size), u'\0');
    const int got = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, reinterpret_cast<LPWSTR>(out.data()), size);
    out.resize(got > 0 ? std::size_t(got - 1) : 0);  // without the terminating null
    return out;
}

// The short date pattern without the era (g, gg), which the stamp does not write.
std::u16string withoutEra(const std::u16string& pattern) {
    std::u16string out;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c == u'\'') quoted = !quoted;
        if (quoted || c != u'g') {
            out += c;
            continue;
        }
        while (i + 1 < pattern.size() && pattern[i + 1] == u'g') ++i;
        if (i + 1 < pattern.size() && pattern[i + 1] == u' ') ++i;       // "gg yyyy"
        else if (!out.empty() && out.back() == u' ') out.pop_back();    // "yyyy gg"
    }
    return out;
}

// The character that follows the hours in a time format ("HH:mm:ss", "tt h.mm.ss"), quoted or
// not; nothing when the hours are followed by another field.
char16_t separatorAfterHours(const std::u16string& format) {
    bool quoted = false;
    std::size_t i = 0;
    for (; i < format.size(); ++i) {
        if (format[i] == u'\'') quoted = !quoted;
        if (!quoted && (format[i] == u'h' || format[i] == u'H')) break;
    }
    while (i < format.size() && (format[i] == u'h' || format[i] == u'H')) ++i;
    while (i < format.size() && format[i] == u'\'') ++i;
    if (i >= format.size() || std::u16string_view(u"hHmst").find(format[i]) != std::u16string_view::npos)
        return u'\0';
    return format[i];
}

}  // namespace

RegionalSettings systemRegionalSettings() {
    RegionalSettings settings;
    if (std::u16string pattern = withoutEra(localeText(LOCALE_SSHORTDATE)); !pattern.empty())
        settings.shortDatePattern = pattern;
    char16_t separator = separatorAfterHours(localeText(LOCALE_STIMEFORMAT));
    if (separator == u'\0') {
        const std::u16string old = localeText(LOCALE_STIME);
        if (!old.empty()) separator = old.front();
    }
    if (separator != u'\0') settings.timeSeparator = separator;
    settings.leadingZeroHours = localeText(LOCALE_ITLZERO) == u"1";
    settings.twelveHourClock = localeText(LOCALE_ITIME) == u"0";
    settings.amDesignator = localeText(LOCALE_S1159);
    settings.pmDesignator = localeText(LOCALE_S2359);
    settings.designatorBeforeTime = localeText(LOCALE_ITIMEMARKPOSN) == u"1";
    // The names come in consecutive constants, January and Monday first.
    for (LCTYPE i = 0; i < 12; ++i) {
        settings.shortMonthNames[i] = localeText(LOCALE_SABBREVMONTHNAME1 + i);
        settings.longMonthNames[i] = localeText(LOCALE_SMONTHNAME1 + i);
    }
    for (LCTYPE i = 0; i < 7; ++i) {
        settings.shortDayNames[i] = localeText(LOCALE_SABBREVDAYNAME1 + i);
        settings.longDayNames[i] = localeText(LOCALE_SDAYNAME1 + i);
    }
    return settings;
}

}  // namespace quillmark::platform
