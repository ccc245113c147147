// SPDX-License-Identifier: GPL-3.0-or-later
#include "textarea/line_layout.h"

#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "text/characters.h"
#include "textarea/line_directions.h"
#include "textarea/text_rules.h"

namespace quillmark {
namespace {

// A line longer than this is laid out in chunks of about kChunk characters: laying out a chunk
// takes microseconds whatever the line's length.
constexpr std::size_t kLongLine = 1024;
constexpr std::size_t kChunk = 256;
// A line of at most this many chunks has them all measured when it is first laid out.
constexpr std::size_t kMeasureWhole = 64;
// A chunk that grows past this by typing is cut again.
constexpr std::size_t kChunkMost = 4 * kChunk;
// The lines whose chunks and layouts are kept.
constexpr std::size_t kCachedLines = 256;
// Wrapping lays out every line; a larger text is shown unwrapped.
constexpr std::size_t kWrapMost = std::size_t{64} * 1024;
// Tab stops, as a plain text edit has them.
constexpr qreal kTabStop = 80;
// A right-to-left chunk is laid out between two right-to-left marks, invisible and of no
// width: left to right like the whole line, whose layout then gives its characters the levels
// and its caret the places they have in the line. Its positions stand one further on.
constexpr char16_t kRightToLeftMark = u'\u200F';
std::u16string_view viewOf(const QString& s) { return {reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())}; }

// What tells a chunk's characters from what they were when it was cut (FNV-1a).
std::uint32_t contentHash(std::u16string_view text) {
    std::uint32_t h = 2166136261u;
    for (const char16_t c : text) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

LineLayout::LineLayout(const text::TextModel& model, const text::CaretMotion& motion, const std::size_t& caret,
                       QWidget* viewport, int margin)
    : model_(model), motion_(motion), caret_(caret), viewport_(viewport), margin_(margin) {}

LineLayout::~LineLayout() = default;

void LineLayout::setFont(const QFont& font, double averageWidth) {
    font_ = font;
    averageWidth_ = averageWidth;
    forget();
    rebuildRows();
}

void LineLayout::setWrapping(bool wrap) {
    wrap_ = wrap;
    forget();
    rebuildRows();
}

void LineLayout::setPreedit(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes) {
    preedit_ = text;
    preeditAttributes_ = attributes;
    // The caret's line is laid out again with the preedit inside it.
    lines_.erase(model_.lineOf(caret_));
}

bool LineLayout::follow(const text::ModelChange& change) {
    // Only an edit inside one line, which neither makes nor takes a line break, keeps what the
    // view knows of the other lines.
    const bool plain = !change.whole && model_.lineCount() == knownLines_ &&
                       std::none_of(change.inserted.begin(), change.inserted.end(),
                                    [](char16_t c) { return c == text::CR || c == text::LF; });
    knownLines_ = model_.lineCount();
    if (!plain) {
        forget();
    } else {
        // An edit inside one line: that line's chunks follow it, the lines after it move.
        const std::ptrdiff_t delta = std::ptrdiff_t(change.inserted.size()) - std::ptrdiff_t(change.removed);
        const std::size_t line = model_.lineOf(change.position);
        for (auto it = lines_.begin(); it != lines_.end();) {
            LineView& view = *it->second;
            if (view.line > line) {
                view.start = std::size_t(std::ptrdiff_t(view.start) + delta);
                ++it;
                continue;
            }
            if (view.line < line) {
                ++it;
                continue;
            }
            if (change.position < view.start || change.position - view.start + change.removed > view.length) {
                it = lines_.erase(it);  // not this line's edit after all: laid out again when needed
                continue;
            }
            const std::size_t offset = change.position - view.start;
            const std::size_t newLength = std::size_t(std::ptrdiff_t(view.length) + delta);
            std::size_t c = view.chunks.empty() ? 0 : chunkAt(view, offset);
            if (c > 0 && offset == view.chunks[c].start) --c;  // typing at a chunk's edge goes on the left
            if (view.chunks.size() <= 1 || newLength <= kLongLine ||
                offset + change.removed > std::size_t(view.chunks[c].start) + view.chunks[c].length) {
                view.length = newLength;
                splitIntoChunks(view);
            } else {
                Chunk& chunk = view.chunks[c];
                chunk.length = std::uint32_t(std::ptrdiff_t(chunk.length) + delta);
                chunk.width = -1;
                for (std::size_t k = c + 1; k < view.chunks.size(); ++k)
                    view.chunks[k].start = std::uint32_t(std::ptrdiff_t(view.chunks[k].start) + delta);
                view.length = newLength;
                if (chunk.length == 0 || chunk.length > kChunkMost) {
                    splitIntoChunks(view);
                } else {
                    // Measured again at once, so that no x after it moves when it is drawn.
                    view.layouts.erase(c);
                    view.sumsDirty = true;
                    chunkLayout(view, c);
                }
            }
            view.wrapped.reset();
            ++it;
        }
    }
    return plain;
}

QString LineLayout::displayText(std::size_t from, std::size_t length) const {
    QString out(qsizetype(length), Qt::Uninitialized);
    model_.copyTo(from, length, reinterpret_cast<char16_t*>(out.data()));
    // Qt's layout would break a line at these, or draw nothing for a lone CR or LF.
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (!text::mayBeSpecial(u)) continue;
        if (u == text::CR)
            c = QChar(text::kLoneCrShown);
        else if (u == text::LF)
            c = QChar(text::kLoneLfShown);
        else if (text::special(u) == text::Special::BreakLike)
            c = QChar(text::shownAs(u));
    }
    return out;
}

void LineLayout::splitIntoChunks(LineView& view) const {
    view.chunks.clear();
    view.layouts.clear();
    view.order.clear();
    view.places.clear();
    view.recutFrom = SIZE_MAX;
    view.sumsDirty = true;
    view.measuredWidth = 0;
    view.measuredChars = 0;
    view.perCharacter = -1;
    if (view.length <= kLongLine) {
        view.chunks.push_back({0, std::uint32_t(view.length), -1});
        return;
    }
    const auto [first, second] = model_.pieces(view.start, view.length);
    view.bothWays = text::mayRunRightToLeft(first) || text::mayRunRightToLeft(second);
    if (view.bothWays) {
        cutByDirection(view, 0, 0);
    } else {
        view.chunks.reserve(view.length / kChunk + 1);
        std::size_t at = 0;
        while (at < view.length) {
            std::size_t end = std::min(at + kChunk, view.length);
            if (end < view.length) {
                // After a space where there is one near, so that words are shaped whole.
                for (std::size_t back = end; back > end - 32; --back)
                    if (model_.at(view.start + back - 1) == u' ') {
                        end = back;
                        break;
                    }
                // Never inside a character as the user sees it: its layout would be cut in two.
                // Two characters below the combining marks always part.
                const std::size_t cut = view.start + end;
                if (model_.at(cut - 1) >= 0x300 || model_.at(cut) >= 0x300)
                    end = motion_.nearClusterEndFrom(cut) - view.start;
            }
            view.chunks.push_back({std::uint32_t(at), std::uint32_t(end - at), -1});
            at = end;
        }
    }
    // A line of up to some thousands of characters is measured whole at once (a few
    // milliseconds), so its columns are exact; a longer one is measured where it is seen.
    // A longer one has its first chunk measured, whose width per character is the guess for
    // the chunks not measured yet: two lines alike are guessed alike.
    const std::size_t measured = view.chunks.size() <= kMeasureWhole ? view.chunks.size() : 1;
    for (std::size_t c = 0; c < measured; ++c) chunkLayout(view, c);
    updateSums(view);
}

// Cuts chunks [first, last) again by the directions of their characters (all of the line when
// there are none), widened to chunks that start with a strong letter, where the directions
// before and after part: what lies outside keeps its chunks, widths and layouts.
void LineLayout::cutByDirection(LineView& view, std::size_t first, std::size_t last) const {
    // What the layouts see, the line's breaks and such shown as their placeholders.
    const auto charsAround = [&](std::size_t at) {
        const std::size_t from = at >= 2 ? at - 2 : 0;
        return std::pair{displayText(view.start + from, std::min(view.length, at + 2) - from), at - from};
    };
    const auto startsStrong = [&](std::size_t c) {
        const auto [around, at] = charsAround(view.chunks[c].start);
        return text::startsStrong(viewOf(around), at);
    };
    std::size_t from = 0, to = view.length;
    text::Neighbours neighbours;
    if (!view.chunks.empty()) {
        while (first > 0 && !startsStrong(first)) --first;
        // A right-to-left chunk after must start where such a chunk may.
        const auto keepsNext = [&](std::size_t c) {
            if (!view.chunks[c].rightToLeft) return true;
            const auto [around, at] = charsAround(view.chunks[c].start);
            return text::mayEndRightToLeftPiece(viewOf(around), at);
        };
        while (last < view.chunks.size() && !(startsStrong(last) && keepsNext(last))) ++last;
        from = view.chunks[first].start;
        to = last < view.chunks.size() ? view.chunks[last].start : view.length;
        if (first > 0 && view.chunks[first - 1].rightToLeft) {
            const auto [around, at] = charsAround(from);
            neighbours.rightToLeftBefore = text::startsRightToLeft(viewOf(around), at);
        }
        neighbours.rightToLeftAfter = last < view.chunks.size() && view.chunks[last].rightToLeft;
    } else {
        first = last = 0;
    }
    const QString shown = displayText(view.start + from, to - from);
    const std::u16string_view stretch = viewOf(shown);
    const std::vector<text::LinePiece> pieces = text::cutByDirection(stretch, kChunk, neighbours);
    std::vector<Chunk> cut;
    cut.reserve(pieces.size());
    for (const text::LinePiece& piece : pieces) {
        Chunk chunk{std::uint32_t(from + piece.start), std::uint32_t(piece.length), -1};
        chunk.content = contentHash(stretch.substr(piece.start, piece.length));
        chunk.rightToLeft = piece.rightToLeft;
        cut.push_back(chunk);
    }
    for (std::size_t c = first; c < last; ++c)
        if (view.chunks[c].width >= 0) {
            view.measuredWidth -= view.chunks[c].width;
            view.measuredChars -= view.chunks[c].length;
        }
    // The layouts of the chunks after move with them.
    const std::ptrdiff_t shift = std::ptrdiff_t(cut.size()) - std::ptrdiff_t(last - first);
    decltype(view.layouts) layouts;
    for (auto& [c, layout] : view.layouts)
        if (c < first)
            layouts.emplace(c, std::move(layout));
        else if (c >= last)
            layouts.emplace(std::size_t(std::ptrdiff_t(c) + shift), std::move(layout));
    view.layouts = std::move(layouts);
    view.chunks.erase(view.chunks.begin() + std::ptrdiff_t(first), view.chunks.begin() + std::ptrdiff_t(last));
    view.chunks.insert(view.chunks.begin() + std::ptrdiff_t(first), cut.begin(), cut.end());
    view.bothWays = true;
    view.recutFrom = SIZE_MAX;
    view.sumsDirty = true;
    orderChunks(view);
}

// The chunks on screen: each run of right-to-left chunks in reverse.
void LineLayout::orderChunks(LineView& view) const {
    const std::size_t n = view.chunks.size();
    view.order.resize(n);
    view.places.resize(n);
    for (std::size_t c = 0; c < n;) {
        std::size_t end = c + 1;
        if (view.chunks[c].rightToLeft)
            while (end < n && view.chunks[end].rightToLeft) ++end;
        for (std::size_t k = c; k < end; ++k) view.order[k] = std::uint32_t(end - 1 - (k - c));
        c = end;
    }
    for (std::size_t s = 0; s < n; ++s) view.places[view.order[s]] = std::uint32_t(s);
}

// A chunk measured after an edit is cut again if its characters may no longer keep the order:
// in a line with both directions whenever they changed, in another when it now has some.
void LineLayout::checkDirections(LineView& view, std::size_t c) const {
    const Chunk& chunk = view.chunks[c];
    if (view.chunks.size() <= 1) return;
    const QString shown = displayText(view.start + chunk.start, chunk.length);
    const bool kept = view.bothWays && chunk.content != 0 ? contentHash(viewOf(shown)) == chunk.content
                                                          : !text::mayRunRightToLeft(viewOf(shown));
    if (kept) return;
    view.recutTo = view.recutFrom == SIZE_MAX ? c : std::max(view.recutTo, c);
    view.recutFrom = std::min(view.recutFrom, c);
}

LineLayout::LineView& LineLayout::lineView(std::size_t line) const {
    const std::size_t start = model_.lineStart(line);
    const std::size_t length = motion_.shownEnd(line) - start;
    auto& slot = lines_[line];
    if (!slot || slot->start != start || slot->length != length) {
        slot = std::make_unique<LineView>();
        slot->line = line;
        slot->start = start;
        slot->length = length;
        splitIntoChunks(*slot);
    } else if (slot->recutFrom != SIZE_MAX) {
        cutByDirection(*slot, slot->recutFrom, slot->recutTo + 1);
        if (slot->chunks.size() <= kMeasureWhole)
            for (std::size_t c = 0; c < slot->chunks.size(); ++c)
                if (slot->chunks[c].width < 0) chunkLayout(*slot, c);
        updateSums(*slot);
    }
    slot->used = ++useCount_;
    return *slot;
}

QTextLayout& LineLayout::chunkLayout(LineView& view, std::size_t c) const {
    auto& layout = view.layouts[c];
    if (layout) return *layout;
    const Chunk& chunk = view.chunks[c];
    QString shown = displayText(view.start + chunk.start, chunk.length);
    if (chunk.rightToLeft) shown = QChar(kRightToLeftMark) + shown + QChar(kRightToLeftMark);
    layout = std::make_unique<QTextLayout>(shown, font_, viewport_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabStop);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const std::size_t caretOffset = caret_ - std::min(caret_, view.start);
    QList<QTextLayout::FormatRange> formats;
    int preeditLength = 0;
    if (!preedit_.isEmpty() && model_.lineOf(caret_) == view.line && caretOffset >= chunk.start &&
        caretOffset <= std::size_t(chunk.start) + chunk.length &&
        (caretOffset < std::size_t(chunk.start) + chunk.length || c + 1 == view.chunks.size())) {
        layout->setPreeditArea(inLayout(chunk.rightToLeft, caretOffset - chunk.start), preedit_);
        preeditLength = int(preedit_.size());
        for (const auto& a : preeditAttributes_) {
            if (a.type != QInputMethodEvent::TextFormat) continue;
            QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (!f.isValid()) continue;
            QTextLayout::FormatRange range;
            range.start = inLayout(chunk.rightToLeft, caretOffset - chunk.start) + a.start;
            range.length = a.length;
            range.format = f;
            formats.append(range);
        }
    }
    if (chunk.rightToLeft) {
        // The marks draw nothing, even with a font that has no glyph for them (a box).
        QTextCharFormat hidden;
        hidden.setForeground(Qt::transparent);
        formats.append({0, 1, hidden});
        formats.append({int(chunk.length) + 1 + preeditLength, 1, hidden});
    }
    if (!formats.isEmpty()) layout->setFormats(formats);
    layout->beginLayout();
    QTextLine row = layout->createLine();
    if (row.isValid()) row.setLineWidth(1e9);
    layout->endLayout();
    const float width = row.isValid() ? float(row.naturalTextWidth()) : 0.0f;
    Chunk& measured = view.chunks[c];
    if (measured.width < 0 && view.length > kLongLine) checkDirections(view, c);
    if (measured.width != width) {
        if (measured.width >= 0) {
            view.measuredWidth -= measured.width;
            view.measuredChars -= measured.length;
        }
        measured.width = width;
        view.measuredWidth += width;
        view.measuredChars += measured.length;
        view.sumsDirty = true;
    }
    return *layout;
}

void LineLayout::updateSums(LineView& view) const {
    if (!view.sumsDirty) return;
    view.sums.resize(view.chunks.size() + 1);
    // A chunk not measured yet is guessed from the line's first chunk, which shares its script
    // and letters far more than the font's average does. The guess is kept from then on:
    // measuring a chunk then moves only what follows it, never the caret before.
    if (view.perCharacter < 0 && view.measuredChars > 0)
        view.perCharacter = view.measuredWidth / double(view.measuredChars);
    const double perCharacter = view.perCharacter >= 0 ? view.perCharacter : averageWidth_;
    double x = 0;
    for (std::size_t s = 0; s < view.chunks.size(); ++s) {
        view.sums[s] = x;
        const Chunk& chunk = view.chunks[view.chunkIn(s)];
        x += chunk.width >= 0 ? chunk.width : chunk.length * perCharacter;
    }
    view.sums.back() = x;
    view.sumsDirty = false;
}

std::size_t LineLayout::chunkAt(const LineView& view, std::size_t offset) const {
    const auto it = std::upper_bound(view.chunks.begin(), view.chunks.end(), offset,
                                     [](std::size_t o, const Chunk& chunk) { return o < chunk.start; });
    return it == view.chunks.begin() ? 0 : std::size_t(it - view.chunks.begin()) - 1;
}

std::size_t LineLayout::chunkAtX(LineView& view, double x) const {
    updateSums(view);
    const auto it = std::upper_bound(view.sums.begin(), view.sums.end() - 1, x);
    return view.chunkIn(it == view.sums.begin() ? 0 : std::size_t(it - view.sums.begin()) - 1);
}

double LineLayout::xOf(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    LineView& view = lineView(line);
    const std::size_t offset = std::min(position - std::min(position, view.start), view.length);
    std::size_t c = chunkAt(view, offset);
    // Where left-to-right text meets a right-to-left stretch the caret stands at the end of the
    // left-to-right text, as in a layout of the whole line.
    if (c > 0 && offset == view.chunks[c].start &&
        (offset == view.length || (view.chunks[c].rightToLeft && !view.chunks[c - 1].rightToLeft)))
        --c;
    QTextLayout& layout = chunkLayout(view, c);
    updateSums(view);
    const Chunk& chunk = view.chunks[c];
    return view.left(c) + layout.lineAt(0).cursorToX(inLayout(chunk.rightToLeft, offset - chunk.start));
}

std::size_t LineLayout::positionAtX(std::size_t line, double x) const {
    LineView& view = lineView(line);
    std::size_t c = chunkAtX(view, x);
    chunkLayout(view, c);
    // Measuring the chunk may have moved its neighbours: look again once.
    c = chunkAtX(view, x);
    QTextLayout& at = chunkLayout(view, c);
    updateSums(view);
    // Beside the line as on its first or last character: a plain text edit takes the far left
    // of a right-to-left line for its end.
    const double width = view.sums.back();
    if (width > 1) x = std::clamp(x, 0.5, width - 0.5);
    const Chunk& chunk = view.chunks[c];
    const int local = at.lineAt(0).xToCursor(x - view.left(c), QTextLine::CursorBetweenCharacters) -
                      inLayout(chunk.rightToLeft, 0);
    return motion_.snap(view.start + chunk.start + std::size_t(std::clamp(local, 0, int(chunk.length))));
}

QTextLayout& LineLayout::wrappedLayout(LineView& view) const {
    if (view.wrapped) return *view.wrapped;
    view.wrapped = std::make_unique<QTextLayout>(displayText(view.start, view.length), font_, viewport_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kTabStop);
    view.wrapped->setTextOption(option);
    const double width = std::max(1, viewport_->width() - 2 * margin_);
    view.wrapped->beginLayout();
    for (QTextLine row = view.wrapped->createLine(); row.isValid(); row = view.wrapped->createLine())
        row.setLineWidth(width);
    view.wrapped->endLayout();
    return *view.wrapped;
}

void LineLayout::forget() { lines_.clear(); }

void LineLayout::trimCache() const {
    if (lines_.size() <= kCachedLines) return;
    std::vector<std::pair<std::uint64_t, std::size_t>> byUse;
    byUse.reserve(lines_.size());
    for (const auto& [line, view] : lines_) byUse.emplace_back(view->used, line);
    std::nth_element(byUse.begin(), byUse.begin() + std::ptrdiff_t(byUse.size() - kCachedLines), byUse.end());
    for (std::size_t i = 0; i < byUse.size() - kCachedLines; ++i) lines_.erase(byUse[i].second);
}

// --- Rows ---------------------------------------------------------------------------------

void LineLayout::rebuildRows() {
    rows_.clear();
    if (!wrap_ || model_.size() > kWrapMost) return;
    for (std::size_t line = 0; line < model_.lineCount(); ++line) {
        LineView& view = lineView(line);
        view.wrapped.reset();
        const int count = std::max(1, wrappedLayout(view).lineCount());
        for (int sub = 0; sub < count; ++sub) rows_.push_back({line, sub});
    }
}

std::size_t LineLayout::rowCount() const { return rows_.empty() ? model_.lineCount() : rows_.size(); }

LineLayout::Row LineLayout::rowAt(std::size_t index) const {
    if (rows_.empty()) return {std::min(index, model_.lineCount() - 1), 0};
    return rows_[std::min(index, rows_.size() - 1)];
}

std::size_t LineLayout::rowIndex(Row row) const {
    if (rows_.empty()) return row.line;
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& a, const Row& b) {
        return a.line < b.line || (a.line == b.line && a.sub < b.sub);
    });
    return std::size_t(it - rows_.begin());
}

LineLayout::Row LineLayout::rowOf(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    if (rows_.empty()) return {line, 0};
    LineView& view = lineView(line);
    QTextLayout& layout = wrappedLayout(view);
    const int offset = int(std::min(position - view.start, view.length));
    for (int sub = layout.lineCount() - 1; sub > 0; --sub)
        if (layout.lineAt(sub).textStart() <= offset) return {line, sub};
    return {line, 0};
}

std::size_t LineLayout::rowStart(Row row) const {
    if (rows_.empty()) return model_.lineStart(row.line);
    LineView& view = lineView(row.line);
    QTextLayout& layout = wrappedLayout(view);
    return view.start + std::size_t(row.sub < layout.lineCount() ? layout.lineAt(row.sub).textStart() : 0);
}

std::size_t LineLayout::rowEnd(Row row) const {
    if (rows_.empty()) return motion_.shownEnd(row.line);
    LineView& view = lineView(row.line);
    QTextLayout& layout = wrappedLayout(view);
    if (row.sub + 1 >= layout.lineCount()) return view.start + view.length;
    // The end of a wrapped row is the start of the next: stop before its last character (the
    // space it wrapped at).
    const QTextLine r = layout.lineAt(row.sub);
    return view.start + std::size_t(std::max(r.textStart(), r.textStart() + r.textLength() - 1));
}

double LineLayout::xInRow(Row row, std::size_t position) const {
    if (rows_.empty()) return xOf(position);
    LineView& view = lineView(row.line);
    QTextLayout& layout = wrappedLayout(view);
    if (row.sub >= layout.lineCount()) return 0;
    return layout.lineAt(row.sub).cursorToX(int(std::min(position - std::min(position, view.start), view.length)));
}

std::size_t LineLayout::positionInRow(Row row, double x) const {
    if (rows_.empty()) return positionAtX(row.line, x);
    LineView& view = lineView(row.line);
    QTextLayout& layout = wrappedLayout(view);
    if (row.sub >= layout.lineCount()) return view.start;
    std::size_t p = view.start + std::size_t(layout.lineAt(row.sub).xToCursor(x));
    return motion_.snap(std::min(p, rowEnd(row)));
}

std::size_t LineLayout::positionAtPoint(Row row, double x) const {
    const std::size_t p = positionInRow(row, x);
    // The layout may answer inside a cluster it draws as one (a conjunct): the nearer edge.
    const std::size_t before = motion_.clusterStartFrom(p), after = motion_.clusterEndFrom(p);
    if (before == p || after == p) return p;
    return std::abs(xInRow(row, before) - x) <= std::abs(xInRow(row, after) - x) ? before : after;
}

}  // namespace quillmark
