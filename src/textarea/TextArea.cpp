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
#include "textarea/characters.h"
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

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The class of a character for word movement: spaces, word characters, anything else.
enum class WordClass { Space, Word, Other };
WordClass wordClass(char16_t c) {
    const QChar q(c);
    if (q.isSpace() || c == text::CR || c == text::LF) return WordClass::Space;
    if (q.isLetterOrNumber() || q.isMark() || c == u'_' || QChar::isSurrogate(c)) return WordClass::Word;
    return WordClass::Other;
}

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
    if (n > 0 && isHigh(text[n - 1])) --n;
    return n;
}

std::u16string u16(const QString& s) { return s.toStdU16String(); }

QString translated(const char* text) { return QCoreApplication::translate("QWidgetTextControl", text); }

}  // namespace

QAccessibleInterface* textAreaAccessible(const QString& className, QObject* object);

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

TextArea::~TextArea() { model_.setListener({}); }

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
    model_.append(std::u16string_view(tail).substr(kept));
    caret_ = anchor_ = model_.size();
    programTextChanged();
}

void TextArea::takeBackAppended(std::size_t size) {
    if (size >= model_.size()) return;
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
    if (model_.canUndo()) selectPutBack(model_.undo());
}

void TextArea::redo() {
    if (model_.canRedo()) selectPutBack(model_.redo());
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
    return setLoaded(storage::readTextFileChecked(path, kMaxFileBytes));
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
    if (change.whole) {
        // Qt allows a text update only as this event; its start stands for the new text.
        QAccessibleTextUpdateEvent event(this, 0, QString(),
                                         QString::fromRawData(reinterpret_cast<const QChar*>(change.inserted.data()),
                                                              qsizetype(std::min<std::size_t>(change.inserted.size(), 4096))));
        QAccessible::updateAccessibility(&event);
    } else {
        // The range changed, a few thousand characters of it at most: a screen reader reads
        // the rest through the interface.
        QAccessibleTextUpdateEvent event(this, int(change.position), QString(),
                                         QString::fromRawData(reinterpret_cast<const QChar*>(change.inserted.data()),
                                                              qsizetype(std::min<std::size_t>(change.inserted.size(), 4096))));
        QAccessible::updateAccessibility(&event);
    }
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

// --- Positions ----------------------------------------------------------------------------

// Where a line's shown text ends: before its CR LF. A CR before the CR LF is shown (as a lone
// CR), so that the user sees it and can delete it.
static std::size_t shownEnd(const text::TextModel& model, std::size_t line) {
    return line + 1 < model.lineCount() ? model.lineStart(line + 1) - 2 : model.size();
}

std::size_t TextArea::snap(std::size_t position) const {
    position = std::min(position, model_.size());
    const std::size_t line = model_.lineOf(position);
    if (position > shownEnd(model_, line)) return model_.lineStart(line + 1);
    if (position > 0 && position < model_.size() && isLow(model_.at(position)) && isHigh(model_.at(position - 1)))
        return position + 1;
    return position;
}

std::size_t TextArea::nextPosition(std::size_t position) const {
    if (position >= model_.size()) return model_.size();
    const std::size_t line = model_.lineOf(position);
    const std::size_t end = shownEnd(model_, line);
    if (position >= end) return line + 1 < model_.lineCount() ? model_.lineStart(line + 1) : position;
    std::size_t next = position + 1;
    // A surrogate pair and the marks that follow a character move with it.
    while (next < end && (isLow(model_.at(next)) || QChar(model_.at(next)).isMark())) ++next;
    return next;
}

std::size_t TextArea::previousPosition(std::size_t position) const {
    if (position == 0) return 0;
    const std::size_t line = model_.lineOf(position);
    const std::size_t start = model_.lineStart(line);
    if (position <= start) return shownEnd(model_, line - 1);
    std::size_t previous = position - 1;
    while (previous > start && (isLow(model_.at(previous)) || QChar(model_.at(previous)).isMark())) --previous;
    return previous;
}

std::size_t TextArea::nextWord(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    const std::size_t end = shownEnd(model_, line);
    if (position >= end) return nextPosition(position);
    const WordClass first = wordClass(model_.at(position));
    std::size_t p = position;
    if (first != WordClass::Space)
        while (p < end && wordClass(model_.at(p)) == first) ++p;
    while (p < end && wordClass(model_.at(p)) == WordClass::Space) ++p;
    return p;
}

std::size_t TextArea::previousWord(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    const std::size_t start = model_.lineStart(line);
    if (position <= start) return previousPosition(position);
    std::size_t p = position;
    while (p > start && wordClass(model_.at(p - 1)) == WordClass::Space) --p;
    if (p == start) return p;
    const WordClass cls = wordClass(model_.at(p - 1));
    while (p > start && wordClass(model_.at(p - 1)) == cls) --p;
    return p;
}

std::pair<std::size_t, std::size_t> TextArea::wordAt(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    const std::size_t start = model_.lineStart(line);
    const std::size_t end = shownEnd(model_, line);
    if (start == end) return {start, start};
    std::size_t p = std::min(position, end - 1);
    // A click right after a word takes that word, as an edit control does.
    if (p > start && wordClass(model_.at(p)) == WordClass::Space && wordClass(model_.at(p - 1)) != WordClass::Space) --p;
    const WordClass cls = wordClass(model_.at(p));
    std::size_t from = p, to = p + 1;
    while (from > start && wordClass(model_.at(from - 1)) == cls) --from;
    while (to < end && wordClass(model_.at(to)) == cls) ++to;
    return {from, to};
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
    view.sumsDirty = true;
    view.measuredWidth = 0;
    view.measuredChars = 0;
    view.perCharacter = -1;
    if (view.length <= kLongLine) {
        view.chunks.push_back({0, std::uint32_t(view.length), -1});
        return;
    }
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
            // Never between the halves of a surrogate pair or before a mark of the character.
            while (end < view.length &&
                   (isLow(model_.at(view.start + end)) || QChar(model_.at(view.start + end)).isMark() ||
                    model_.at(view.start + end) == 0x200D || model_.at(view.start + end - 1) == 0x200D))
                ++end;
        }
        view.chunks.push_back({std::uint32_t(at), std::uint32_t(end - at), -1});
        at = end;
    }
    // A line of up to some thousands of characters is measured whole at once (a few
    // milliseconds), so its columns are exact; a longer one is measured where it is seen.
    // A longer one has its first chunk measured, whose width per character is the guess for
    // the chunks not measured yet: two lines alike are guessed alike.
    const std::size_t measured = view.chunks.size() <= kMeasureWhole ? view.chunks.size() : 1;
    for (std::size_t c = 0; c < measured; ++c) chunkLayout(view, c);
    updateSums(view);
}

TextArea::LineView& TextArea::lineView(std::size_t line) const {
    const std::size_t start = model_.lineStart(line);
    const std::size_t length = shownEnd(model_, line) - start;
    auto& slot = lines_[line];
    if (!slot || slot->start != start || slot->length != length) {
        slot = std::make_unique<LineView>();
        slot->line = line;
        slot->start = start;
        slot->length = length;
        splitIntoChunks(*slot);
    }
    slot->used = ++useCount_;
    return *slot;
}

QTextLayout& TextArea::chunkLayout(LineView& view, std::size_t c) const {
    auto& layout = view.layouts[c];
    if (layout) return *layout;
    const Chunk& chunk = view.chunks[c];
    layout = std::make_unique<QTextLayout>(displayText(view.start + chunk.start, chunk.length), font(),
                                           const_cast<QWidget*>(static_cast<const QWidget*>(viewport())));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabStop);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const std::size_t caretOffset = caret_ - std::min(caret_, view.start);
    if (!preedit_.isEmpty() && model_.lineOf(caret_) == view.line && caretOffset >= chunk.start &&
        caretOffset <= std::size_t(chunk.start) + chunk.length &&
        (caretOffset < std::size_t(chunk.start) + chunk.length || c + 1 == view.chunks.size())) {
        layout->setPreeditArea(int(caretOffset - chunk.start), preedit_);
        QList<QTextLayout::FormatRange> formats;
        for (const auto& a : preeditAttributes_) {
            if (a.type != QInputMethodEvent::TextFormat) continue;
            QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (!f.isValid()) continue;
            QTextLayout::FormatRange range;
            range.start = int(caretOffset - chunk.start) + a.start;
            range.length = a.length;
            range.format = f;
            formats.append(range);
        }
        layout->setFormats(formats);
    }
    layout->beginLayout();
    QTextLine row = layout->createLine();
    if (row.isValid()) row.setLineWidth(1e9);
    layout->endLayout();
    const float width = row.isValid() ? float(row.naturalTextWidth()) : 0.0f;
    Chunk& measured = view.chunks[c];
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
    for (std::size_t c = 0; c < view.chunks.size(); ++c) {
        view.sums[c] = x;
        const Chunk& chunk = view.chunks[c];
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
    return it == view.sums.begin() ? 0 : std::size_t(it - view.sums.begin()) - 1;
}

double TextArea::xOf(std::size_t position) const {
    const std::size_t line = model_.lineOf(position);
    LineView& view = lineView(line);
    const std::size_t offset = std::min(position - std::min(position, view.start), view.length);
    std::size_t c = chunkAt(view, offset);
    if (c > 0 && offset == view.chunks[c].start && offset == view.length) --c;
    QTextLayout& layout = chunkLayout(view, c);
    updateSums(view);
    int local = int(offset - view.chunks[c].start);
    return view.sums[c] + layout.lineAt(0).cursorToX(local);
}

std::size_t TextArea::positionAtX(std::size_t line, double x) const {
    LineView& view = lineView(line);
    std::size_t c = chunkAtX(view, x);
    chunkLayout(view, c);
    // Measuring the chunk may have moved its neighbours: look again once.
    c = chunkAtX(view, x);
    QTextLayout& at = chunkLayout(view, c);
    updateSums(view);
    const int local = at.lineAt(0).xToCursor(x - view.sums[c], QTextLine::CursorBetweenCharacters);
    return snap(view.start + view.chunks[c].start + std::size_t(std::max(local, 0)));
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
    if (rows_.empty()) return shownEnd(model_, row.line);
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
        for (std::size_t c = chunkAtX(view, horizontalScrollBar()->value() - kMargin); c < view.chunks.size(); ++c) {
            updateSums(view);
            if (view.sums[c] > x) break;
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
    QAccessibleTextCursorEvent event(this, int(std::min<std::size_t>(caret_, INT_MAX)));
    QAccessible::updateAccessibility(&event);
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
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
        x = view.sums[c] + layout.lineAt(0).cursorToX(int(offset - view.chunks[c].start) + cursor);
    }
    const int left = kMargin - horizontalScrollBar()->value();
    return QRect(int(std::floor(left + x)), int(std::lround(y)), 1, int(std::ceil(lineHeight_)));
}

std::size_t TextArea::positionAt(QPoint point) const {
    const double y = point.y() - kMargin;
    const std::ptrdiff_t index = std::ptrdiff_t(std::floor(y / lineHeight_)) + verticalScrollBar()->value();
    const Row row = rowAt(std::size_t(std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(rowCount()) - 1)));
    const double x = point.x() - kMargin + horizontalScrollBar()->value();
    return positionInRow(row, x);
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

    QTextCharFormat markFormat;
    if (marker_) markFormat.setBackground(kMarkColour);
    QTextCharFormat spellingFormat;
    spellingFormat.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    spellingFormat.setUnderlineColor(kSpellingColour);
    std::vector<Range> marks;
    const auto selectionIn = [&](std::size_t from, std::size_t length) {
        QList<QTextLayout::FormatRange> ranges;
        if (marker_) {
            marks.clear();
            marker_(from, from + length, marks);
            for (const auto& [first, last] : marks) {
                const std::size_t a = std::max(first, from), b = std::min(last, from + length);
                if (a >= b) continue;
                ranges.append({int(a - from), int(b - a), markFormat});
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
            range.start = int(a - from);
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
            const QPointF origin(left, y - r.y());
            layout.draw(&painter, origin, selectionIn(view.start, view.length), clip);
            endX = r.naturalTextWidth();
        }
        if (row.sub + 1 < layout.lineCount()) return;
    } else {
        const double from = horizontalScrollBar()->value() - kMargin;
        const double to = from + viewport()->width();
        std::size_t c = chunkAtX(view, from);
        for (; c < view.chunks.size(); ++c) {
            QTextLayout& layout = chunkLayout(view, c);
            updateSums(view);
            if (view.sums[c] > to) break;
            const Chunk& chunk = view.chunks[c];
            layout.draw(&painter, QPointF(left + view.sums[c], y), selectionIn(view.start + chunk.start, chunk.length),
                        clip);
            measuredWidest_ = std::max(measuredWidest_, view.sums[c + 1]);
        }
        // Chunks out of sight keep their widths, not their layouts.
        for (auto it = view.layouts.begin(); it != view.layouts.end();) {
            const std::size_t k = it->first;
            if (view.layouts.size() > 32 && (view.sums[k + 1] < from - 2000 || view.sums[k] > to + 2000))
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
        event->accept();
    };
    const auto vertical = [&](std::ptrdiff_t rows, bool extend) {
        const Row row = rowOf(caret_);
        if (desiredX_ < 0) desiredX_ = xInRow(row, caret_);
        const std::ptrdiff_t index =
            std::clamp<std::ptrdiff_t>(std::ptrdiff_t(rowIndex(row)) + rows, 0, std::ptrdiff_t(rowCount()) - 1);
        const double x = desiredX_;
        std::size_t to = positionInRow(rowAt(std::size_t(index)), x);
        if (index == std::ptrdiff_t(rowIndex(row)) && rows != 0) to = rows < 0 ? rowStart(row) : rowEnd(row);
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
                return move(hasSelection() && !extend ? selectionEnd() : nextPosition(caret_), extend);
            case 1: return move(hasSelection() && !extend ? selectionStart() : previousPosition(caret_), extend);
            case 2: return move(nextWord(caret_), extend);
            case 3: return move(previousWord(caret_), extend);
            case 4: return move(rowStart(rowOf(caret_)), extend);
            case 5: return move(rowEnd(rowOf(caret_)), extend);
            case 6: return move(0, extend);
            case 7: return move(model_.size(), extend);
            case 8: return vertical(1, extend);
            case 9: return vertical(-1, extend);
            case 10:
            case 11: {
                const int page = visibleRows();
                const int sign = i == 10 ? 1 : -1;
                verticalScrollBar()->setValue(verticalScrollBar()->value() + sign * page);
                return vertical(sign * page, extend);
            }
        }
    }
    if (event->matches(K::SelectAll)) return selectAll(), event->accept();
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
        if (!hasSelection()) anchor_ = previousWord(caret_);
        deleteSelection();
        return event->accept();
    }
    if (event->matches(K::DeleteEndOfWord)) {
        if (!hasSelection()) anchor_ = nextWord(caret_);
        deleteSelection();
        return event->accept();
    }
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (hasSelection()) {
            deleteSelection();
        } else if (caret_ > 0) {
            // One code point back, or the line break.
            std::size_t from = caret_ - 1;
            const std::size_t line = model_.lineOf(caret_);
            if (caret_ == model_.lineStart(line) && line > 0)
                from = shownEnd(model_, line - 1);
            else if (from > 0 && isLow(model_.at(from)) && isHigh(model_.at(from - 1)))
                --from;
            edit(from, caret_, {}, text::EditKind::Deleting);
        }
        return event->accept();
    }
    if (event->matches(K::Delete)) {
        if (hasSelection()) {
            deleteSelection();
        } else if (caret_ < model_.size()) {
            std::size_t to = caret_ + 1;
            const std::size_t line = model_.lineOf(caret_);
            if (caret_ == shownEnd(model_, line))
                to = model_.lineStart(line + 1);
            else if (to < model_.size() && isLow(model_.at(to)) && isHigh(model_.at(caret_)))
                ++to;
            edit(caret_, to, {}, text::EditKind::Deleting);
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
    const std::size_t to = std::min(shownEnd(model_, line), caret_ + kSurrounding);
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
        auto* drag = new QDrag(this);
        drag->setMimeData(createMimeDataFromSelection());
        const std::size_t from = selectionStart(), to = selectionEnd();
        droppedHere_ = false;
        const Qt::DropAction done = drag->exec(readOnly_ ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        // Moved to another program: the text leaves this one.
        if (done == Qt::MoveAction && !droppedHere_ && !readOnly_ && selectionStart() == from && selectionEnd() == to)
            deleteSelection();
        return;
    }
    if (!selecting_) return;
    std::size_t at = positionAt(point);
    if (wordSelecting_) {
        const auto word = wordAt(at);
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
    if (selecting_ && hasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
    selecting_ = false;
    wordSelecting_ = false;
}

void TextArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const auto word = wordAt(positionAt(event->position().toPoint()));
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

// A selection on the clipboard or in a drag, copied out of the model once in the exact format.
// The plain-text form is made when a program first asks for it, often never.
class SelectionData final : public QMimeData {
public:
    explicit SelectionData(QByteArray exact) : exact_(std::move(exact)) {}

    QStringList formats() const override { return {plainFormat(), exactFormat()}; }
    bool hasFormat(const QString& type) const override { return type == plainFormat() || type == exactFormat(); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override {
        if (type == exactFormat()) return exact_;
        if (type != plainFormat()) return QMimeData::retrieveData(type, preferred);
        if (plain_.isNull())
            plain_ = forClipboard({reinterpret_cast<const char16_t*>(exact_.constData()), std::size_t(exact_.size()) / 2});
        return plain_;
    }

private:
    static QString plainFormat() { return QStringLiteral("text/plain"); }
    static QString exactFormat() { return QString::fromLatin1(TextArea::kExactTextFormat); }

    QByteArray exact_;
    mutable QString plain_;
};

}  // namespace

QMimeData* TextArea::createMimeDataFromSelection() const {
    const std::size_t length = selectionEnd() - selectionStart();
    QByteArray exact(qsizetype(length * 2), Qt::Uninitialized);
    model_.copyTo(selectionStart(), length, reinterpret_cast<char16_t*>(exact.data()));
    return new SelectionData(std::move(exact));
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
    if (event->source() == this && dropCaret_ >= selectionStart() && dropCaret_ <= selectionEnd())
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
    std::size_t to = at;
    const bool moving = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (moving) {
        const std::size_t from = selectionStart(), end = selectionEnd();
        if (at >= from && at <= end) return event->ignore();
        edit(from, end, {}, text::EditKind::Other);
        if (to > end) to -= end - from;
    }
    caret_ = anchor_ = snap(to);
    const std::size_t before = model_.size();
    replaceSelection(text, text::EditKind::Other);
    const std::size_t inserted = model_.size() - before;
    anchor_ = to;
    caret_ = snap(to + inserted);
    caretChanged();
    droppedHere_ = true;
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

}  // namespace quillmark
