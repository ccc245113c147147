// The system's regional settings, read through the system locale.
#include "ui/system_regional.h"

#include <QLocale>
#include <QRegularExpression>

namespace quillmark {

platform::RegionalSettings systemRegionalSettings() {
#ifdef _WIN32
    // Windows' own values (leading zero, designator place) rather than Qt's reading of its formats.
    return platform::systemRegionalSettings();
#else
    const QLocale locale = QLocale::system();
    platform::RegionalSettings settings;
    settings.shortDatePattern = locale.dateFormat(QLocale::ShortFormat).toStdU16String();
    for (int month = 1; month <= 12; ++month) {
        settings.shortMonthNames[std::size_t(month - 1)] = locale.monthName(month, QLocale::ShortFormat).toStdU16String();
        settings.longMonthNames[std::size_t(month - 1)] = locale.monthName(month, QLocale::LongFormat).toStdU16String();
    }
    for (int day = 1; day <= 7; ++day) {  // Qt counts from Monday too
        settings.shortDayNames[std::size_t(day - 1)] = locale.dayName(day, QLocale::ShortFormat).toStdU16String();
        settings.longDayNames[std::size_t(day - 1)] = locale.dayName(day, QLocale::LongFormat).toStdU16String();
    }
    const QString time = locale.timeFormat(QLocale::LongFormat);
    // The first character after the hours that is no pattern letter separates the parts.
    const qsizetype hours = time.indexOf(QRegularExpression("[hH]"));
    for (qsizetype i = hours < 0 ? 0 : hours; i < time.size(); ++i) {
        if (!QStringLiteral("hHms").contains(time[i])) {
            settings.timeSeparator = time[i].unicode();
            break;
        }
    }
    settings.leadingZeroHours = time.contains(QLatin1String("hh")) || time.contains(QLatin1String("HH"));
    settings.twelveHourClock = time.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    settings.amDesignator = locale.amText().toStdU16String();
    settings.pmDesignator = locale.pmText().toStdU16String();
    const qsizetype designator = time.indexOf(QLatin1Char('a'), 0, Qt::CaseInsensitive);
    settings.designatorBeforeTime = designator >= 0 && designator < hours;
    return settings;
#endif
}

}  // namespace quillmark
