// A text area: the model, its view in a QPlainTextEdit (built piece by piece), the user edits
// followed through the projection (projection.h), and the widget's events.
#include "textarea/TextArea.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>

#include "storage/codec.h"
#include "storage/errors.h"
#include "storage/text_file.h"
#include "textarea/characters.h"
#include "textarea/projection.h"
#include "textarea/text_memory.h"
#include "textarea/text_rules.h"

namespace quillmark {
namespace {

Q_LOGGING_CATEGORY(textAreaLog, "quillmark.textarea")

std::u16string_view u16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())};
}

// A view of more characters than this is built piece by piece: a first piece that fills any
// screen, then pieces of some tens of milliseconds of Qt's work each.
constexpr std::size_t kBuildAtOnce = std::size_t{1} << 20;
constexpr std::size_t kFirstPiece = std::size_t{64} * 1024;
constexpr std::size_t kPiece = std::size_t{1} << 20;
// A piece longer than this is a line of its own that Qt takes more than about a second to lay
// out (bench/long_line_probe); the user is told before it happens.
constexpr std::size_t kLongLine = std::size_t{1} << 20;

// The clipboard's form of content: Qt turns LF into the platform's line break.
QString forClipboard(std::u16string_view content) {
    QString out;
    out.reserve(qsizetype(content.size()));
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == text::CR && i + 1 < content.size() && content[i + 1] == text::LF) {
            out.append(QChar(text::LF));
            ++i;
        } else {
            out.append(QChar(content[i]));
        }
    }
    return out;
}

// How much of `text` fits in `room` characters without parting a CR from its LF or the two
// halves of a surrogate pair.
std::size_t fittingLength(std::u16string_view text, std::size_t room) {
    if (text.size() <= room) return text.size();
    std::size_t n = room;
    if (n > 0 && text[n - 1] == text::CR && text[n] == text::LF) --n;
    if (n > 0 && QChar::isHighSurrogate(text[n - 1])) --n;
    return n;
}

void checkCapacity(std::size_t size) {
    if (size > TextArea::kCapacity) throw storage::CapacityError();
}

// Keys that only move the caret within the lines shown, or copy, or are modifiers on their own.
bool movesOrCopies(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return true;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta;
    }
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return false;
    }
}

}  // namespace

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);  // Tab moves between areas; it never types into one
    connect(document(), &QTextDocument::contentsChange, this, &TextArea::onContentsChange);
    builder_ = new QTimer(this);
    builder_->setSingleShot(true);
    builder_->setInterval(0);
    connect(builder_, &QTimer::timeout, this, &TextArea::buildMore);
}

QString TextArea::projection(std::u16string_view content) {
    QString out(qsizetype(content.size()), Qt::Uninitialized);
    out.truncate(qsizetype(projection::project(content, reinterpret_cast<char16_t*>(out.data()))));
    return out;
}

// --- Program operations -------------------------------------------------------------------

void TextArea::setText(std::u16string text) {
    // The buffer is taken over as it is when nothing needs rewriting: no copy of a large text.
    setRewrittenText(text::needsSetTextRewrite(text) ? text::forSetText(text) : std::move(text));
}

void TextArea::setRewrittenText(std::u16string text) {
    if (text == model_) return;
    refuseIfLocked();
    checkCapacity(text.size());
    replaceAll(std::move(text));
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
    const std::size_t from = model_.size();
    text::appendLine(model_, s, text::reserveOnLargePages);
    changed({from, 0, std::u16string_view(model_).substr(from), false});
    showAppended(from);
}

void TextArea::appendLinesOf(const TextArea& other) {
    refuseIfLocked();
    const std::size_t from = model_.size();
    text::appendLinesOf(model_, other.text(), text::reserveOnLargePages);
    if (model_.size() > kCapacity) {
        model_.resize(from);
        throw storage::CapacityError();
    }
    changed({from, 0, std::u16string_view(model_).substr(from), false});
    showAppended(from);
}

void TextArea::cutToClipboard() {
    refuseIfLocked();
    ensureView();
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return;
    QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void TextArea::pasteFromClipboard() {
    refuseIfLocked();
    ensureView();
    insertFromMimeData(QApplication::clipboard()->mimeData());
}

void TextArea::selectAll() {
    ensureView();
    QPlainTextEdit::selectAll();
}

void TextArea::copy() {
    ensureView();
    QPlainTextEdit::copy();
}

std::size_t TextArea::selectionStart() const {
    if (view_ == View::Stale || (view_ != View::Built && pendingCaret_ != 0)) return pendingCaret_;
    return contentIndex(textCursor().selectionStart());
}

// The view's blocks are the lines up to its last block, which starts where the view ends while
// it is built piece by piece (the whole model while stale) and is the last line once built: the
// blocks answer before it without a walk over the text, the text rules from it on.
std::size_t TextArea::lineOfChar(std::size_t index) const {
    const int last = document()->blockCount() - 1;
    const std::size_t lastStart = blockStartIndex(last);
    if (index < lastStart) return std::size_t(blockOfIndex(index));
    return std::size_t(last) + text::lineOfChar(std::u16string_view(model_).substr(lastStart), index - lastStart);
}

std::size_t TextArea::startOfLine(std::size_t line) const {
    const int last = document()->blockCount() - 1;
    if (line < std::size_t(last)) return blockStartIndex(int(line));
    const std::size_t lastStart = blockStartIndex(last);
    return lastStart + text::startOfLine(std::u16string_view(model_).substr(lastStart), line - std::size_t(last));
}

bool TextArea::loadFromFile(const std::filesystem::path& path) {
    refuseIfLocked();  // before the file is read: nothing to report about a file never used
    return setLoaded(storage::readTextFileChecked(path, kMaxFileBytes));
}

bool TextArea::setLoaded(storage::DecodedText decoded) {
    refuseIfLocked();
    // The decoder has looked at every break already (it never leaves a U+0000 either).
    if (decoded.onlyCrLfBreaks)
        setRewrittenText(std::move(decoded.text));
    else
        setText(std::move(decoded.text));
    return decoded.exact;
}

void TextArea::saveToFile(const std::filesystem::path& path) const {
    refuseIfLocked();
    storage::writeTextFile(path, model_);
}

void TextArea::lockForRun(const QString& why) {
    lockReason_ = why;
    QPlainTextEdit::setReadOnly(true);
    setPlaceholderText(why);
}

void TextArea::refuseIfLocked() const {
    if (locked()) throw LockedAreaError(lockReason_.toStdString());
}

void TextArea::setReadOnly(bool readOnly) { QPlainTextEdit::setReadOnly(readOnly || locked()); }

void TextArea::setSelection(std::size_t start, std::size_t length) {
    ensureView();
    QTextCursor cursor = textCursor();
    cursor.setPosition(viewPosition(start));
    cursor.setPosition(viewPosition(start + length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void TextArea::replaceAll(std::u16string content) {
    model_ = std::move(content);
    changed({0, 0, model_, true});
    pendingCaret_ = 0;
    if (!isVisible()) {
        // Nobody sees this area now: the view is built when it is shown.
        builder_->stop();
        if (document()->characterCount() > 1) {
            programChange_ = true;
            QPlainTextEdit::clear();
            programChange_ = false;
        }
        view_ = View::Stale;
        shown_ = 0;
        return;
    }
    beginView();  // caret to the start, start shown
}

void TextArea::showAppended(std::size_t from) {
    if (view_ == View::Stale || shown_ < from) {
        // The view is not built yet, or not this far: the new text comes with the rest.
        pendingCaret_ = model_.size();
        return;
    }
    // The appended text never starts with an LF that would pair with a CR before it, so its
    // projection can be shown on its own.
    showUpTo(model_.size());
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void TextArea::showWholeModel() {
    setShown(model_.size());
    // Most texts need no projection: the document reads them in place, without a copy.
    if (projection::showsAsItIs(model_))
        QPlainTextEdit::setPlainText(
            QString::fromRawData(reinterpret_cast<const QChar*>(model_.data()), qsizetype(model_.size())));
    else
        QPlainTextEdit::setPlainText(projection(model_));
}

void TextArea::ensureView() {
    if (view_ == View::Built) return;
    const bool large = model_.size() - shown_ > kBuildAtOnce;
    if (large) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (view_ == View::Stale) {
        programChange_ = true;
        showWholeModel();
        programChange_ = false;
        finishProgramChange();
    } else {
        showUpTo(model_.size());
    }
    finishBuilding();
    if (large) QApplication::restoreOverrideCursor();
}

void TextArea::beginView() {
    builder_->stop();
    programChange_ = true;
    if (model_.size() <= kBuildAtOnce) {
        showWholeModel();
    } else if (const std::size_t first = pieceEnd(0, kFirstPiece); first > kLongLine) {
        QPlainTextEdit::setPlainText(QString());
        shown_ = 0;
        view_ = View::Notice;
    } else {
        QPlainTextEdit::setPlainText(projection(std::u16string_view(model_).substr(0, first)));
        setShown(first);
    }
    programChange_ = false;
    finishProgramChange();
    if (view_ == View::Built) return finishBuilding();
    viewport()->setCursor(Qt::BusyCursor);  // the text is there to read; the rest is coming
    if (view_ == View::Notice)
        viewport()->update();  // the building starts after this paint
    else
        builder_->start();
}

void TextArea::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (view_ != View::Notice) return;
    const std::size_t length = pieceEnd(0, kFirstPiece);
    QPainter painter(viewport());
    painter.setPen(palette().placeholderText().color());
    painter.drawText(viewport()->rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QStringLiteral("Mostrando uma linha de %1 caracteres. A janela volta a responder em "
                                    "alguns segundos.")
                         .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(qulonglong(length))));
    builder_->start();
}

void TextArea::buildMore() {
    if (view_ == View::Stale || view_ == View::Built) return;
    showPiece(pieceEnd(shown_, kPiece));
    if (view_ == View::Built)
        finishBuilding();
    else
        builder_->start();
}

void TextArea::showPiece(std::size_t end) {
    const bool longLine = end - shown_ > kLongLine;
    if (longLine) QApplication::setOverrideCursor(Qt::WaitCursor);
    showUpTo(end);
    if (longLine) QApplication::restoreOverrideCursor();
}

void TextArea::showUpTo(std::size_t end) {
    if (end <= shown_) return;
    programChange_ = true;
    // Qt would keep an undo step per line of the piece; the program's changes are not undone.
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(projection(std::u16string_view(model_).substr(shown_, end - shown_)));
    document()->setUndoRedoEnabled(true);
    programChange_ = false;
    if (shown_ == 0) {
        // The caret stood in the empty view and went along with the text.
        cursor.setPosition(0);
        setTextCursor(cursor);
    }
    setShown(end);
    finishProgramChange();
}

void TextArea::finishBuilding() {
    builder_->stop();
    viewport()->setCursor(Qt::IBeamCursor);
    if (pendingCaret_ != 0) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(viewPosition(pendingCaret_));
        setTextCursor(cursor);
        pendingCaret_ = 0;
    }
}

std::size_t TextArea::pieceEnd(std::size_t from, std::size_t size) const {
    // Right after a CR LF: the next piece starts a line, and no break is cut in two.
    if (size >= model_.size() - from) return model_.size();
    for (std::size_t lf = model_.find(text::LF, from + size); lf != std::u16string::npos;
         lf = model_.find(text::LF, lf + 1))
        if (model_[lf - 1] == text::CR) return lf + 1;
    return model_.size();
}

void TextArea::finishProgramChange() {
    // The user's undo must not take back what the program did.
    document()->clearUndoRedoStacks();
    blocks_ = document()->blockCount();
}

void TextArea::setShown(std::size_t end) {
    // A view built piece by piece ends right after a CR LF: its last block is the next line.
    Q_ASSERT(end == model_.size() || (end >= 2 && end < model_.size() && model_[end - 2] == text::CR &&
                                      model_[end - 1] == text::LF));
    shown_ = end;
    view_ = shown_ == model_.size() ? View::Built : View::Building;
}

// --- Positions ----------------------------------------------------------------------------

int TextArea::blockAt(int viewPosition) const {
    return document()->findBlock(viewPosition).blockNumber();
}

projection::Block TextArea::block(int number) const {
    const QTextBlock b = document()->findBlockByNumber(number);
    const projection::Block block{std::size_t(number), std::size_t(b.position()), std::size_t(b.length() - 1)};
    // Every block but the first starts right after a CR LF of the model.
    Q_ASSERT(number == 0 || (block.contentStart() >= 2 && block.contentStart() <= model_.size() &&
                             model_[block.contentStart() - 2] == text::CR && model_[block.contentStart() - 1] == text::LF));
    return block;
}

std::size_t TextArea::blockStartIndex(int number) const { return block(number).contentStart(); }

int TextArea::blockOfIndex(std::size_t index) const {
    int low = 0, high = document()->blockCount() - 1;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (blockStartIndex(mid) <= index)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

int TextArea::viewPosition(std::size_t index) const {
    index = std::min(index, model_.size());
    return int(projection::viewPosition(index, block(blockOfIndex(index))));
}

std::size_t TextArea::contentIndex(int viewPosition) const {
    const int end = document()->characterCount() - 1;
    viewPosition = std::clamp(viewPosition, 0, end);
    return projection::contentIndex(std::size_t(viewPosition), std::size_t(blockAt(viewPosition)));
}

QString TextArea::viewText(int from, int to) const {
    if (from >= to) return {};
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// --- Synchronising user edits -------------------------------------------------------------

void TextArea::onContentsChange(int position, int removed, int added) {
    if (programChange_) return;
    const QTextDocument* doc = document();
    projection::ViewAfter view;
    view.length = doc->characterCount() - 1;
    const projection::ViewChange change = projection::clippedTo({position, removed, added}, view.length);
    if (change.position < 0 || change.added < 0) return repairModel("a change outside the view");
    view.blocksBefore = blocks_;
    view.blocks = doc->blockCount();
    view.firstBlock = blockAt(change.position);
    view.lastBlock = blockAt(change.position + change.added);
    blocks_ = view.blocks;
    const QString addedText = viewText(change.position, change.position + change.added);
    projection::ContentChange applied;
    switch (projection::reconcile(model_, shown_, change, view, u16(addedText), &applied)) {
        case projection::Reconciled::Unchanged: return;
        case projection::Reconciled::Mismatch: return repairModel("a change that does not fit the text");
        case projection::Reconciled::Applied: break;
    }
    changed({applied.position, applied.removed, applied.inserted, false});
    const projection::ViewRange around = projection::repairRange(change, view.length);
    canonicalize(around.from, around.to);
}

void TextArea::canonicalize(int from, int to) {
    QTextDocument* doc = document();
    const int viewLength = doc->characterCount() - 1;
    from = std::max(from, 0);
    to = std::min(to, viewLength);
    if (from >= to) return;
    const std::size_t modelFrom = contentIndex(from);
    const std::size_t modelTo = contentIndex(to);
    const QString expected =
        projection(std::u16string_view(model_).substr(modelFrom, modelTo - modelFrom));
    if (expected == viewText(from, to)) return;

    programChange_ = true;
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(expected);
    cursor.endEditBlock();
    programChange_ = false;
    blocks_ = doc->blockCount();
}

void TextArea::repairModel(const char* why) {
    // Reading the view back turns model characters shown as U+FFFD into U+FFFD: a change that
    // gets here is a fault to find, not a path to take.
    Q_ASSERT_X(false, "TextArea::repairModel", why);
    qCWarning(textAreaLog, "TextArea: %s; the text is read back from the view", why);
    // What the view does not show yet stays as it is.
    const std::u16string rest = model_.substr(std::min(shown_, model_.size()));
    const QString view = document()->toRawText();
    model_ = projection::contentOf(u16(view));
    model_ += rest;
    changed({0, 0, model_, true});
    setShown(model_.size() - rest.size());
    blocks_ = document()->blockCount();
    canonicalize(0, document()->characterCount() - 1);
}

// --- Clipboard, keys and focus -----------------------------------------------------------

void TextArea::showEvent(QShowEvent* event) {
    if (view_ == View::Stale) beginView();
    QPlainTextEdit::showEvent(event);
}

void TextArea::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    emit entered();
}

void TextArea::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

QMimeData* TextArea::createMimeDataFromSelection() const {
    if (view_ == View::Stale) return new QMimeData;  // a hidden area has nothing selected
    const QTextCursor cursor = textCursor();
    const std::size_t from = contentIndex(cursor.selectionStart());
    const std::size_t to = contentIndex(cursor.selectionEnd());
    auto* data = new QMimeData;
    data->setText(forClipboard(std::u16string_view(model_).substr(from, to - from)));
    return data;
}

void TextArea::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) return;
    ensureView();
    std::u16string text = text::forSetText(source->text().toStdU16String());
    if (text.empty()) return;
    QTextCursor cursor = textCursor();
    const std::size_t selected =
        contentIndex(cursor.selectionEnd()) - contentIndex(cursor.selectionStart());
    if (model_.size() - selected + text.size() > kCapacity) {
        QApplication::beep();
        return;
    }
    // Under a typing limit the start of the text goes in, as much as could have been typed.
    text.resize(fittingLength(text, typingRoom()));
    if (text.empty()) return;
    cursor.beginEditBlock();
    cursor.insertText(projection(text));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TextArea::keyPressEvent(QKeyEvent* event) {
    emit keyDown();
    // Moving about and copying work on the part already shown; anything else, an edit above
    // all, needs the whole view.
    if (!viewBuilt() && !movesOrCopies(event)) ensureView();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A key that would type past the typing limit types nothing (Enter types a CR LF).
    const QString typed = event->text();
    const bool types = !typed.isEmpty() && typed.front().isPrint();
    const std::size_t typedLength = enter ? 2 : types ? std::size_t(typed.size()) : 0;
    if (typedLength > 0 && !isReadOnly() && typedLength > typingRoom()) return event->accept();
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter would insert U+2028; a text area knows only one line break.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    if (!isReadOnly() && deleteByKey(event)) return event->accept();
    QPlainTextEdit::keyPressEvent(event);
}

void TextArea::inputMethodEvent(QInputMethodEvent* event) {
    ensureView();
    const std::u16string commit = event->commitString().toStdU16String();
    const std::size_t fits = fittingLength(commit, typingRoom());
    if (fits < commit.size()) {
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(QString::fromStdU16String(commit.substr(0, fits)), event->replacementStart(),
                            event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        return event->accept();
    }
    QPlainTextEdit::inputMethodEvent(event);
}

std::size_t TextArea::typingRoom() const {
    if (typingLimit_ == 0) return SIZE_MAX;
    const QTextCursor cursor = textCursor();
    const std::size_t kept = model_.size() - (contentIndex(cursor.selectionEnd()) - contentIndex(cursor.selectionStart()));
    return kept >= typingLimit_ ? 0 : typingLimit_ - kept;
}

void TextArea::contextMenuEvent(QContextMenuEvent* event) {
    ensureView();  // its commands act on the whole text
    QPlainTextEdit::contextMenuEvent(event);
}

void TextArea::dropEvent(QDropEvent* event) {
    ensureView();
    QPlainTextEdit::dropEvent(event);
}

bool TextArea::deleteByKey(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Cut)) {
        cutToClipboard();
        ensureCursorVisible();
        return true;
    }
    QTextCursor cursor = textCursor();
    const auto wordDelete = [&](QTextCursor::MoveOperation towards) {
        if (!cursor.hasSelection()) cursor.movePosition(towards, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    };
    // The edit block holds the repair that onContentsChange may add, and it must close before
    // anything asks the layout where the caret is.
    cursor.beginEditBlock();
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        wordDelete(QTextCursor::PreviousWord);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        wordDelete(QTextCursor::NextWord);
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        cursor.deletePreviousChar();
    } else if (event->matches(QKeySequence::Delete)) {
        cursor.deleteChar();
    } else {
        cursor.endEditBlock();
        return false;
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

}  // namespace quillmark
