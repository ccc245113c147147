// SPDX-License-Identifier: GPL-3.0-or-later
// Date and time formatting with the regional settings, and reading a time format.
#include "platform/regional.h"

#include <optional>
#include <vector>

namespace quillmark::platform {
namespace {

// Digits are taken from the low end and put in front. The out.empty() test makes the loop run once
// for 0, so 0 gives "0" and not an empty string. The width is a minimum and never cuts: 7 with two
// digits is "07", 2024 with two is "2024". The value must not be negative.
std::u16string number(int value, int digits) {
    std::u16string out;
    for (int v = value; v > 0 || out.empty(); v /= 10) out.insert(out.begin(), char16_t(u'0' + v % 10));
    while (int(out.size()) < digits) out.insert(out.begin(), u'0');
    return out;
}

// 0 for Monday .. 6 for Sunday (Sakamoto's method).
int weekday(const Date& date) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day comes last in the year
    // being counted.
    const int year = date.year - (date.month < 3 ? 1 : 0);
    // Counts from Sunday as 0. For 1 January 2024 the year is 2023, and 2023 + 505 - 20 + 5 + 0 +
    // 1 = 2514, which leaves 1, a Monday; the last line turns that into 0, the index of the first
    // day name.
    const int sunday0 = (year + year / 4 - year / 100 + year / 400 + offsets[date.month - 1] + date.day) % 7;
    return (sunday0 + 6) % 7;
}

}  // namespace

std::u16string formatShortDate(const Date& date, const RegionalSettings& settings) {
    const std::u16string& pattern = settings.shortDatePattern;
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        // The length of a run of one character picks the form of a field, so the whole run is
        // taken in one step.
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        if (c == u'\'') {  // quoted text; '' is a quote
            const std::size_t close = pattern.find(u'\'', i + 1);
            if (close == i + 1) {
                out += u'\'';
                i += 2;
                continue;
            }
            // With no closing quote, the rest of the pattern is taken as text, where piecesOf
            // refuses such a format.
            out += pattern.substr(i + 1, close == std::u16string::npos ? std::u16string::npos : close - i - 1);
            i = close == std::u16string::npos ? pattern.size() : close + 1;
            continue;
        }
        if (c == u'd') {
            // The 5th gives "5" for d and "05" for dd; four or more letters give the long name.
            out += run <= 2 ? number(date.day, int(run))
                   : run == 3 ? settings.shortDayNames[std::size_t(weekday(date))]
                              : settings.longDayNames[std::size_t(weekday(date))];
        } else if (c == u'M') {
            out += run <= 2 ? number(date.month, int(run))
                   : run == 3 ? settings.shortMonthNames[std::size_t(date.month - 1)]
                              : settings.longMonthNames[std::size_t(date.month - 1)];
        } else if (c == u'y') {
            // A single y is written like yy: 2005 gives "05".
            out += run <= 2 ? number(date.year % 100, 2) : number(date.year, int(run));
        } else {
            out.append(run, c);
        }
        i += run;
    }
    return out;
}

namespace {

// One piece of a time format: a field, with its letter and how many times it is written, or
// literal text (letter 0).
struct Piece {
    // An AM/PM field is stored as 'a' whichever case it was written in.
    char16_t letter = 0;
    std::size_t run = 0;
    std::u16string text;
};

bool isFieldLetter(char16_t c) { return std::u16string_view(u"hHmsztaA").find(c) != std::u16string_view::npos; }

// The pieces of a format; none when a quote is left open.
std::optional<std::vector<Piece>> piecesOf(std::u16string_view format) {
    std::vector<Piece> pieces;
    // Neighbouring literals, quoted or not, grow into one piece.
    const auto literal = [&](std::u16string_view text) {
        if (pieces.empty() || pieces.back().letter != 0) pieces.push_back({});
        pieces.back().text += text;
    };
    for (std::size_t i = 0; i < format.size();) {
        const char16_t c = format[i];
        if (c == u'\'') {
            // Must be tested before quoted text is opened, or '' would read as an empty quotation.
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                literal(u"'");
                i += 2;
                continue;
            }
            std::u16string quoted;
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= format.size()) return std::nullopt;
                if (format[j] != u'\'') {
                    quoted += format[j];
                } else if (j + 1 < format.size() && format[j + 1] == u'\'') {
                    quoted += u'\'';
                    ++j;
                } else {
                    break;
                }
            }
            literal(quoted);
            i = j + 1;
        } else if (c == u'a' || c == u'A') {  // AP, ap, Ap, aP, A, a
            const bool p = i + 1 < format.size() && (format[i + 1] == u'p' || format[i + 1] == u'P');
            // The run is 1 even for AP, which takes two characters of the format.
            pieces.push_back({u'a', 1, {}});
            i += p ? 2 : 1;
        } else if (isFieldLetter(c)) {
            std::size_t run = 1;
            while (i + run < format.size() && format[i + run] == c) ++run;
            pieces.push_back({c, run, {}});
            i += run;
        } else {
            literal(format.substr(i, 1));
            ++i;
        }
    }
    return pieces;
}

// The literal text between two pieces; none when a field stands between them.
std::optional<std::u16string> between(const std::vector<Piece>& pieces, std::size_t from, std::size_t to) {
    // Stays empty when the two pieces are neighbours, which is not the same as none.
    std::u16string text;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (pieces[i].letter != 0) return std::nullopt;
        text += pieces[i].text;
    }
    return text;
}

}  // namespace

TimeLayout readTimeFormat(std::u16string_view format) {
    const std::optional<std::vector<Piece>> pieces = piecesOf(format);
    if (!pieces) return {};
    constexpr std::size_t none = std::size_t(-1);
    std::size_t hour = none, minute = none, second = none, designator = none;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        const Piece& piece = (*pieces)[i];
        // h and H share one slot, so a format with both is refused as a repeated hour. Literals, z
        // and t have no slot and are passed over.
        std::size_t* at = piece.letter == u'h' || piece.letter == u'H' ? &hour
                          : piece.letter == u'm'                          ? &minute
                          : piece.letter == u's'                          ? &second
                          : piece.letter == u'a'                          ? &designator
                                                                          : nullptr;
        if (at == nullptr) continue;
        if (*at != none || piece.run > 2) return {};  // each field once, at most two letters
        *at = i;
    }
    // The value none is the largest index, so a missing second has to be ruled out before it is
    // compared.
    if (hour == none || minute == none || minute < hour || (second != none && second < minute)) return {};

    TimeLayout layout;
    const Piece& hours = (*pieces)[hour];
    layout.leadingZeroHours = hours.run == 2;
    // An h without a designator means the 24-hour clock, and so does H beside one.
    layout.twelveHourClock = hours.letter == u'h' && designator != none;
    layout.designatorBeforeTime = layout.twelveHourClock && designator < hour;
    const std::optional<std::u16string> afterHours = between(*pieces, hour, minute);
    const std::optional<std::u16string> afterMinutes =
        second == none ? afterHours : between(*pieces, minute, second);
    // "h.mm.ss" gives '.', while "h:mm.ss" keeps the default. afterHours is tested first because
    // two empty optionals compare equal. Without seconds, afterMinutes is a copy, so the text
    // after the hour decides alone.
    if (afterHours && afterHours->size() == 1 && afterMinutes == afterHours) layout.separator = afterHours->front();
    return layout;
}

std::u16string formatTime(const Time& time, const RegionalSettings& settings) {
    int hour = time.hour;
    // 0 and 12 both become 12, and 13 becomes 1.
    if (settings.twelveHourClock) hour = hour % 12 == 0 ? 12 : hour % 12;
    std::u16string out = number(hour, settings.leadingZeroHours ? 2 : 1);
    out += settings.timeSeparator;
    out += number(time.minute, 2);
    out += settings.timeSeparator;
    out += number(time.second, 2);
    if (!settings.twelveHourClock) return out;
    // Uses time.hour, since the local hour has already lost its half of the day: 13:05:09 becomes
    // "1:05:09 PM" with the default separator and no leading zero.
    const std::u16string& designator = time.hour < 12 ? settings.amDesignator : settings.pmDesignator;
    return settings.designatorBeforeTime ? designator + u' ' + out : out + u' ' + designator;
}

std::u16string formatStamp(const Date& date, const Time& time, const RegionalSettings& settings) {
    return formatShortDate(date, settings) + u" - " + formatTime(time, settings);
}

}  // namespace quillmark::platform
