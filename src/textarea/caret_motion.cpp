// SPDX-License-Identifier: GPL-3.0-or-later
#include "textarea/caret_motion.h"

#include <algorithm>
#include <string>

#include "text/characters.h"
#include "textarea/text_model.h"

namespace quillmark::text {
namespace {

// How far either side of the caret clusters are looked for. A cluster longer than this (some
// hundreds of marks on one letter) is crossed in steps of this size.
constexpr std::size_t kWindow = 256;
constexpr std::size_t kNearWindow = 16;

}  // namespace

std::size_t CaretMotion::shownEnd(std::size_t line) const {
    return line + 1 < model_.lineCount() ? model_.lineStart(line + 1) - 2 : model_.size();
}

std::size_t CaretMotion::snap(std::size_t position) const {
    position = std::min(position, model_.size());
    const std::size_t line = model_.lineOf(position);
    if (position > shownEnd(line)) return model_.lineStart(line + 1);
    if (position > 0 && position < model_.size() && isLowSurrogate(model_.at(position)) &&
        isHighSurrogate(model_.at(position - 1)))
        return position + 1;
    return position;
}

void CaretMotion::boundariesAround(std::size_t line, std::size_t position, std::vector<std::size_t>& out,
                                   std::size_t window) const {
    const std::size_t start = model_.lineStart(line), end = shownEnd(line);
    std::size_t from = position - std::min(position - start, window);
    std::size_t to = position + std::min(end - position, window);
    // Never a window edge between the halves of a pair.
    if (from > start && isLowSurrogate(model_.at(from))) --from;
    if (to < end && isLowSurrogate(model_.at(to))) ++to;
    const std::u16string piece = model_.substr(from, to - from);
    out.clear();
    out.push_back(from);
    const std::size_t first = out.size();
    facts_.clusterBoundaries(piece, out);
    for (std::size_t i = first; i < out.size(); ++i) out[i] += from;
    out.push_back(to);
}

std::size_t CaretMotion::nextCharacter(std::size_t position) const {
    if (position >= model_.size()) return model_.size();
    const std::size_t line = model_.lineOf(position);
    const std::size_t end = shownEnd(line);
    if (position >= end) return line + 1 < model_.lineCount() ? model_.lineStart(line + 1) : position;
    std::vector<std::size_t> bounds;
    boundariesAround(line, position, bounds, kWindow);
    return *std::upper_bound(bounds.begin(), bounds.end(), position);
}

std::size_t CaretMotion::previousCharacter(std::size_t position) const {
    if (position == 0) return 0;
    position = std::min(position, model_.size());
    const std::size_t line = model_.lineOf(position);
    const std::size_t start = model_.lineStart(line);
    if (position <= start) return shownEnd(line - 1);
    std::vector<std::size_t> bounds;
    boundariesAround(line, std::min(position, shownEnd(line)), bounds, kWindow);
    return *(std::lower_bound(bounds.begin(), bounds.end(), position) - 1);
}

std::size_t CaretMotion::clusterEndFrom(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    const std::size_t end = shownEnd(line);
    if (position >= end || position <= model_.lineStart(line)) return position;
    std::vector<std::size_t> bounds;
    boundariesAround(line, position, bounds, kWindow);
    return *std::lower_bound(bounds.begin(), bounds.end(), position);
}

std::size_t CaretMotion::nearClusterEndFrom(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    if (position >= shownEnd(line) || position <= model_.lineStart(line)) return position;
    std::vector<std::size_t> bounds;
    boundariesAround(line, position, bounds, kNearWindow);
    return *std::lower_bound(bounds.begin(), bounds.end(), position);
}

std::size_t CaretMotion::clusterStartFrom(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    const std::size_t end = shownEnd(line);
    if (position >= end || position <= model_.lineStart(line)) return position;
    std::vector<std::size_t> bounds;
    boundariesAround(line, position, bounds, kWindow);
    return *(std::upper_bound(bounds.begin(), bounds.end(), position) - 1);
}

WordClass CaretMotion::classAt(std::size_t position) const {
    const char16_t c = model_.at(position);
    if (c == CR || c == LF) return WordClass::Space;
    if (isSurrogate(c)) return WordClass::Word;
    return facts_.wordClass(c);
}

std::size_t CaretMotion::nextWord(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    const std::size_t end = shownEnd(line);
    if (position >= end) return nextCharacter(position);
    const WordClass first = classAt(position);
    std::size_t p = position;
    if (first != WordClass::Space) {
        while (p < end && classAt(p) == first) ++p;
        // A run ends with its cluster (an emoji sequence holds joiners of another class).
        p = clusterEndFrom(p);
    }
    while (p < end && classAt(p) == WordClass::Space) ++p;
    return clusterEndFrom(p);
}

std::size_t CaretMotion::previousWord(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    const std::size_t start = model_.lineStart(line);
    if (position <= start) return previousCharacter(position);
    std::size_t p = std::min(position, shownEnd(line));
    while (p > start && classAt(p - 1) == WordClass::Space) --p;
    if (p == start) return p;
    const WordClass cls = classAt(p - 1);
    while (p > start && classAt(p - 1) == cls) --p;
    return clusterStartFrom(p);
}

CaretMotion::Range CaretMotion::wordAt(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    const std::size_t start = model_.lineStart(line);
    const std::size_t end = shownEnd(line);
    if (start == end) return {start, start};
    std::size_t p = std::clamp(position, start, end - 1);
    // On the space right after a word: that word.
    if (p > start && classAt(p) == WordClass::Space && classAt(p - 1) != WordClass::Space) --p;
    const WordClass cls = classAt(p);
    std::size_t from = p, to = p + 1;
    while (from > start && classAt(from - 1) == cls) --from;
    while (to < end && classAt(to) == cls) ++to;
    return {clusterStartFrom(from), clusterEndFrom(to)};
}

CaretMotion::Range CaretMotion::backspace(std::size_t caret) const {
    caret = std::min(caret, model_.size());
    if (caret == 0) return {0, 0};
    const std::size_t line = model_.lineOf(caret);
    if (caret == model_.lineStart(line) && line > 0) return {shownEnd(line - 1), caret};
    std::size_t from = caret - 1;
    if (from > 0 && isLowSurrogate(model_.at(from)) && isHighSurrogate(model_.at(from - 1))) --from;
    return {from, caret};
}

CaretMotion::Range CaretMotion::forwardDelete(std::size_t caret) const {
    if (caret >= model_.size()) return {caret, caret};
    const std::size_t line = model_.lineOf(caret);
    if (caret == shownEnd(line)) return {caret, model_.lineStart(line + 1)};
    return {caret, nextCharacter(caret)};
}

}  // namespace quillmark::text
