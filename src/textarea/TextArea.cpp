// SPDX-License-Identifier: GPL-3.0-or-later
// A text area: the model's text, the view that lays out and paints the lines in sight, and the
// keys, mouse, clipboard, drag and drop and input methods of an edit control.
#include "textarea/TextArea.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "storage/codec.h"
#include "storage/errors.h"
#include "storage/text_file.h"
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
// The text an input method sees around the caret.
constexpr std::size_t kSurrounding = 512;
// Tab stops, as a plain text edit has them.
constexpr qreal kTabStop = 80;
// The matches of a search: a light amber that black text reads well on, apart from the selection.
const QColor kMarkColour(255, 222, 120);
const QColor kSpellingColour(230, 0, 0);

// The clipboard's plain-text form: other programs read LF as a line break (Qt writes the
// platform's break for it); the exact text travels beside it in its own format.
QString forClipboard(std::u16string_view content) {
    QString out(qsizetype(content.size()), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const char16_t* const start = to;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == text::CR && i + 1 < content.size() && content[i + 1] == text::LF) ++i;
        *to++ = content[i];
    }
    out.truncate(qsizetype(to - start));
    return out;
}

// How much of `text` fits in `room` characters without parting a CR from its LF or the two
// halves of a surrogate pair.
std::size_t fittingLength(std::u16string_view text, std::size_t room) {
    if (text.size() <= room) return text.size();
    std::size_t n = room;
    if (n > 0 && text[n - 1] == text::CR && text[n] == text::LF) --n;
    if (n > 0 && text::isHighSurrogate(text[n - 1])) --n;
    return n;
}

std::u16string u16(const QString& s) { return s.toStdU16String(); }

// A right-to-left chunk is laid out between two right-to-left marks, invisible and of no
// width: left to right like the whole line, whose layout then gives its characters the levels
// and its caret the places they have in the line. Its positions stand one further on.
constexpr char16_t kRightToLeftMark = u'\u200F';
int inLayout(bool rightToLeft, std::size_t offset) { return int(offset) + (rightToLeft ? 1 : 0); }

std::u16string_view viewOf(const QString& s) { return {reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())}; }

// What tells a chunk's characters from what they were when it was cut (FNV-1a).
std::uint32_t contentHash(std::u16string_view text) {
    std::uint32_t h = 2166136261u;
    for (const char16_t c : text) h = (h ^ c) * 16777619u;
    return h;
}

QString translated(const char* text) { return QCoreApplication::translate("QWidgetTextControl", text); }

}  // namespace

QAccessibleInterface* textAreaAccessible(const QString& className, QObject* object);
// What screen readers are told of a change of the text, and of the caret and the selection
// (text_area_accessible.cpp); `told` is the selection they were told of last.
void tellTextChange(TextArea* area, const TextChange& change);
void tellCaretChange(TextArea* area, std::pair<std::size_t, std::size_t>& told);

const char* const TextArea::kExactTextFormat = "application/x-quillmark-text";

TextArea::TextArea(QWidget* parent) : QAbstractScrollArea(parent) {
    static const bool accessible = (QAccessible::installFactory(textAreaAccessible), true);
    (void)accessible;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    autoScroll_ = new QTimer(this);
    autoScroll_->setInterval(50);
    connect(autoScroll_, &QTimer::timeout, this, [this] {
        if (!selecting_) return autoScroll_->stop();
        QMouseEvent move(QEvent::MouseMove, lastMouse_, mapToGlobal(lastMouse_), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        mouseMoveEvent(&move);
    });
    model_.setListener([this](const TextChange& change) { onModelChange(change); });
    updateFontMetrics();
    updateScrollBars();
}

TextArea::~TextArea() {
    settlePrimary();
    model_.setListener({});
}

QSize TextArea::sizeHint() const { return {256, 192}; }

// --- Program operations -------------------------------------------------------------------

void TextArea::checkCapacity(std::size_t size) const {
    if (size > kCapacity) throw storage::CapacityError();
}

void TextArea::setText(std::u16string text) {
    // Rewritten in its own buffer, which the area then takes over: no copy of a large text.
    text::rewriteForSetText(text, text::reserveRoom);
    setRewrittenText(std::move(text));
}

void TextArea::setRewrittenText(std::u16string text) {
    if (text.size() == model_.size() && std::u16string_view(text) == model_.contiguous()) return;
    refuseIfLocked();
    checkCapacity(text.size());
    settlePrimary();
    model_.setText(std::move(text));
    caret_ = anchor_ = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    programTextChanged();
}

void TextArea::restoreText(std::u16string text) {
    std::replace(text.begin(), text.end(), text::NUL, text::kReplacement);
    setRewrittenText(std::move(text));
}

void TextArea::appendLine(std::u16string_view line) {
    refuseIfLocked();
    std::u16string s(line);
    std::replace(s.begin(), s.end(), text::NUL, text::kReplacement);
    checkCapacity(model_.size() + s.size() + 2);
    // The same rule as text::appendLine, on the model's end.
    const std::size_t size = model_.size();
    const bool afterBreak = size >= 2 && model_.at(size - 2) == text::CR && model_.at(size - 1) == text::LF;
    settlePrimary();
    if (size == 0 || afterBreak)
        model_.append(s + u"\r\n");
    else
        model_.append(u"\r\n" + s);
    caret_ = anchor_ = model_.size();
    programTextChanged();
}

void TextArea::appendLinesOf(const TextArea& other) {
    refuseIfLocked();
    std::u16string appended;
    const std::size_t size = model_.size();
    // Appended to the last two characters, so that the rule sees where the text ends.
    std::u16string tail = model_.substr(size >= 2 ? size - 2 : 0, 2);
    const std::size_t kept = tail.size();
    text::appendLinesOf(tail, other.text());
    checkCapacity(size - kept + tail.size());
    settlePrimary();
    model_.append(std::u16string_view(tail).substr(kept));
    caret_ = anchor_ = model_.size();
    programTextChanged();
}

void TextArea::takeBackAppended(std::size_t size) {
    if (size >= model_.size()) return;
    settlePrimary();
    model_.truncate(size);
    caret_ = std::min(caret_, size);
    anchor_ = std::min(anchor_, size);
    programTextChanged();
}

void TextArea::programTextChanged() {
    updateScrollBars();
    caretChanged();
}

void TextArea::cutToClipboard() {
    refuseIfLocked();
    if (!hasSelection()) return;
    QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
    deleteSelection();
}

void TextArea::deleteSelection() {
    if (hasSelection()) edit(selectionStart(), selectionEnd(), {}, text::EditKind::Other);
}

void TextArea::pasteFromClipboard() {
    refuseIfLocked();
    insertFromMimeData(QApplication::clipboard()->mimeData());
}

void TextArea::selectAll() {
    anchor_ = 0;
    caret_ = model_.size();
    model_.closeUndoStep();
    caretChanged();
}

void TextArea::copy() {
    if (hasSelection()) QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextArea::undo() {
    if (!model_.canUndo()) return;
    settlePrimary();
    selectPutBack(model_.undo());
}

void TextArea::redo() {
    if (!model_.canRedo()) return;
    settlePrimary();
    selectPutBack(model_.redo());
}

void TextArea::selectPutBack(const text::UndoResult& putBack) {
    anchor_ = snap(putBack.position);
    caret_ = snap(putBack.position + putBack.length);
    caretChanged();
}

std::u16string TextArea::selectedText() const { return model_.substr(selectionStart(), selectionEnd() - selectionStart()); }

std::size_t TextArea::startOfLine(std::size_t line) const {
    return line < model_.lineCount() ? model_.lineStart(line) : model_.size();
}

bool TextArea::loadFromFile(const std::filesystem::path& path) {
    refuseIfLocked();  // before the file is read: nothing to report about a file never used
    return setLoaded(storage::readTextFileWithin(path, kCapacity));
}

bool TextArea::setLoaded(storage::DecodedText decoded) {
    refuseIfLocked();
    prepareLoaded(decoded);
    setRewrittenText(std::move(decoded.text));
    return decoded.exact;
}

void TextArea::prepareLoaded(storage::DecodedText& decoded) {
    // The decoder has looked at every break already (it never leaves a U+0000 either).
    if (decoded.onlyCrLfBreaks) return;
    text::rewriteForSetText(decoded.text, text::reserveRoom);
    decoded.onlyCrLfBreaks = true;
}

void TextArea::saveToFile(const std::filesystem::path& path) const {
    refuseIfLocked();
    storage::writeTextFile(path, model_.contiguous());
}

void TextArea::lockForRun(const QString& why) {
    lockReason_ = why;
    setReadOnly(true);
    setPlaceholderText(why);
}

void TextArea::refuseIfLocked() const {
    if (locked()) throw LockedAreaError(lockReason_.toStdString());
}

void TextArea::setReadOnly(bool readOnly) {
    readOnly_ = readOnly || locked();
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly_);
    viewport()->setCursor(readOnly_ ? Qt::ArrowCursor : Qt::IBeamCursor);
    viewport()->update();
}

void TextArea::setPlaceholderText(const QString& text) {
    placeholder_ = text;
    viewport()->update();
}

void TextArea::setMarker(Marker marker) {
    marker_ = std::move(marker);
    viewport()->update();
}

void TextArea::setSpellingMarker(Marker marker) {
    spellingMarker_ = std::move(marker);
    viewport()->update();
}

void TextArea::replaceByUser(std::size_t from, std::size_t to, std::u16string_view text) {
    model_.closeUndoStep();
    edit(std::min(from, model_.size()), std::min(to, model_.size()), text, text::EditKind::Other);
    model_.closeUndoStep();
}

void TextArea::setCoveredBelow(int pixels) {
    if (coveredBelow_ == pixels) return;
    coveredBelow_ = pixels;
    updateScrollBars();
    if (pixels > 0) ensureCaretVisible();
}

void TextArea::setWrapping(bool wrap) {
    wrap_ = wrap;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    forgetLayouts();
    rebuildRows();
    updateScrollBars();
}

void TextArea::setSelection(std::size_t start, std::size_t length) {
    start = std::min(start, model_.size());
    anchor_ = snap(start);
    caret_ = snap(std::min(start + length, model_.size()));
    model_.closeUndoStep();
    caretChanged();
}

void TextArea::setCaret(std::size_t position, bool extend) {
    caret_ = snap(std::min(position, model_.size()));
    if (!extend) anchor_ = caret_;
    model_.closeUndoStep();
    caretChanged();
}

// --- The model's changes ------------------------------------------------------------------

void TextArea::onModelChange(const TextChange& change) {
    // Only an edit inside one line, which neither makes nor takes a line break, keeps what the
    // view knows of the other lines.
    const bool plain = !change.whole && model_.lineCount() == knownLines_ &&
                       std::none_of(change.inserted.begin(), change.inserted.end(),
                                    [](char16_t c) { return c == text::CR || c == text::LF; });
    knownLines_ = model_.lineCount();
    if (!plain) {
        forgetLayouts();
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
    if (wrap_) rebuildRows();
    updateScrollBars();
    tellTextChange(this, change);
    // An edit inside one line repaints that line; anything else, all in sight.
    if (plain && rows_.empty())
        viewport()->update(rowRect(model_.lineOf(change.position)));
    else
        viewport()->update();
    if (listener_) listener_(change, *this);
    emit textChanged();
}

bool TextArea::edit(std::size_t from, std::size_t to, std::u16string_view text, text::EditKind kind) {
    if (model_.size() - (to - from) + text.size() > kCapacity) {
        QApplication::beep();
        return false;
    }
    if (to == from && text.empty()) return false;
    settlePrimary();
    model_.replace(from, to - from, text, kind);
    caret_ = anchor_ = snap(from + text.size());
    updateScrollBars();
    caretChanged();
    return true;
}

void TextArea::replaceSelection(std::u16string_view text, text::EditKind kind) {
    text = text.substr(0, fittingLength(text, typingRoom()));
    if (text.empty() && !hasSelection()) return;
    // A typed character in place of a selection starts a step of its own.
    if (hasSelection() && kind == text::EditKind::Typing) model_.closeUndoStep();
    edit(selectionStart(), selectionEnd(), text, kind);
}

std::size_t TextArea::typingRoom() const {
    if (typingLimit_ == 0) return SIZE_MAX;
    const std::size_t kept = model_.size() - (selectionEnd() - selectionStart());
    return kept >= typingLimit_ ? 0 : typingLimit_ - kept;
}

// --- Layout -------------------------------------------------------------------------------

QString TextArea::displayText(std::size_t from, std::size_t length) const {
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

void TextArea::splitIntoChunks(LineView& view) const {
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
void TextArea::cutByDirection(LineView& view, std::size_t first, std::size_t last) const {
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
void TextArea::orderChunks(LineView& view) const {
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
void TextArea::checkDirections(LineView& view, std::size_t c) const {
    const Chunk& chunk = view.chunks[c];
    if (view.chunks.size() <= 1) return;
    const QString shown = displayText(view.start + chunk.start, chunk.length);
    const bool kept = view.bothWays && chunk.content != 0 ? contentHash(viewOf(shown)) == chunk.content
                                                          : !text::mayRunRightToLeft(viewOf(shown));
    if (kept) return;
    view.recutTo = view.recutFrom == SIZE_MAX ? c : std::max(view.recutTo, c);
    view.recutFrom = std::min(view.recutFrom, c);
}

TextArea::LineView& TextArea::lineView(std::size_t line) const {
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

QTextLayout& TextArea::chunkLayout(LineView& view, std::size_t c) const {
    auto& layout = view.layouts[c];
    if (layout) return *layout;
    const Chunk& chunk = view.chunks[c];
    QString shown = displayText(view.start + chunk.start, chunk.length);
    if (chunk.rightToLeft) shown = QChar(kRightToLeftMark) + shown + QChar(kRightToLeftMark);
    layout = std::make_unique<QTextLayout>(shown, font(), const_cast<QWidget*>(static_cast<const QWidget*>(viewport())));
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

void TextArea::updateSums(LineView& view) const {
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

std::size_t TextArea::chunkAt(const LineView& view, std::size_t offset) const {
    const auto it = std::upper_bound(view.chunks.begin(), view.chunks.end(), offset,
                                     [](std::size_t o, const Chunk& chunk) { return o < chunk.start; });
    return it == view.chunks.begin() ? 0 : std::size_t(it - view.chunks.begin()) - 1;
}

std::size_t TextArea::chunkAtX(LineView& view, double x) const {
    updateSums(view);
    const auto it = std::upper_bound(view.sums.begin(), view.sums.end() - 1, x);
    return view.chunkIn(it == view.sums.begin() ? 0 : std::size_t(it - view.sums.begin()) - 1);
}

double TextArea::xOf(std::size_t position) const {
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

std::size_t TextArea::positionAtX(std::size_t line, double x) const {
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
    return snap(view.start + chunk.start + std::size_t(std::clamp(local, 0, int(chunk.length))));
}

QTextLayout& TextArea::wrappedLayout(LineView& view) const {
    if (view.wrapped) return *view.wrapped;
    view.wrapped = std::make_unique<QTextLayout>(displayText(view.start, view.length), font(),
                                                 const_cast<QWidget*>(static_cast<const QWidget*>(viewport())));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kTabStop);
    view.wrapped->setTextOption(option);
    const double width = std::max(1, viewport()->width() - 2 * kMargin);
    view.wrapped->beginLayout();
    for (QTextLine row = view.wrapped->createLine(); row.isValid(); row = view.wrapped->createLine())
        row.setLineWidth(width);
    view.wrapped->endLayout();
    return *view.wrapped;
}

void TextArea::forgetLayouts() { lines_.clear(); }

void TextArea::trimCache() const {
    if (lines_.size() <= kCachedLines) return;
    std::vector<std::pair<std::uint64_t, std::size_t>> byUse;
    byUse.reserve(lines_.size());
    for (const auto& [line, view] : lines_) byUse.emplace_back(view->used, line);
    std::nth_element(byUse.begin(), byUse.begin() + std::ptrdiff_t(byUse.size() - kCachedLines), byUse.end());
    for (std::size_t i = 0; i < byUse.size() - kCachedLines; ++i) lines_.erase(byUse[i].second);
}

// --- Rows ---------------------------------------------------------------------------------

void TextArea::rebuildRows() {
    rows_.clear();
    if (!wrap_ || model_.size() > kWrapMost) return;
    for (std::size_t line = 0; line < model_.lineCount(); ++line) {
        LineView& view = lineView(line);
        view.wrapped.reset();
        const int count = std::max(1, wrappedLayout(view).lineCount());
        for (int sub = 0; sub < count; ++sub) rows_.push_back({line, sub});
    }
}

std::size_t TextArea::rowCount() const { return rows_.empty() ? model_.lineCount() : rows_.size(); }

TextArea::Row TextArea::rowAt(std::size_t index) const {
    if (rows_.empty()) return {std::min(index, model_.lineCount() - 1), 0};
    return rows_[std::min(index, rows_.size() - 1)];
}

std::size_t TextArea::rowIndex(Row row) const {
    if (rows_.empty()) return row.line;
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& a, const Row& b) {
        return a.line < b.line || (a.line == b.line && a.sub < b.sub);
    });
    return std::size_t(it - rows_.begin());
}

TextArea::Row TextArea::rowOf(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    if (rows_.empty()) return {line, 0};
    LineView& view = lineView(line);
    QTextLayout& layout = wrappedLayout(view);
    const int offset = int(std::min(position - view.start, view.length));
    for (int sub = layout.lineCount() - 1; sub > 0; --sub)
        if (layout.lineAt(sub).textStart() <= offset) return {line, sub};
    return {line, 0};
}

std::size_t TextArea::rowStart(Row row) const {
    if (rows_.empty()) return model_.lineStart(row.line);
    LineView& view = lineView(row.line);
    QTextLayout& layout = wrappedLayout(view);
    return view.start + std::size_t(row.sub < layout.lineCount() ? layout.lineAt(row.sub).textStart() : 0);
}

std::size_t TextArea::rowEnd(Row row) const {
    if (rows_.empty()) return motion_.shownEnd(row.line);
    LineView& view = lineView(row.line);
    QTextLayout& layout = wrappedLayout(view);
    if (row.sub + 1 >= layout.lineCount()) return view.start + view.length;
    // The end of a wrapped row is the start of the next: stop before its last character (the
    // space it wrapped at).
    const QTextLine r = layout.lineAt(row.sub);
    return view.start + std::size_t(std::max(r.textStart(), r.textStart() + r.textLength() - 1));
}

double TextArea::xInRow(Row row, std::size_t position) const {
    if (rows_.empty()) return xOf(position);
    LineView& view = lineView(row.line);
    QTextLayout& layout = wrappedLayout(view);
    if (row.sub >= layout.lineCount()) return 0;
    return layout.lineAt(row.sub).cursorToX(int(std::min(position - std::min(position, view.start), view.length)));
}

std::size_t TextArea::positionInRow(Row row, double x) const {
    if (rows_.empty()) return positionAtX(row.line, x);
    LineView& view = lineView(row.line);
    QTextLayout& layout = wrappedLayout(view);
    if (row.sub >= layout.lineCount()) return view.start;
    std::size_t p = view.start + std::size_t(layout.lineAt(row.sub).xToCursor(x));
    return snap(std::min(p, rowEnd(row)));
}

std::size_t TextArea::positionAtPoint(Row row, double x) const {
    const std::size_t p = positionInRow(row, x);
    // The layout may answer inside a cluster it draws as one (a conjunct): the nearer edge.
    const std::size_t before = motion_.clusterStartFrom(p), after = motion_.clusterEndFrom(p);
    if (before == p || after == p) return p;
    return std::abs(xInRow(row, before) - x) <= std::abs(xInRow(row, after) - x) ? before : after;
}

// --- Scrolling ----------------------------------------------------------------------------

void TextArea::updateFontMetrics() {
    const QFontMetricsF metrics(font(), viewport());
    // A plain text edit's line: ascent, descent and leading, rounded up to a whole pixel.
    lineHeight_ = std::max(1.0, std::ceil(metrics.lineSpacing()));
    ascent_ = metrics.ascent();
    averageWidth_ = std::max(1.0, metrics.averageCharWidth());
    forgetLayouts();
    rebuildRows();
}

int TextArea::visibleRows() const { return std::max(1, int((viewport()->height() - kMargin) / lineHeight_)); }

int TextArea::rowsInSight() const {
    return std::max(1, int((viewport()->height() - coveredBelow_ - kMargin) / lineHeight_));
}

double TextArea::textWidthEstimate() const {
    return std::max(measuredWidest_, double(model_.longestLine()) * averageWidth_);
}

void TextArea::updateScrollBars() {
    const int rows = int(std::min<std::size_t>(rowCount(), INT_MAX / 2));
    // What lies over the foot of the view takes no row from the text: the last line can come
    // above it.
    verticalScrollBar()->setRange(0, std::max(0, rows - rowsInSight()));
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setSingleStep(1);
    if (rows_.empty() && !wrap_) {
        const double width = textWidthEstimate() + 2 * kMargin + 2;
        const int range = int(std::min<double>(INT_MAX / 2, std::max(0.0, width - viewport()->width())));
        horizontalScrollBar()->setRange(0, range);
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(int(averageWidth_ * 2));
    } else {
        horizontalScrollBar()->setRange(0, 0);
    }
}

QRect TextArea::rowRect(std::size_t line) const {
    const double y = kMargin + (double(line) - verticalScrollBar()->value()) * lineHeight_;
    return QRect(0, int(std::floor(y)) - 1, viewport()->width(), int(std::ceil(lineHeight_)) + 2);
}

std::size_t TextArea::firstVisibleLine() const { return rowAt(std::size_t(verticalScrollBar()->value())).line; }

void TextArea::ensureCaretVisible() {
    const Row row = rowOf(caret_);
    const std::size_t index = rowIndex(row);
    const std::size_t first = std::size_t(verticalScrollBar()->value());
    const std::size_t rows = std::size_t(rowsInSight());
    if (index < first)
        verticalScrollBar()->setValue(int(index));
    else if (index >= first + rows)
        verticalScrollBar()->setValue(int(index - rows + 1));
    if (!rows_.empty() || wrap_) return;
    const int width = viewport()->width() - 2 * kMargin;
    // The chunks in sight before the caret are measured as painting will measure them, so that
    // the caret stays where this puts it; a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        const double x = xInRow(row, caret_);
        const int left = horizontalScrollBar()->value();
        if (x > textWidthEstimate()) measuredWidest_ = x, updateScrollBars();
        if (x < left)
            horizontalScrollBar()->setValue(int(std::max(0.0, x - width / 4.0)));
        else if (x > left + width - 2)
            horizontalScrollBar()->setValue(int(x - width + width / 4.0));
        LineView& view = lineView(row.line);
        bool measured = false;
        for (std::size_t s = view.slotOf(chunkAtX(view, horizontalScrollBar()->value() - kMargin));
             s < view.chunks.size(); ++s) {
            updateSums(view);
            if (view.sums[s] > x) break;
            const std::size_t c = view.chunkIn(s);
            if (view.chunks[c].width < 0) {
                chunkLayout(view, c);
                measured = true;
            }
        }
        if (!measured) break;
    }
}

void TextArea::caretChanged(bool keepDesiredX) {
    Q_ASSERT(caret_ == snap(caret_) && anchor_ <= model_.size());
    if (!keepDesiredX) desiredX_ = -1;
    const int scrolledX = horizontalScrollBar()->value(), scrolledY = verticalScrollBar()->value();
    ensureCaretVisible();
    restartBlink();
    // A caret that moved without a selection before or after it repaints its old and new
    // places; a selection or a scroll repaints all in sight.
    const bool selection = hasSelection() || selectionShown_;
    selectionShown_ = hasSelection();
    const QRect caret = caretRect().adjusted(-2, -2, 2, 2);
    if (selection || !rows_.empty() || scrolledX != horizontalScrollBar()->value() ||
        scrolledY != verticalScrollBar()->value()) {
        viewport()->update();
    } else {
        viewport()->update(shownCaret_);
        viewport()->update(caret);
    }
    shownCaret_ = caret;
    tellCaretChange(this, toldSelection_);
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    // The gap goes to the caret while the user is not waiting, so that the first keystroke there
    // moves no text: after a set text or a jump, tens of megabytes.
    if (!gapPending_) {
        gapPending_ = true;
        QTimer::singleShot(0, this, [this] {
            gapPending_ = false;
            model_.prepareEditAt(caret_);
        });
    }
    emit caretMoved();
}

void TextArea::restartBlink() {
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus())
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void TextArea::scrollContentsBy(int, int) { viewport()->update(); }

void TextArea::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) return QAbstractScrollArea::timerEvent(event);
    caretShown_ = !caretShown_;
    viewport()->update(caretRect().adjusted(-2, -2, 2, 2));
}

// --- Painting -----------------------------------------------------------------------------

QRect TextArea::caretRect() const {
    const Row row = rowOf(caret_);
    const double y = kMargin + (double(rowIndex(row)) - verticalScrollBar()->value()) * lineHeight_;
    double x = xInRow(row, caret_);
    if (!preedit_.isEmpty() && rows_.empty()) {
        // The caret stands inside the preedit, which the caret's chunk lays out.
        LineView& view = lineView(row.line);
        const std::size_t offset = caret_ - view.start;
        std::size_t c = chunkAt(view, offset);
        if (c > 0 && offset == view.chunks[c].start && offset == view.length) --c;
        int cursor = preedit_.size();
        for (const auto& a : preeditAttributes_)
            if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
        QTextLayout& layout = chunkLayout(view, c);
        updateSums(view);
        x = view.left(c) +
            layout.lineAt(0).cursorToX(inLayout(view.chunks[c].rightToLeft, offset - view.chunks[c].start) + cursor);
    }
    const int left = kMargin - horizontalScrollBar()->value();
    return QRect(int(std::floor(left + x)), int(std::lround(y)), 1, int(std::ceil(lineHeight_)));
}

std::size_t TextArea::positionAt(QPoint point) const {
    const double y = point.y() - kMargin;
    const std::ptrdiff_t index = std::ptrdiff_t(std::floor(y / lineHeight_)) + verticalScrollBar()->value();
    const Row row = rowAt(std::size_t(std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(rowCount()) - 1)));
    const double x = point.x() - kMargin + horizontalScrollBar()->value();
    return positionAtPoint(row, x);
}

std::size_t TextArea::characterAt(QPoint point) const {
    // The caret's place nearest the point, and the character on its side of it: the right
    // half of a letter is still that letter.
    const std::size_t at = positionAt(point);
    const double x = point.x() - kMargin + horizontalScrollBar()->value();
    const Row row = rowOf(at);
    if (at > rowStart(row) && xInRow(row, at) > x) return motion_.previousCharacter(at);
    return at;
}

void TextArea::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect clip = event->rect();
    painter.setClipRect(clip);
    if (model_.empty() && !placeholder_.isEmpty() && preedit_.isEmpty()) {
        painter.setPen(palette().placeholderText().color());
        painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
    }
    const std::size_t first = std::size_t(verticalScrollBar()->value());
    const std::size_t count = rowCount();
    const double widestBefore = measuredWidest_;
    for (std::size_t index = first; index < count; ++index) {
        const double y = kMargin + double(index - first) * lineHeight_;
        if (y > clip.bottom()) break;
        if (y + lineHeight_ < clip.top()) continue;
        paintRow(painter, rowAt(index), y, clip);
    }
    if (hasFocus() && caretShown_ && dropCaret_ == SIZE_MAX) painter.fillRect(caretRect(), palette().text());
    if (dropCaret_ != SIZE_MAX) {
        std::swap(caret_, dropCaret_);
        const QRect r = caretRect();
        std::swap(caret_, dropCaret_);
        painter.fillRect(r, palette().text());
    }
    trimCache();
    // Measuring what is in sight may have shown a line wider than the range knew.
    if (measuredWidest_ > widestBefore) QTimer::singleShot(0, this, [this] { updateScrollBars(); });
}

void TextArea::paintRow(QPainter& painter, Row row, double y, const QRect& clip) {
    const QPalette& pal = palette();
    // While a search marks this area its selection is the match in hand, shown as plainly as
    // with the focus: Windows draws an unfocused selection in the colours of the text itself.
    const QPalette::ColorGroup group = hasFocus() || marker_ ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selectionFormat;
    selectionFormat.setBackground(pal.brush(group, QPalette::Highlight));
    selectionFormat.setForeground(pal.brush(group, QPalette::HighlightedText));
    painter.setPen(pal.color(QPalette::Text));
    const std::size_t selFrom = selectionStart(), selTo = selectionEnd();
    const double left = kMargin - horizontalScrollBar()->value();
    LineView& view = lineView(row.line);
    // Every row's baseline is the font's, whatever a fallback font brings into it (Thai's
    // stands lower): the rows keep their grid.
    const auto onGrid = [&](const QTextLine& r, double top) { return top + ascent_ - r.ascent(); };

    QTextCharFormat markFormat;
    if (marker_) markFormat.setBackground(kMarkColour);
    QTextCharFormat spellingFormat;
    spellingFormat.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    spellingFormat.setUnderlineColor(kSpellingColour);
    std::vector<Range> marks;
    const auto selectionIn = [&](std::size_t from, std::size_t length, int shift = 0) {
        QList<QTextLayout::FormatRange> ranges;
        if (marker_) {
            marks.clear();
            marker_(from, from + length, marks);
            for (const auto& [first, last] : marks) {
                const std::size_t a = std::max(first, from), b = std::min(last, from + length);
                if (a >= b) continue;
                ranges.append({int(a - from) + shift, int(b - a), markFormat});
            }
        }
        if (spellingMarker_) {
            marks.clear();
            spellingMarker_(from, from + length, marks);
            for (const auto& [first, last] : marks) {
                const std::size_t a = std::max(first, from), b = std::min(last, from + length);
                if (a < b) ranges.append({int(a - from), int(b - a), spellingFormat});
            }
        }
        // Last, so that the selection shows over a mark.
        const std::size_t a = std::max(selFrom, from), b = std::min(selTo, from + length);
        if (a < b) {
            QTextLayout::FormatRange range;
            range.start = int(a - from) + shift;
            range.length = int(b - a);
            range.format = selectionFormat;
            ranges.append(range);
        }
        return ranges;
    };
    double endX = 0;
    if (!rows_.empty()) {
        QTextLayout& layout = wrappedLayout(view);
        if (row.sub < layout.lineCount()) {
            const QTextLine r = layout.lineAt(row.sub);
            const QPointF origin(left, onGrid(r, y) - r.y());
            layout.draw(&painter, origin, selectionIn(view.start, view.length), clip);
            endX = r.naturalTextWidth();
        }
        if (row.sub + 1 < layout.lineCount()) return;
    } else {
        const double from = horizontalScrollBar()->value() - kMargin;
        const double to = from + viewport()->width();
        for (std::size_t s = view.slotOf(chunkAtX(view, from)); s < view.chunks.size(); ++s) {
            const std::size_t c = view.chunkIn(s);
            QTextLayout& layout = chunkLayout(view, c);
            updateSums(view);
            if (view.sums[s] > to) break;
            const Chunk& chunk = view.chunks[c];
            layout.draw(&painter, QPointF(left + view.sums[s], onGrid(layout.lineAt(0), y)),
                        selectionIn(view.start + chunk.start, chunk.length, inLayout(chunk.rightToLeft, 0)), clip);
            measuredWidest_ = std::max(measuredWidest_, view.sums[s + 1]);
        }
        // Chunks out of sight keep their widths, not their layouts.
        for (auto it = view.layouts.begin(); it != view.layouts.end();) {
            const std::size_t k = it->first;
            if (view.layouts.size() > 32 && (view.right(k) < from - 2000 || view.left(k) > to + 2000))
                it = view.layouts.erase(it);
            else
                ++it;
        }
        updateSums(view);
        endX = view.sums.back();
    }
    // A selected line break shows as a little selected space after the line.
    const std::size_t end = view.start + view.length;
    if (row.line + 1 < model_.lineCount() && selFrom <= end && selTo > end)
        painter.fillRect(QRectF(left + endX, y, averageWidth_ / 2, lineHeight_), selectionFormat.background());
}

// --- Events -------------------------------------------------------------------------------

bool TextArea::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys an edit control acts on are its own, whatever shortcut the window has.
        auto* key = static_cast<QKeyEvent*>(event);
        static const QKeySequence::StandardKey own[] = {
            QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
            QKeySequence::SelectAll, QKeySequence::Delete, QKeySequence::DeleteStartOfWord,
            QKeySequence::DeleteEndOfWord, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
            QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextWord,
            QKeySequence::SelectPreviousWord, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument};
        bool mine = std::any_of(std::begin(own), std::end(own), [&](auto k) { return key->matches(k); });
        const QString text = key->text();
        if (!text.isEmpty() && text.front().isPrint() && !(key->modifiers() & Qt::ControlModifier)) mine = true;
        if (key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Backspace) mine = true;
        if (mine) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (wrap_) {
        forgetLayouts();
        rebuildRows();
    }
    updateScrollBars();
}

void TextArea::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateFontMetrics();
        measuredWidest_ = 0;
        updateScrollBars();
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

void TextArea::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
    emit entered();
}

void TextArea::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    model_.closeUndoStep();
    blink_.stop();
    viewport()->update();
}

void TextArea::keyPressEvent(QKeyEvent* event) {
    emit keyDown();
    const auto move = [&](std::size_t to, bool extend, bool keepX = false) {
        caret_ = to;
        if (!extend) anchor_ = caret_;
        model_.closeUndoStep();
        caretChanged(keepX);
        // A selection made with the keys is the PRIMARY selection too, as one made with the mouse.
        if (extend) claimPrimary();
        event->accept();
    };
    const auto vertical = [&](std::ptrdiff_t rows, bool extend, bool page) {
        const Row row = rowOf(caret_);
        if (desiredX_ < 0) desiredX_ = xInRow(row, caret_);
        const std::ptrdiff_t index =
            std::clamp<std::ptrdiff_t>(std::ptrdiff_t(rowIndex(row)) + rows, 0, std::ptrdiff_t(rowCount()) - 1);
        const double x = desiredX_;
        std::size_t to = positionAtPoint(rowAt(std::size_t(index)), x);
        if (index == std::ptrdiff_t(rowIndex(row)) && rows != 0) {
            // Above the first row and below the last the caret and the selection stay, as in an
            // edit control; Shift+Up and Shift+Down select on to the end, as a plain text edit does.
            if (!extend || page) return event->accept();
            to = rows < 0 ? rowStart(row) : rowEnd(row);
        }
        move(to, extend, true);
        desiredX_ = x;
    };
    using K = QKeySequence;
    struct Motion {
        K::StandardKey move;
        K::StandardKey select;
    };
    const Motion motions[] = {
        {K::MoveToNextChar, K::SelectNextChar},
        {K::MoveToPreviousChar, K::SelectPreviousChar},
        {K::MoveToNextWord, K::SelectNextWord},
        {K::MoveToPreviousWord, K::SelectPreviousWord},
        {K::MoveToStartOfLine, K::SelectStartOfLine},
        {K::MoveToEndOfLine, K::SelectEndOfLine},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument},
        {K::MoveToNextLine, K::SelectNextLine},
        {K::MoveToPreviousLine, K::SelectPreviousLine},
        {K::MoveToNextPage, K::SelectNextPage},
        {K::MoveToPreviousPage, K::SelectPreviousPage},
    };
    for (std::size_t i = 0; i < std::size(motions); ++i) {
        const bool plain = event->matches(motions[i].move);
        const bool extend = event->matches(motions[i].select);
        if (!plain && !extend) continue;
        switch (i) {
            case 0:  // with a selection, Right ends it at its right end
                return move(hasSelection() && !extend ? selectionEnd() : motion_.nextCharacter(caret_), extend);
            case 1: return move(hasSelection() && !extend ? selectionStart() : motion_.previousCharacter(caret_), extend);
            case 2: return move(motion_.nextWord(caret_), extend);
            case 3: return move(motion_.previousWord(caret_), extend);
            case 4: return move(rowStart(rowOf(caret_)), extend);
            case 5: return move(rowEnd(rowOf(caret_)), extend);
            case 6: return move(0, extend);
            case 7: return move(model_.size(), extend);
            case 8: return vertical(1, extend, false);
            case 9: return vertical(-1, extend, false);
            case 10:
            case 11: {
                const int page = visibleRows();
                const int sign = i == 10 ? 1 : -1;
                verticalScrollBar()->setValue(verticalScrollBar()->value() + sign * page);
                return vertical(sign * page, extend, true);
            }
        }
    }
    if (event->matches(K::SelectAll)) return selectAll(), claimPrimary(), event->accept();
    if (event->matches(K::Copy)) return copy(), event->accept();
    if (readOnly_) {
        // A read-only area moves and copies; anything else goes on to the window.
        event->ignore();
        return;
    }
    if (event->matches(K::Cut)) return cutToClipboard(), event->accept();
    if (event->matches(K::Paste)) {
        insertFromMimeData(QApplication::clipboard()->mimeData());
        return event->accept();
    }
    if (event->matches(K::Undo)) return undo(), event->accept();
    if (event->matches(K::Redo)) return redo(), event->accept();
    if (event->matches(K::DeleteStartOfWord)) {
        if (!hasSelection()) anchor_ = motion_.previousWord(caret_);
        deleteSelection();
        return event->accept();
    }
    if (event->matches(K::DeleteEndOfWord)) {
        if (!hasSelection()) anchor_ = motion_.nextWord(caret_);
        deleteSelection();
        return event->accept();
    }
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (hasSelection()) {
            deleteSelection();
        } else if (caret_ > 0) {
            const auto [from, to] = motion_.backspace(caret_);
            edit(from, to, {}, text::EditKind::Deleting);
        }
        return event->accept();
    }
    if (event->matches(K::Delete)) {
        if (hasSelection()) {
            deleteSelection();
        } else if (caret_ < model_.size()) {
            const auto [from, to] = motion_.forwardDelete(caret_);
            edit(from, to, {}, text::EditKind::Deleting);
        }
        return event->accept();
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Whatever the modifiers: a text area knows one line break.
        if (typingRoom() >= 2) replaceSelection(text::CRLF, text::EditKind::Typing);
        return event->accept();
    }
    const QString typed = event->text();
    const bool control = (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier);
    if (!typed.isEmpty() && !control && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); })) {
        const std::u16string s = u16(typed);
        if (s.size() <= typingRoom()) replaceSelection(s, text::EditKind::Typing);
        return event->accept();
    }
    event->ignore();
}

void TextArea::inputMethodEvent(QInputMethodEvent* event) {
    if (readOnly_) return event->ignore();
    const std::u16string commit = u16(event->commitString());
    if (!commit.empty() || event->replacementLength() > 0) {
        std::size_t from = selectionStart(), to = selectionEnd();
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const std::ptrdiff_t start = std::ptrdiff_t(caret_) + event->replacementStart();
            from = std::size_t(std::clamp<std::ptrdiff_t>(start, 0, std::ptrdiff_t(model_.size())));
            to = std::min(model_.size(), from + std::size_t(std::max(0, event->replacementLength())));
            anchor_ = from;
            caret_ = to;
        }
        const std::size_t kept = model_.size() - (to - from);
        const std::size_t room = typingLimit_ == 0 ? SIZE_MAX : kept >= typingLimit_ ? 0 : typingLimit_ - kept;
        const std::u16string_view fits = std::u16string_view(commit).substr(0, fittingLength(commit, room));
        if (!fits.empty() || from != to) edit(from, to, fits, text::EditKind::Typing);
    }
    preedit_ = event->preeditString();
    preeditAttributes_ = event->attributes();
    // The caret's line is laid out again with the preedit inside it.
    lines_.erase(model_.lineOf(caret_));
    viewport()->update();
    event->accept();
}

QVariant TextArea::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method sees a window of the caret's line, never the whole text.
    const std::size_t line = model_.lineOf(caret_);
    const std::size_t lineStart = model_.lineStart(line);
    const std::size_t from = std::max(lineStart, caret_ > kSurrounding ? caret_ - kSurrounding : 0);
    const std::size_t to = std::min(motion_.shownEnd(line), caret_ + kSurrounding);
    switch (query) {
        case Qt::ImEnabled: return !readOnly_;
        case Qt::ImCursorRectangle: return QRectF(caretRect().translated(viewport()->pos()));
        case Qt::ImFont: return font();
        case Qt::ImCursorPosition: return int(caret_ - from);
        case Qt::ImAnchorPosition:
            return int(std::clamp(anchor_, from, to) - from);
        case Qt::ImSurroundingText: return QString::fromStdU16String(model_.substr(from, to - from));
        case Qt::ImCurrentSelection: {
            const std::size_t a = std::clamp(selectionStart(), from, to), b = std::clamp(selectionEnd(), from, to);
            return QString::fromStdU16String(model_.substr(a, b - a));
        }
        case Qt::ImTextBeforeCursor: return QString::fromStdU16String(model_.substr(from, caret_ - from));
        case Qt::ImTextAfterCursor: return QString::fromStdU16String(model_.substr(caret_, to - caret_));
        case Qt::ImAbsolutePosition: return qlonglong(caret_);
        case Qt::ImMaximumTextLength: return typingLimit_ == 0 ? QVariant() : QVariant(int(typingLimit_));
        case Qt::ImHints: return int(Qt::ImhMultiLine);
        default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TextArea::mousePressEvent(QMouseEvent* event) {
    const std::size_t at = positionAt(event->position().toPoint());
    lastMouse_ = event->position().toPoint();
    model_.closeUndoStep();
    if (event->button() == Qt::LeftButton) {
        const bool inside = hasSelection() && at >= selectionStart() && at < selectionEnd();
        if (inside && !(event->modifiers() & Qt::ShiftModifier)) {
            mayDrag_ = true;
            pressPoint_ = event->position().toPoint();
        } else {
            selecting_ = true;
            wordSelecting_ = false;
            setCaret(at, event->modifiers() & Qt::ShiftModifier);
        }
    } else if (event->button() == Qt::RightButton) {
        if (!(hasSelection() && at >= selectionStart() && at <= selectionEnd())) setCaret(at);
    } else if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection() && !readOnly_) {
        setCaret(at);
        insertFromMimeData(QApplication::clipboard()->mimeData(QClipboard::Selection));
    }
    event->accept();
}

void TextArea::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    lastMouse_ = point;
    if (mayDrag_ && (point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        mayDrag_ = false;
        startDrag();
        return;
    }
    if (!selecting_) return;
    std::size_t at = positionAt(point);
    if (wordSelecting_) {
        const auto word = motion_.wordAt(characterAt(point));
        if (at < wordAnchor_.first) {
            anchor_ = wordAnchor_.second;
            at = word.first;
        } else {
            anchor_ = wordAnchor_.first;
            at = std::max(word.second, wordAnchor_.second);
        }
    }
    caret_ = snap(at);
    caretChanged();
    if (!viewport()->rect().contains(point)) {
        if (!autoScroll_->isActive()) autoScroll_->start();
        if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        if (point.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        autoScroll_->stop();
    }
}

void TextArea::mouseReleaseEvent(QMouseEvent* event) {
    autoScroll_->stop();
    if (mayDrag_) {
        mayDrag_ = false;
        setCaret(positionAt(event->position().toPoint()));
    }
    if (selecting_) claimPrimary();
    selecting_ = false;
    wordSelecting_ = false;
}

void TextArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const auto word = motion_.wordAt(characterAt(event->position().toPoint()));
        anchor_ = word.first;
        caret_ = word.second;
        wordAnchor_ = word;
        selecting_ = true;
        wordSelecting_ = true;
        model_.closeUndoStep();
        caretChanged();
    }
    emit doubleClicked();
}

QMenu* TextArea::createContextMenu() {
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QString label = translated(text);
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        if (!shortcut.isEmpty()) label += QLatin1Char('\t') + shortcut;
        QAction* action = menu->addAction(label, this, slot);
        action->setEnabled(enabled);
        return action;
    };
    const bool editable = !readOnly_;
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool canPaste = clip != nullptr && (clip->hasText() || clip->hasFormat(kExactTextFormat));
    if (editable) {
        add("&Undo", QKeySequence::Undo, model_.canUndo(), [this] { undo(); });
        add("&Redo", QKeySequence::Redo, model_.canRedo(), [this] { redo(); });
        menu->addSeparator();
        add("Cu&t", QKeySequence::Cut, hasSelection(), [this] { cutToClipboard(); });
    }
    add("&Copy", QKeySequence::Copy, hasSelection(), [this] { copy(); });
    if (editable) {
        add("&Paste", QKeySequence::Paste, canPaste, [this] { pasteFromClipboard(); });
        QAction* remove = menu->addAction(translated("Delete"), this, [this] { deleteSelection(); });
        remove->setEnabled(hasSelection());
    }
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !model_.empty(), [this] { selectAll(); });
    return menu;
}

void TextArea::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    if (menuHook_)
        menuHook_(menu, event->reason() == QContextMenuEvent::Mouse
                            ? positionAt(viewport()->mapFromGlobal(event->globalPos()))
                            : caret_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Clipboard and drag and drop ----------------------------------------------------------

namespace {

QByteArray exactBytes(const text::TextModel& model, std::size_t from, std::size_t to) {
    QByteArray exact(qsizetype((to - from) * 2), Qt::Uninitialized);
    model.copyTo(from, to - from, reinterpret_cast<char16_t*>(exact.data()));
    return exact;
}

// A selection on the clipboard or in a drag, copied out of the model once in the exact format.
// The plain-text form is made when a program first asks for it, often never.
class SelectionData final : public QMimeData {
public:
    explicit SelectionData(QByteArray exact) : exact_(std::move(exact)) {}
    // [from, to) of a model, copied out when first asked for or settled: the X11 PRIMARY
    // selection follows every selection made, at no cost until some program pastes it.
    SelectionData(const text::TextModel& model, std::size_t from, std::size_t to) : model_(&model), from_(from), to_(to) {}

    // Copies the text now, before the model changes or goes.
    void settle() const {
        if (model_ == nullptr) return;
        exact_ = exactBytes(*model_, from_, to_);
        model_ = nullptr;
    }

    QStringList formats() const override { return {plainFormat(), exactFormat()}; }
    bool hasFormat(const QString& type) const override { return type == plainFormat() || type == exactFormat(); }

    // A drag's: the area it left and the selection it carries from there. A drop in this
    // program that moves the text takes it out of that area itself and says so.
    QPointer<TextArea> origin;
    std::size_t originFrom = 0, originTo = 0;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override {
        if (type != exactFormat() && type != plainFormat()) return QMimeData::retrieveData(type, preferred);
        settle();
        if (type == exactFormat()) return exact_;
        if (plain_.isNull())
            plain_ = forClipboard({reinterpret_cast<const char16_t*>(exact_.constData()), std::size_t(exact_.size()) / 2});
        return plain_;
    }

private:
    static QString plainFormat() { return QStringLiteral("text/plain"); }
    static QString exactFormat() { return QString::fromLatin1(TextArea::kExactTextFormat); }

    mutable const text::TextModel* model_ = nullptr;
    std::size_t from_ = 0, to_ = 0;
    mutable QByteArray exact_;
    mutable QString plain_;
};

}  // namespace

QMimeData* TextArea::createMimeDataFromSelection() const {
    return new SelectionData(exactBytes(model_, selectionStart(), selectionEnd()));
}

void TextArea::claimPrimary() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!hasSelection() || !clipboard->supportsSelection()) return;
    auto* data = new SelectionData(model_, selectionStart(), selectionEnd());
    clipboard->setMimeData(data, QClipboard::Selection);
    primary_ = data;
}

void TextArea::settlePrimary() {
    if (primary_) static_cast<const SelectionData*>(primary_.data())->settle();
    primary_ = nullptr;
}

namespace {

// The text a paste or a drop brings: exactly what this program put there, or another
// program's text with its breaks rewritten as set text does.
std::u16string textOf(const QMimeData* source) {
    if (source == nullptr) return {};
    if (source->hasFormat(QString::fromLatin1(TextArea::kExactTextFormat))) {
        const QByteArray bytes = source->data(QString::fromLatin1(TextArea::kExactTextFormat));
        std::u16string exact(std::size_t(bytes.size()) / 2, u'\0');
        std::memcpy(exact.data(), bytes.constData(), exact.size() * 2);
        std::replace(exact.begin(), exact.end(), text::NUL, text::kReplacement);
        return exact;
    }
    if (!source->hasText()) return {};
    return text::forSetText(source->text().toStdU16String());
}

}  // namespace

void TextArea::insertFromMimeData(const QMimeData* source) {
    const std::u16string text = textOf(source);
    if (text.empty()) return;
    const std::size_t selected = selectionEnd() - selectionStart();
    if (model_.size() - selected + text.size() > kCapacity) {
        QApplication::beep();
        return;
    }
    // Under a typing limit the start of the text goes in, as much as could have been typed.
    replaceSelection(text, text::EditKind::Other);
}

void TextArea::startDrag() {
    auto* drag = new QDrag(this);
    const std::size_t from = selectionStart(), to = selectionEnd();
    auto* data = new SelectionData(exactBytes(model_, from, to));
    data->origin = this;
    data->originFrom = from;
    data->originTo = to;
    drag->setMimeData(data);
    dragTaken_ = false;
    // Moved unless Ctrl is held, as in a plain text edit.
    const Qt::DropAction done = readOnly_ ? drag->exec(Qt::CopyAction, Qt::CopyAction)
                                          : drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved to another program: the text leaves this one.
    if (done == Qt::MoveAction && !dragTaken_ && !readOnly_ && selectionStart() == from && selectionEnd() == to)
        deleteSelection();
}

void TextArea::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (readOnly_ || data == nullptr || !(data->hasText() || data->hasFormat(QString::fromLatin1(kExactTextFormat))))
        return event->ignore();
    event->acceptProposedAction();
}

void TextArea::dragMoveEvent(QDragMoveEvent* event) {
    if (readOnly_) return event->ignore();
    dropCaret_ = positionAt(event->position().toPoint());
    viewport()->update();
    // Inside its own selection a text goes nowhere.
    const auto* dragged = dynamic_cast<const SelectionData*>(event->mimeData());
    if (dragged != nullptr && dragged->origin == this && dropCaret_ >= selectionStart() && dropCaret_ <= selectionEnd())
        return event->ignore();
    event->acceptProposedAction();
}

void TextArea::dragLeaveEvent(QDragLeaveEvent*) {
    dropCaret_ = SIZE_MAX;
    viewport()->update();
}

void TextArea::dropEvent(QDropEvent* event) {
    const std::size_t at = positionAt(event->position().toPoint());
    dropCaret_ = SIZE_MAX;
    viewport()->update();
    if (readOnly_) return event->ignore();
    std::u16string text = textOf(event->mimeData());
    if (text.empty()) return event->ignore();
    // Text dragged from an area of this program moves (copies with Ctrl held): out of its own
    // area in the same undo step as the drop, out of another area in a step of that area's.
    const auto* dragged = dynamic_cast<const SelectionData*>(event->mimeData());
    TextArea* origin = dragged != nullptr ? dragged->origin.data() : nullptr;
    const bool moving = origin != nullptr && event->dropAction() == Qt::MoveAction && !origin->readOnly_ &&
                        origin->selectionStart() == dragged->originFrom && origin->selectionEnd() == dragged->originTo;
    std::size_t to = at;
    bool removed = false;
    if (moving && origin == this) {
        const std::size_t from = selectionStart(), end = selectionEnd();
        if (at >= from && at <= end) return event->ignore();
        removed = edit(from, end, {}, text::EditKind::Other);
        if (to > end) to -= end - from;
    }
    caret_ = anchor_ = snap(to);
    const std::size_t before = model_.size();
    replaceSelection(text, removed ? text::EditKind::Continued : text::EditKind::Other);
    const std::size_t inserted = model_.size() - before;
    anchor_ = to;
    caret_ = snap(to + inserted);
    caretChanged();
    if (moving && origin != this) origin->deleteSelection();
    if (moving) origin->dragTaken_ = true;
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

}  // namespace quillmark
