// SPDX-License-Identifier: GPL-3.0-or-later
// Regional date and time settings, and the pure formatting that uses them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quillmark::platform {

// The settings a stamp is made from, as the system's regional settings give them.
struct RegionalSettings {
    // Short date pattern: d, dd, ddd, dddd, M, MM, MMM, MMMM, yy, yyyy, text in single quotes,
    // anything else literal.
    std::u16string shortDatePattern = u"dd/MM/yyyy";
    // Month names (January first) and day names (Monday first), short and long, for patterns
    // that use them.
    std::array<std::u16string, 12> shortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                      u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    std::array<std::u16string, 12> longMonthNames = {u"January", u"February", u"March",     u"April",
                                                     u"May",     u"June",     u"July",      u"August",
                                                     u"September", u"October", u"November", u"December"};
    std::array<std::u16string, 7> shortDayNames = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
    std::array<std::u16string, 7> longDayNames = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                                  u"Friday", u"Saturday", u"Sunday"};
    char16_t timeSeparator = u':';
    bool leadingZeroHours = true;
    bool twelveHourClock = false;
    std::u16string amDesignator = u"AM";
    std::u16string pmDesignator = u"PM";
    bool designatorBeforeTime = false;
};

// What a time format says about the parts of a stamp's time; the defaults are the 24-hour
// clock with a leading zero and ':'.
struct TimeLayout {
    char16_t separator = u':';
    bool leadingZeroHours = true;
    bool twelveHourClock = false;
    bool designatorBeforeTime = false;
};

// Reads a time format written in Qt's letters: h, hh (the hour, 1..12 beside an AM/PM field,
// else 0..23), H, HH (0..23), m, mm, s, ss, the AM/PM field AP, ap, A or a, the fields z and t
// (not used here), text in single quotes ('' is a quote), anything else literal. The hour and
// the minutes must each be there once and in that order, the seconds at most once after them,
// the AM/PM field at most once; else the whole format gives the defaults. The separator is the
// one character that stands between the hour and the minutes and between the minutes and the
// seconds; where there is none such (Korean "AP h시 m분 s초"), ':' stays.
TimeLayout readTimeFormat(std::u16string_view format);

// The user's current settings: on Windows the system's own values (leading zero, designator
// place) rather than a reading of its formats; elsewhere those of Qt's system locale, so that
// there this one is built with the Qt part of the program.
RegionalSettings systemRegionalSettings();

struct Date {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

struct Time {
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59
};

// The date written with the short date pattern (month and day names from the settings).
std::u16string formatShortDate(const Date& date, const RegionalSettings& settings);

// Hours, minutes and seconds with the time separator; minutes and seconds always two digits,
// the hour two only with the leading zero. On a 12-hour clock the hour runs 1..12 and the AM or
// PM designator stands behind the time after a space, or before it followed by a space.
std::u16string formatTime(const Time& time, const RegionalSettings& settings);

// The history's stamp: the short date, " - ", the time.
std::u16string formatStamp(const Date& date, const Time& time, const RegionalSettings& settings);

}  // namespace quillmark::platform
