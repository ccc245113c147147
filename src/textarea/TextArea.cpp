// SPDX-License-Identifier: GPL-3.0-or-later
// A text area, the widget: the program's operations on its text, what the view does with each
// change, scrolling and painting. The lines are laid out by line_layout.cpp, the keys, mouse,
// input method, clipboard and drag and drop handled in text_area_input.cpp.
#include "textarea/TextArea.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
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
#include "textarea/text_area_p.h"
#include "textarea/text_rules.h"

namespace quillmark {
namespace {

// The matches of a search: a light amber that black text reads well on, apart from the selection.
const QColor kMarkColour(255, 222, 120);
const QColor kSpellingColour(230, 0, 0);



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

void TextArea::setCoveredBelow(int pixels) {
    if (coveredBelow_ == pixels) return;
    coveredBelow_ = pixels;
    updateScrollBars();
    if (pixels > 0) ensureCaretVisible();
}

void TextArea::setWrapping(bool wrap) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout_.setWrapping(wrap);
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
    const bool plain = layout_.follow(change);
    if (layout_.wraps()) layout_.rebuildRows();
    updateScrollBars();
    tellTextChange(this, change);
    // An edit inside one line repaints that line; anything else, all in sight.
    if (plain && !layout_.hasRows())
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
    text = text.substr(0, detail::fittingLength(text, typingRoom()));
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

// --- Scrolling ----------------------------------------------------------------------------

void TextArea::updateFontMetrics() {
    const QFontMetricsF metrics(font(), viewport());
    // A plain text edit's line: ascent, descent and leading, rounded up to a whole pixel.
    lineHeight_ = std::max(1.0, std::ceil(metrics.lineSpacing()));
    ascent_ = metrics.ascent();
    averageWidth_ = std::max(1.0, metrics.averageCharWidth());
    layout_.setFont(font(), averageWidth_);
}

int TextArea::visibleRows() const { return std::max(1, int((viewport()->height() - kMargin) / lineHeight_)); }

int TextArea::rowsInSight() const {
    return std::max(1, int((viewport()->height() - coveredBelow_ - kMargin) / lineHeight_));
}

double TextArea::textWidthEstimate() const {
    return std::max(measuredWidest_, double(model_.longestLine()) * averageWidth_);
}

void TextArea::updateScrollBars() {
    const int rows = int(std::min<std::size_t>(layout_.rowCount(), INT_MAX / 2));
    // What lies over the foot of the view takes no row from the text: the last line can come
    // above it.
    verticalScrollBar()->setRange(0, std::max(0, rows - rowsInSight()));
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setSingleStep(1);
    if (!layout_.hasRows() && !layout_.wraps()) {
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

std::size_t TextArea::firstVisibleLine() const { return layout_.rowAt(std::size_t(verticalScrollBar()->value())).line; }

void TextArea::ensureCaretVisible() {
    const Row row = layout_.rowOf(caret_);
    const std::size_t index = layout_.rowIndex(row);
    const std::size_t first = std::size_t(verticalScrollBar()->value());
    const std::size_t rows = std::size_t(rowsInSight());
    if (index < first)
        verticalScrollBar()->setValue(int(index));
    else if (index >= first + rows)
        verticalScrollBar()->setValue(int(index - rows + 1));
    if (layout_.hasRows() || layout_.wraps()) return;
    const int width = viewport()->width() - 2 * kMargin;
    // The chunks in sight before the caret are measured as painting will measure them, so that
    // the caret stays where this puts it; a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        const double x = layout_.xInRow(row, caret_);
        const int left = horizontalScrollBar()->value();
        if (x > textWidthEstimate()) measuredWidest_ = x, updateScrollBars();
        if (x < left)
            horizontalScrollBar()->setValue(int(std::max(0.0, x - width / 4.0)));
        else if (x > left + width - 2)
            horizontalScrollBar()->setValue(int(x - width + width / 4.0));
        LineView& view = layout_.lineView(row.line);
        bool measured = false;
        for (std::size_t s = view.slotOf(layout_.chunkAtX(view, horizontalScrollBar()->value() - kMargin));
             s < view.chunks.size(); ++s) {
            layout_.updateSums(view);
            if (view.sums[s] > x) break;
            const std::size_t c = view.chunkIn(s);
            if (view.chunks[c].width < 0) {
                layout_.chunkLayout(view, c);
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
    if (selection || !!layout_.hasRows() || scrolledX != horizontalScrollBar()->value() ||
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
    const Row row = layout_.rowOf(caret_);
    const double y = kMargin + (double(layout_.rowIndex(row)) - verticalScrollBar()->value()) * lineHeight_;
    double x = layout_.xInRow(row, caret_);
    const QString& preedit = layout_.preedit();
    if (!preedit.isEmpty() && !layout_.hasRows()) {
        // The caret stands inside the preedit, which the caret's chunk lays out.
        LineView& view = layout_.lineView(row.line);
        const std::size_t offset = caret_ - view.start;
        std::size_t c = layout_.chunkAt(view, offset);
        if (c > 0 && offset == view.chunks[c].start && offset == view.length) --c;
        int cursor = int(preedit.size());
        for (const auto& a : layout_.preeditAttributes())
            if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
        QTextLayout& layout = layout_.chunkLayout(view, c);
        layout_.updateSums(view);
        x = view.left(c) +
            layout.lineAt(0).cursorToX(LineLayout::inLayout(view.chunks[c].rightToLeft, offset - view.chunks[c].start) + cursor);
    }
    const int left = kMargin - horizontalScrollBar()->value();
    return QRect(int(std::floor(left + x)), int(std::lround(y)), 1, int(std::ceil(lineHeight_)));
}

std::size_t TextArea::positionAt(QPoint point) const {
    const double y = point.y() - kMargin;
    const std::ptrdiff_t index = std::ptrdiff_t(std::floor(y / lineHeight_)) + verticalScrollBar()->value();
    const Row row = layout_.rowAt(std::size_t(std::clamp<std::ptrdiff_t>(index, 0, std::ptrdiff_t(layout_.rowCount()) - 1)));
    const double x = point.x() - kMargin + horizontalScrollBar()->value();
    return layout_.positionAtPoint(row, x);
}

std::size_t TextArea::characterAt(QPoint point) const {
    // The caret's place nearest the point, and the character on its side of it: the right
    // half of a letter is still that letter.
    const std::size_t at = positionAt(point);
    const double x = point.x() - kMargin + horizontalScrollBar()->value();
    const Row row = layout_.rowOf(at);
    if (at > layout_.rowStart(row) && layout_.xInRow(row, at) > x) return motion_.previousCharacter(at);
    return at;
}

void TextArea::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect clip = event->rect();
    painter.setClipRect(clip);
    if (model_.empty() && !placeholder_.isEmpty() && layout_.preedit().isEmpty()) {
        painter.setPen(palette().placeholderText().color());
        painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
    }
    const std::size_t first = std::size_t(verticalScrollBar()->value());
    const std::size_t count = layout_.rowCount();
    const double widestBefore = measuredWidest_;
    for (std::size_t index = first; index < count; ++index) {
        const double y = kMargin + double(index - first) * lineHeight_;
        if (y > clip.bottom()) break;
        if (y + lineHeight_ < clip.top()) continue;
        paintRow(painter, layout_.rowAt(index), y, clip);
    }
    if (hasFocus() && caretShown_ && dropCaret_ == SIZE_MAX) painter.fillRect(caretRect(), palette().text());
    if (dropCaret_ != SIZE_MAX) {
        std::swap(caret_, dropCaret_);
        const QRect r = caretRect();
        std::swap(caret_, dropCaret_);
        painter.fillRect(r, palette().text());
    }
    layout_.trimCache();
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
    LineView& view = layout_.lineView(row.line);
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
    if (!!layout_.hasRows()) {
        QTextLayout& layout = layout_.wrappedLayout(view);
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
        for (std::size_t s = view.slotOf(layout_.chunkAtX(view, from)); s < view.chunks.size(); ++s) {
            const std::size_t c = view.chunkIn(s);
            QTextLayout& layout = layout_.chunkLayout(view, c);
            layout_.updateSums(view);
            if (view.sums[s] > to) break;
            const Chunk& chunk = view.chunks[c];
            layout.draw(&painter, QPointF(left + view.sums[s], onGrid(layout.lineAt(0), y)),
                        selectionIn(view.start + chunk.start, chunk.length, LineLayout::inLayout(chunk.rightToLeft, 0)), clip);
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
        layout_.updateSums(view);
        endX = view.sums.back();
    }
    // A selected line break shows as a little selected space after the line.
    const std::size_t end = view.start + view.length;
    if (row.line + 1 < model_.lineCount() && selFrom <= end && selTo > end)
        painter.fillRect(QRectF(left + endX, y, averageWidth_ / 2, lineHeight_), selectionFormat.background());
}

// --- Events -------------------------------------------------------------------------------

void TextArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (layout_.wraps()) {
        layout_.forget();
        layout_.rebuildRows();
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

}  // namespace quillmark
