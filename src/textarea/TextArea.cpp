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

// The text an input method sees around the caret.
constexpr std::size_t kSurrounding = 512;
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
        const Row row = layout_.rowOf(caret_);
        if (desiredX_ < 0) desiredX_ = layout_.xInRow(row, caret_);
        const std::ptrdiff_t index =
            std::clamp<std::ptrdiff_t>(std::ptrdiff_t(layout_.rowIndex(row)) + rows, 0, std::ptrdiff_t(layout_.rowCount()) - 1);
        const double x = desiredX_;
        std::size_t to = layout_.positionAtPoint(layout_.rowAt(std::size_t(index)), x);
        if (index == std::ptrdiff_t(layout_.rowIndex(row)) && rows != 0) {
            // Above the first row and below the last the caret and the selection stay, as in an
            // edit control; Shift+Up and Shift+Down select on to the end, as a plain text edit does.
            if (!extend || page) return event->accept();
            to = rows < 0 ? layout_.rowStart(row) : layout_.rowEnd(row);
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
            case 4: return move(layout_.rowStart(layout_.rowOf(caret_)), extend);
            case 5: return move(layout_.rowEnd(layout_.rowOf(caret_)), extend);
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
    layout_.setPreedit(event->preeditString(), event->attributes());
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
