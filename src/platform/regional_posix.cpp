// SPDX-License-Identifier: GPL-3.0-or-later
// The user's regional settings on the other systems, which keep no such settings of their own:
// Qt's system locale (the LANG and LC_* variables) stands in for them.
#include "platform/regional.h"

#include <QLocale>

namespace quillmark::platform {

RegionalSettings systemRegionalSettings() {
    const QLocale locale = QLocale::system();
    RegionalSettings settings;
    settings.shortDatePattern = locale.dateFormat(QLocale::ShortFormat).toStdU16String();
    for (int month = 1; month <= 12; ++month) {
        settings.shortMonthNames[std::size_t(month - 1)] = locale.monthName(month, QLocale::ShortFormat).toStdU16String();
        settings.longMonthNames[std::size_t(month - 1)] = locale.monthName(month, QLocale::LongFormat).toStdU16String();
    }
    for (int day = 1; day <= 7; ++day) {  // Qt counts from Monday too
        settings.shortDayNames[std::size_t(day - 1)] = locale.dayName(day, QLocale::ShortFormat).toStdU16String();
        settings.longDayNames[std::size_t(day - 1)] = locale.dayName(day, QLocale::LongFormat).toStdU16String();
    }
    const TimeLayout time = readTimeFormat(locale.timeFormat(QLocale::LongFormat).toStdU16String());
    settings.timeSeparator = time.separator;
    settings.leadingZeroHours = time.leadingZeroHours;
    settings.twelveHourClock = time.twelveHourClock;
    settings.designatorBeforeTime = time.designatorBeforeTime;
    settings.amDesignator = locale.amText().toStdU16String();
    settings.pmDesignator = locale.pmText().toStdU16String();
    return settings;
}

}  // namespace quillmark::platform
