// SPDX-License-Identifier: GPL-3.0-or-later
// A text area's input: the keys of an edit control, the mouse (selection by characters and by
// words, drags), the input method, the context menu, the clipboard and drag and drop.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

#include "textarea/TextArea.h"
#include "textarea/text_area_p.h"
#include "textarea/text_rules.h"

namespace quillmark {

using detail::fittingLength;
using detail::u16;

namespace {

// The text an input method sees around the caret.
constexpr std::size_t kSurrounding = 512;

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

QString translated(const char* text) { return QCoreApplication::translate("QWidgetTextControl", text); }

}  // namespace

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
