// SPDX-License-Identifier: GPL-3.0-or-later
// A text area: the content in a TextModel (text_model.h) and a view of our own that lays out
// and paints only the lines in sight. Its pieces, each in a file of its own:
// - caret_motion: where the caret goes over the model (clusters, words, lines), without Qt;
// - line_layout: the lines cut into chunks, measured and laid out, in the order each line shows,
//   and the rows of wrapped lines (line_directions: where a line with right-to-left text is cut);
// - text_area_input: keys, mouse, input method, context menu, clipboard and drag and drop;
// - TextArea.cpp: the program's operations, what the view does with each change, scrolling and
//   painting; text_area_accessible: what screen readers read and are told.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/codec.h"
#include "textarea/caret_motion.h"
#include "textarea/line_layout.h"
#include "textarea/text_model.h"

class QMenu;
class QMimeData;
class QTextLayout;

namespace quillmark {

// A change or a save refused because the area is locked; its text says why.
class LockedAreaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A change of a text area's text: `removed` characters at `position` replaced by `inserted`, or,
// when `whole`, the whole text replaced by it.
using TextChange = text::ModelChange;

class TextArea : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Told of every change of the text, by the user or the program, with the area after it.
    using ChangeListener = std::function<void(const TextChange&, const TextArea& after)>;

    // The most characters a text area holds; set text and load beyond it fail with "Text
    // exceeds memo capacity", and a paste beyond it is refused.
    static constexpr std::size_t kCapacity = std::size_t{64} * 1024 * 1024;
    // The most bytes a file can have and still decode to kCapacity characters (UTF-8, 3 each).
    static constexpr std::size_t kMaxFileBytes = 3 * kCapacity + 3;
    // The private clipboard format that carries a text exactly, lone CRs included.
    static const char* const kExactTextFormat;

    explicit TextArea(QWidget* parent = nullptr);
    ~TextArea() override;

    // The operations every command is written in.
    // The whole text in one piece; for commands on the whole text (see TextModel::contiguous).
    std::u16string_view text() const { return model_.contiguous(); }
    std::size_t size() const { return model_.size(); }
    const text::TextModel& model() const { return model_; }
    void setText(std::u16string text);
    // Puts back a text this area held before, exactly as it was (setText would rewrite its
    // breaks); outside the user's undo, like setText.
    void restoreText(std::u16string text);
    void appendLine(std::u16string_view line);
    void appendLinesOf(const TextArea& other);
    // Takes back what was appended since the text was `size` characters long.
    void takeBackAppended(std::size_t size);
    void cutToClipboard();
    void pasteFromClipboard();
    std::size_t selectionStart() const { return std::min(caret_, anchor_); }
    std::size_t selectionEnd() const { return std::max(caret_, anchor_); }
    bool hasSelection() const { return caret_ != anchor_; }
    std::u16string selectedText() const;
    std::size_t caret() const { return caret_; }
    std::size_t lineOfChar(std::size_t index) const { return model_.lineOf(index); }
    std::size_t startOfLine(std::size_t line) const;
    std::size_t lineCount() const { return model_.lineCount(); }
    // Whether the text is all the file holds (see storage::decodeTextChecked).
    bool loadFromFile(const std::filesystem::path& path);
    // The same for a file already read (ahead, on another thread).
    bool setLoaded(storage::DecodedText decoded);
    // What setLoaded does to a text before taking it, which a reader on another thread may do
    // first: lone breaks rewritten, in the text's own buffer.
    static void prepareLoaded(storage::DecodedText& decoded);
    void saveToFile(const std::filesystem::path& path) const;
    void selectAll();
    void copy();
    void undo();
    void redo();
    bool isUndoAvailable() const { return model_.canUndo(); }
    bool isRedoAvailable() const { return model_.canRedo(); }

    // Selects [start, start + length), the caret at its end; an index inside a line break
    // snaps to the start of the next line.
    void setSelection(std::size_t start, std::size_t length);
    // The caret to `position` (snapped the same way), the selection kept from its anchor when
    // `extend`.
    void setCaret(std::size_t position, bool extend = false);
    void moveCaretToEnd() { setCaret(model_.size()); }

    // The most characters the user's own input (keys, paste, drop, input method) can bring the
    // text to; the program's operations are not limited by it. 0: only kCapacity.
    void setTypingLimit(std::size_t characters) { typingLimit_ = characters; }
    // Locks the area for the rest of the run, as when its file could not be read and must never
    // be written over: it stays read-only whatever asks otherwise, shows `why` while empty, and
    // refuses with LockedAreaError every change of its text by the program (set text to another
    // text, append, cut, paste, load) and every save. There is no unlock.
    void lockForRun(const QString& why);
    bool locked() const { return !lockReason_.isEmpty(); }
    const QString& lockReason() const { return lockReason_; }
    // Throws LockedAreaError when locked.
    void refuseIfLocked() const;
    // A read-only area still moves its caret, selects and copies; a locked one stays read-only.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return placeholder_; }
    // Lines wrap at the area's width (for the small boxes of the settings).
    void setWrapping(bool wrap);
    bool wrapping() const { return layout_.wraps(); }

    void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

    // Ranges of the text drawn marked (the matches of a search), under the selection. The
    // function is asked, while painting, for the ranges that meet [from, to): what is in sight.
    using Range = std::pair<std::size_t, std::size_t>;  // [first, second)
    using Marker = std::function<void(std::size_t from, std::size_t to, std::vector<Range>& out)>;
    void setMarker(Marker marker);
    // Ranges drawn with a red wavy underline (misspelled words), asked for in the same way.
    void setSpellingMarker(Marker marker);
    // Called as the context menu opens, with the text position clicked (the caret's for the menu
    // key): the owner may put actions at the menu's top.
    using MenuHook = std::function<void(QMenu* menu, std::size_t position)>;
    void setContextMenuHook(MenuHook hook) { menuHook_ = std::move(hook); }
    // Pixels at the foot of the viewport that something lies over: the caret and a selection
    // made by the program are kept above them.
    void setCoveredBelow(int pixels);

    // --- Replacing (text_area_replace.cpp) -------------------------------------------------
    // The user's replacement of ranges of the text by `with`, as typing it would be: refused
    // (false, nothing changed, a beep) in a read-only or locked area, and when the text would
    // pass the typing limit or the capacity. One undo step; the listener is told as of any edit.
    // [from, to) replaced, the caret after it.
    bool replaceRange(std::size_t from, std::size_t to, std::u16string_view with);
    // Every range (in order, apart) replaced: the text from the first to the last rebuilt once and
    // put in one model operation. The caret stays where it was in the text around the ranges, or
    // goes after the replacement of a range it was inside.
    bool replaceRanges(const std::vector<Range>& ranges, std::u16string_view with);
    // ---------------------------------------------------------------------------------------

    // Where the caret is drawn, in the viewport's coordinates.
    QRect caretRect() const;
    // The text position under a point of the viewport.
    std::size_t positionAt(QPoint point) const;
    // The character under a point of the viewport (the caret's place before it).
    std::size_t characterAt(QPoint point) const;
    // The first line in view.
    std::size_t firstVisibleLine() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    QSize sizeHint() const override;

signals:
    // The area received the keyboard focus.
    void entered();
    // The user double-clicked in the area.
    void doubleClicked();
    // A key went down in the area; sent before the key acts.
    void keyDown();
    // The caret or the selection moved.
    void caretMoved();
    // The text changed, by the user or the program.
    void textChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;
    QMimeData* createMimeDataFromSelection() const;
    void insertFromMimeData(const QMimeData* source);

private:
    using Chunk = LineLayout::Chunk;
    using LineView = LineLayout::LineView;
    using Row = LineLayout::Row;

    // The model's change, seen by the view and passed on.
    void onModelChange(const TextChange& change);
    // The user's edit of [from, to) into `text`, within the typing limit, one step for undo.
    bool edit(std::size_t from, std::size_t to, std::u16string_view text, text::EditKind kind);
    void replaceSelection(std::u16string_view text, text::EditKind kind);
    // Selects what an undo or a redo put back.
    void selectPutBack(const text::UndoResult& putBack);
    void checkCapacity(std::size_t size) const;
    void setRewrittenText(std::u16string text);
    void programTextChanged();
    std::size_t typingRoom() const;

    // Positions: see motion_.
    std::size_t snap(std::size_t position) const { return motion_.snap(position); }

    // Scrolling and painting.
    double lineHeight() const { return lineHeight_; }
    int visibleRows() const;
    int rowsInSight() const;  // the rows not covered (see setCoveredBelow)
    void updateScrollBars();
    void ensureCaretVisible();
    void caretChanged(bool keepDesiredX = false);
    void restartBlink();
    void paintRow(QPainter& painter, Row row, double y, const QRect& clip);
    double textWidthEstimate() const;
    // Where a line is drawn, without wrapping.
    QRect rowRect(std::size_t line) const;
    void updateFontMetrics();

    // The selection to X11's PRIMARY selection, read from the text when a program asks for it;
    // settled (copied out) before the text changes.
    void claimPrimary();
    void settlePrimary();
    // Drags the selection out; a drop in this program that moves it takes it out itself.
    void startDrag();

    // The context menu's actions.
    QMenu* createContextMenu();
    void deleteSelection();

    mutable text::TextModel model_;
    text::CaretMotion motion_{model_, text::qtUnicodeFacts()};
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    double desiredX_ = -1;  // Up and Down keep the caret's x
    bool gapPending_ = false;  // the gap is to go to the caret when the window is idle
    bool readOnly_ = false;
    QString placeholder_;
    std::size_t typingLimit_ = 0;
    QString lockReason_;
    ChangeListener listener_;
    Marker marker_;
    Marker spellingMarker_;
    MenuHook menuHook_;
    int coveredBelow_ = 0;

    double lineHeight_ = 16;
    double ascent_ = 12;
    double averageWidth_ = 7;
    double measuredWidest_ = 0;  // the widest line measured so far
    static constexpr int kMargin = 4;
    // The lines laid out: after the model, the motion and the caret (whose preedit it lays out).
    mutable LineLayout layout_{model_, motion_, caret_, viewport(), kMargin};

    bool caretShown_ = true;
    QRect shownCaret_;             // where the caret was last drawn
    bool selectionShown_ = false;  // whether a selection was last drawn
    std::pair<std::size_t, std::size_t> toldSelection_{0, 0};  // what screen readers were last told
    QBasicTimer blink_;

    // Mouse.
    bool selecting_ = false;
    bool wordSelecting_ = false;
    std::pair<std::size_t, std::size_t> wordAnchor_{0, 0};
    bool mayDrag_ = false;
    QPoint pressPoint_;
    QTimer* autoScroll_ = nullptr;
    QPoint lastMouse_;
    std::size_t dropCaret_ = SIZE_MAX;
    bool dragTaken_ = false;  // a drop in this program moved the text dragged out of this area
    // What this area put on the PRIMARY selection while it still reads it from the text.
    QPointer<QMimeData> primary_;

    friend class TextAreaAccessible;
};

}  // namespace quillmark
