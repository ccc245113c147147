// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing ranges of a text area's text, as the user's edits.
#include <QApplication>

#include <algorithm>
#include <string>

#include "textarea/TextArea.h"

namespace quillmark {

namespace {

// Whether a text of `before` characters may become one of `after`: within the capacity, and
// within the typing limit unless it shrinks.
bool fits(std::size_t before, std::size_t after, std::size_t limit) {
    if (after > TextArea::kCapacity) return false;
    return limit == 0 || after <= limit || after <= before;
}

}  // namespace

bool TextArea::replaceRange(std::size_t from, std::size_t to, std::u16string_view with) {
    const std::size_t size = model_.size();
    if (readOnly_ || locked() || from > to || to > size || !fits(size, size - (to - from) + with.size(), typingLimit_)) {
        QApplication::beep();
        return false;
    }
    model_.closeUndoStep();
    return edit(from, to, with, text::EditKind::Other);
}

bool TextArea::replaceRanges(const std::vector<Range>& ranges, std::u16string_view with) {
    const std::size_t size = model_.size();
    std::size_t removed = 0;
    std::size_t last = 0;
    for (const Range& range : ranges) {
        if (range.first < last || range.second < range.first || range.second > size) {
            QApplication::beep();
            return false;
        }
        removed += range.second - range.first;
        last = range.second;
    }
    if (ranges.empty()) return false;
    const std::size_t after = size - removed + ranges.size() * with.size();
    if (readOnly_ || locked() || !fits(size, after, typingLimit_)) {
        QApplication::beep();
        return false;
    }
    const std::size_t from = ranges.front().first, to = ranges.back().second;
    std::u16string rebuilt;
    rebuilt.reserve(to - from - removed + ranges.size() * with.size());
    auto keep = [&](std::size_t start, std::size_t end) {
        const auto [first, second] = model_.pieces(start, end - start);
        rebuilt.append(first).append(second);
    };
    // Where the caret goes: moved by what changed before it.
    std::size_t caret = caret_;
    std::size_t at = from;
    long long shift = 0;
    for (const Range& range : ranges) {
        keep(at, range.first);
        rebuilt.append(with);
        const long long change = (long long)with.size() - (long long)(range.second - range.first);
        if (caret_ > range.first && caret_ < range.second) caret = std::size_t((long long)range.second + shift + change);
        else if (caret_ >= range.second) caret = std::size_t((long long)caret_ + shift + change);
        shift += change;
        at = range.second;
    }
    settlePrimary();
    model_.closeUndoStep();
    model_.replace(from, to - from, rebuilt, text::EditKind::Other);
    caret_ = anchor_ = snap(caret);
    updateScrollBars();
    caretChanged();
    return true;
}

}  // namespace quillmark
