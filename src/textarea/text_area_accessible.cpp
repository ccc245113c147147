// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader sees of a text area: the text interfaces answer only the range asked
// for, so a 50 MB text is never copied for them; and what it is told of each change of the
// text, the caret and the selection.
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <functional>

#include "textarea/TextArea.h"
#include "text/characters.h"
#include "textarea/text_area_accessible_p.h"

namespace quillmark {

class TextAreaAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextAreaAccessible(TextArea* area) : QAccessibleWidget(area, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        // A read-only area does not offer the editing interface. replaceText asks again, because a
        // client may still hold the pointer when the area turns read-only.
        if (type == QAccessible::EditableTextInterface && !area()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !area()->isReadOnly();
        s.readOnly = area()->isReadOnly();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            // The value of a small text is the text; of a large one, the caret's line.
            if (area()->size() <= kWholeValue) return text(0, characterCount());
            int start = 0, end = 0;
            return textAtOffset(cursorPosition(), QAccessible::LineBoundary, &start, &end);
        }
        return QAccessibleWidget::text(t);
    }

    // --- QAccessibleTextInterface ------------------------------------------------------------
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !area()->hasSelection()) return;
        *start = int(area()->selectionStart());
        *end = int(area()->selectionEnd());
    }
    int selectionCount() const override { return area()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) area()->setCaret(area()->caret());
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        const std::size_t a = clampOffset(start), b = clampOffset(end);
        area()->setSelection(std::min(a, b), std::max(a, b) - std::min(a, b));
    }
    int cursorPosition() const override { return int(area()->caret()); }
    void setCursorPosition(int position) override { area()->setCaret(clampOffset(position)); }
    QString text(int start, int end) const override {
        const std::size_t a = clampOffset(start), b = clampOffset(end);
        if (b <= a) return {};
        return QString::fromStdU16String(area()->model().substr(a, b - a));
    }
    int characterCount() const override { return int(area()->size()); }
    QRect characterRect(int offset) const override {
        TextArea* a = area();
        const std::size_t saved = a->caret_;
        a->caret_ = a->snap(clampOffset(offset));
        QRect r = a->caretRect();
        a->caret_ = saved;
        r.setWidth(std::max(1, int(a->averageWidth_)));
        return QRect(a->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = area()->viewport()->mapFromGlobal(point);
        if (!area()->viewport()->rect().contains(local)) return -1;
        return int(area()->positionAt(local));
    }
    void scrollToSubstring(int start, int end) override {
        TextArea* a = area();
        const std::size_t anchor = a->anchor_, caret = a->caret_;
        a->caret_ = a->snap(clampOffset(end));
        a->ensureCaretVisible();
        a->caret_ = a->snap(clampOffset(start));
        a->ensureCaretVisible();
        a->anchor_ = anchor;
        a->caret_ = caret;
        a->viewport()->update();
    }
    // A misspelled word is a range of its own, marked as screen readers know it.
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset + 1;
        if (!area()->spellingMarker_ || offset < 0) return {};
        std::vector<TextArea::Range> marks;
        area()->spellingMarker_(std::size_t(offset), std::size_t(offset) + 1, marks);
        for (const auto& [first, last] : marks) {
            if (first > std::size_t(offset) || last <= std::size_t(offset)) continue;
            *start = int(first);
            *end = int(last);
            return QStringLiteral("invalid:spelling;");
        }
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const auto [a, b] = boundary(clampOffset(offset), type);
        *start = int(a);
        *end = int(b);
        return text(*start, *end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const auto [a, b] = boundary(clampOffset(offset), type);
        (void)b;
        if (a == 0) {
            *start = *end = -1;
            return {};
        }
        return textAtOffset(int(a) - 1, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const auto [a, b] = boundary(clampOffset(offset), type);
        (void)a;
        if (b >= area()->size()) {
            *start = *end = -1;
            return {};
        }
        return textAtOffset(int(b), type, start, end);
    }

    // --- QAccessibleEditableTextInterface ------------------------------------------------
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        TextArea* a = area();
        if (a->isReadOnly()) return;
        const std::size_t from = clampOffset(start), to = clampOffset(end);
        // The ends are put in order, and EditKind::Other is the kind the model never joins to a
        // neighbouring undo step.
        a->edit(std::min(from, to), std::max(from, to), text.toStdU16String(), text::EditKind::Other);
    }

private:
    static constexpr std::size_t kWholeValue = 64 * 1024;
    // Characters looked at on each side of the offset for a word, which bounds the cost on a very
    // long line; a word reaching beyond the window is cut at its edge.
    static constexpr std::size_t kWordWindow = 1024;

    TextArea* area() const { return static_cast<TextArea*>(widget()); }
    // Negative offsets become 0 before the conversion to unsigned, which would otherwise turn -1
    // into a huge number and clamp it to the end.
    std::size_t clampOffset(int offset) const { return std::min(std::size_t(std::max(offset, 0)), area()->size()); }

    // The range of the unit that holds `offset`, found in the unit's neighbourhood only.
    std::pair<std::size_t, std::size_t> boundary(std::size_t offset, QAccessible::TextBoundaryType type) const {
        const text::TextModel& model = area()->model();
        const std::size_t size = model.size();
        switch (type) {
            case QAccessible::CharBoundary: {
                if (offset >= size) return {size, size};
                std::size_t end = offset + 1;
                if (end < size && text::isHighSurrogate(model.at(offset)) && text::isLowSurrogate(model.at(end))) ++end;
                return {offset, end};
            }
            case QAccessible::NoBoundary: return {0, size};
            case QAccessible::LineBoundary:
            case QAccessible::ParagraphBoundary:
            case QAccessible::SentenceBoundary: {
                // A line with its break, as a screen reader reads it.
                const std::size_t line = model.lineOf(offset);
                const std::size_t next = line + 1 < model.lineCount() ? model.lineStart(line + 1) : size;
                return {model.lineStart(line), next};
            }
            case QAccessible::WordBoundary:
            default: {
                const std::size_t line = model.lineOf(offset);
                const std::size_t lineStart = model.lineStart(line);
                const std::size_t lineEnd = model.lineEnd(line);
                const std::size_t from = std::max(lineStart, offset > kWordWindow ? offset - kWordWindow : 0);
                const std::size_t to = std::min(lineEnd, offset + kWordWindow);
                if (from >= to) return {offset, offset};
                const QString window = QString::fromStdU16String(model.substr(from, to - from));
                QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window);
                finder.setPosition(int(std::min(offset, to) - from));
                int a = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
                int b = finder.toNextBoundary();
                if (a < 0) a = 0;
                if (b < 0) b = int(window.size());
                return {from + std::size_t(a), from + std::size_t(b)};
            }
        }
    }
};

// --- What screen readers are told -----------------------------------------------------------

namespace {

std::function<void(QAccessibleEvent&)>& testRecorder() {
    static std::function<void(QAccessibleEvent&)> recorder;
    return recorder;
}

void send(QAccessibleEvent& event) {
    if (testRecorder())
        testRecorder()(event);
    else
        QAccessible::updateAccessibility(&event);
}

// The most characters of a change an event carries, removed or inserted. A screen reader speaks
// no more of it, and a 50 MB paste or cut is never copied into a message: such a change is told
// by its first characters, and the length the event gives (AT-SPI's detail2) is theirs. What was
// inserted can still be read whole through the text interface.
constexpr std::size_t kToldMost = text::ModelChange::kRemovedKept;

// The first kToldMost characters of `text`, `whole` characters long, without a copy, never
// ending between the halves of a surrogate pair.
QString toldPart(std::u16string_view text, std::size_t whole) {
    std::size_t length = std::min(text.size(), kToldMost);
    if (length < whole && length > 0 && text::isHighSurrogate(text[length - 1])) --length;
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), qsizetype(length));
}

int offset(std::size_t position) { return int(std::min<std::size_t>(position, INT_MAX)); }

}  // namespace

void recordTextAreaEventsForTest(std::function<void(QAccessibleEvent&)> recorder) {
    testRecorder() = std::move(recorder);
}

// As Qt's own text controls tell it: an insertion, a removal with the text removed, or a
// replacement with both (AT-SPI makes it a text-changed:delete and a text-changed:insert).
void tellTextChange(TextArea* area, const TextChange& change) {
    const QString removed = toldPart(change.removedHead, change.removed);
    const QString inserted = toldPart(change.inserted, change.inserted.size());
    const int at = offset(change.whole ? 0 : change.position);
    if (removed.isEmpty() && inserted.isEmpty()) return;
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(area, at, inserted);
        send(event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(area, at, removed);
        send(event);
    } else {
        QAccessibleTextUpdateEvent event(area, at, removed, inserted);
        send(event);
    }
}

// A selection made, changed or gone is told, then the caret; a caret that moves without a
// selection before or after tells only where it went.
void tellCaretChange(TextArea* area, std::pair<std::size_t, std::size_t>& told) {
    const std::pair<std::size_t, std::size_t> selection{area->selectionStart(), area->selectionEnd()};
    if (selection != told && (selection.first != selection.second || told.first != told.second)) {
        QAccessibleTextSelectionEvent event(area, offset(selection.first), offset(selection.second));
        event.setCursorPosition(offset(area->caret()));
        send(event);
    }
    told = selection;
    QAccessibleTextCursorEvent event(area, offset(area->caret()));
    send(event);
}

// A factory for Qt's accessibility: null for other objects lets Qt go on looking elsewhere.
QAccessibleInterface* textAreaAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("quillmark::TextArea"))
        if (auto* area = qobject_cast<TextArea*>(object)) return new TextAreaAccessible(area);
    return nullptr;
}

}  // namespace quillmark
