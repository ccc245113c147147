// A text area: the content as one authoritative string (the model), shown in a QPlainTextEdit
// (the view).
//
// The model is shown through a projection (projection.h): each CR LF is a block break, a lone
// CR or LF and the characters Qt would take for breaks show as placeholders, so that
//     content index = view position + block number.
// The view is never read with toPlainText(), and a raw CR, LF or U+2029 never goes into it.
//
// A text area that is not shown (a page not in front) keeps a program change in the model only
// and builds its view when it is first shown: a large history or pad costs nothing at start.
// A large view is built a piece at a time from the top, between the program's other events, so
// the window never freezes while Qt lays out millions of lines: the first screen shows at once,
// and anything that needs the whole view (an edit, a selection) finishes the building first.
// Qt lays out a line whole, whatever its length (about a second per million characters, with
// no event handled meanwhile): a view that starts with a line of a million characters or more
// first paints a notice that says so, then lays the line out.
#pragma once

#include <QPlainTextEdit>
#include <QTimer>

#include <cstddef>
#include <stdexcept>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "storage/codec.h"
#include "textarea/projection.h"

namespace quillmark {

// A change or a save refused because the area is locked; its text says why.
class LockedAreaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A change of a text area's text: `removed` characters at `position` replaced by `inserted`, or,
// when `whole`, the whole text replaced by it.
struct TextChange {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::u16string_view inserted;
    bool whole = false;
};

class TextArea : public QPlainTextEdit {
    Q_OBJECT

public:
    // Told of every change of the text, by the user or the program, with the text after it.
    using ChangeListener = std::function<void(const TextChange&, const std::u16string& after)>;

    // The most characters a text area holds; set text and load beyond it fail with "Text
    // exceeds memo capacity", and a paste beyond it is refused.
    static constexpr std::size_t kCapacity = std::size_t{64} * 1024 * 1024;
    // The most bytes a file can have and still decode to kCapacity characters (UTF-8, 3 each).
    static constexpr std::size_t kMaxFileBytes = 3 * kCapacity + 3;

    explicit TextArea(QWidget* parent = nullptr);

    // The operations every command is written in.
    const std::u16string& text() const { return model_; }
    void setText(std::u16string text);
    // Puts back a text this area held before, exactly as it was (setText would rewrite its
    // breaks); outside the user's undo, like setText.
    void restoreText(std::u16string text);
    void appendLine(std::u16string_view line);
    void appendLinesOf(const TextArea& other);
    void cutToClipboard();
    void pasteFromClipboard();
    std::size_t selectionStart() const;
    std::size_t lineOfChar(std::size_t index) const;
    std::size_t startOfLine(std::size_t line) const;
    // Whether the text is all the file holds (see storage::decodeTextChecked).
    bool loadFromFile(const std::filesystem::path& path);
    // The same for a file already read (ahead, on another thread).
    bool setLoaded(storage::DecodedText decoded);
    void saveToFile(const std::filesystem::path& path) const;
    void selectAll();
    void copy();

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
    // Hides QPlainTextEdit::setReadOnly: a locked area stays read-only.
    void setReadOnly(bool readOnly);

    void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

    // Whether the view shows the whole model; false while a hidden area waits to be shown and
    // while a large view is being built.
    bool viewBuilt() const { return view_ == View::Built; }

    // Content indexes <-> view positions. An index between the CR and the LF of a break snaps
    // to the start of the next line.
    void setSelection(std::size_t start, std::size_t length);
    int viewPosition(std::size_t index) const;
    std::size_t contentIndex(int viewPosition) const;

    // What the view shows for a content.
    static QString projection(std::u16string_view content);

signals:
    // The area received the keyboard focus.
    void entered();
    // The user double-clicked in the area.
    void doubleClicked();
    // A key went down in the area; sent before the key acts.
    void keyDown();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What the view shows of the model.
    enum class View {
        Stale,     // nothing: the view is built when the area is shown
        Notice,    // nothing yet: a notice of the long line the model starts with is painted,
                   // and the building starts once that paint is done
        Building,  // the model up to shown_, which ends right after a CR LF; the rest follows
                   // piece by piece between the program's events
        Built,     // the whole model: shown_ == model_.size()
    };

    // Keeps the model equal to what the user did in the view.
    void onContentsChange(int position, int removed, int added);
    // Puts the projection back where the view drifted from it (a lone CR and a lone LF that
    // became neighbours are a line break), as part of the user's edit for undo.
    void canonicalize(int from, int to);
    // A change of the view that the model cannot follow: a fault. Logged, and the model is read
    // back from the view (an assertion in a debug build).
    void repairModel(const char* why);
    // Shows model_ again from `from` on, after a program change grew it there.
    void showAppended(std::size_t from);
    void replaceAll(std::u16string content);
    // setText for a text with nothing to rewrite.
    void setRewrittenText(std::u16string text);
    // Makes the view show the whole model now: builds it if a change was kept from it while
    // hidden, and finishes a building under way.
    void ensureView();
    // Shows the start of the model now and the rest piece by piece (all at once when small).
    void beginView();
    void buildMore();
    // Shows model_ up to `end` like showUpTo, with the wait cursor when that is a long line.
    void showPiece(std::size_t end);
    // Shows model_ up to `end` (the end of a line) after what the view shows already.
    void showUpTo(std::size_t end);
    void finishBuilding();
    // Where a piece of the view that starts at `from` and holds about `size` characters ends.
    std::size_t pieceEnd(std::size_t from, std::size_t size) const;
    void showWholeModel();
    void finishProgramChange();
    // The view shows model_ up to `end`: Built or Building.
    void setShown(std::size_t end);
    // How many characters the user may still put in place of the selection, under the typing
    // limit (SIZE_MAX without one).
    std::size_t typingRoom() const;
    // Backspace, Delete, the word deletes and cut, done here so that a deletion and the repair
    // it may need are one step for undo. False when the key is none of these.
    bool deleteByKey(const QKeyEvent* event);

    int blockAt(int viewPosition) const;
    projection::Block block(int number) const;
    // The block whose content start is the last at or before `index`.
    int blockOfIndex(std::size_t index) const;
    std::size_t blockStartIndex(int block) const;
    QString viewText(int from, int to) const;

    // The view's own text API would lose what the projection encodes.
    using QPlainTextEdit::setPlainText;
    using QPlainTextEdit::toPlainText;
    using QPlainTextEdit::appendPlainText;
    using QPlainTextEdit::insertPlainText;

    std::u16string model_;  // the content; never holds U+0000
    int blocks_ = 1;        // the view's block count as of the last synchronised change
    bool programChange_ = false;  // the view is being changed to match the model
    View view_ = View::Built;     // an empty model in an empty view
    std::size_t pendingCaret_ = 0;  // where the caret goes when the view is built
    // How much of the model the view shows, from the start (0 while Stale or Notice).
    std::size_t shown_ = 0;
    std::size_t typingLimit_ = 0;
    QTimer* builder_ = nullptr;  // builds the next piece once pending events are handled
    QString lockReason_;         // empty unless locked
    ChangeListener listener_;
    void changed(const TextChange& change) const {
        if (listener_) listener_(change, model_);
    }
};

}  // namespace quillmark
