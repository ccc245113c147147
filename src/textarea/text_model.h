// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a text area, without Qt: UTF-16 in a gap buffer, an index of the lines kept by each
// edit, the user's undo and redo, and one notification of every change.
//
// Lines follow the content rules (text_rules.h): a line ends at CR LF, a CR right before that
// CR LF belongs to the break (CR CR LF), and any other CR or LF is an ordinary character of its
// line. There is always one more line than there are breaks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark::text {

// A change of the text: `removed` characters at `position` replaced by `inserted`, or, when
// `whole`, the whole text replaced by `inserted`.
struct ModelChange {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::u16string_view inserted;
    bool whole = false;
    // The first kRemovedKept characters of what was removed (all of it when no more): a change
    // is told after it is made, when the removed text is gone, and a screen reader is told what
    // it was without a copy of a 50 MB removal.
    std::u16string_view removedHead;
    static constexpr std::size_t kRemovedKept = 4096;
};

// How an edit joins the user's undo history.
enum class EditKind : std::uint8_t {
    Typing,    // typed text: joins the step before when it continues it right where that ended
    Deleting,  // Backspace or Delete of one character: joins a run of the same
    Other,     // paste, cut, drop, word delete, input method: a step of its own
    Continued, // the rest of the edit just made (a drop that moves text: its insertion after the
               // removal): the same step, whatever its kind
};

// Where the caret and the selection stand after an undo or a redo: the text the step put back
// is [position, position + length).
struct UndoResult {
    std::size_t position = 0;
    std::size_t length = 0;
};

// The line starts: each start but the first is right after a CR LF. Kept in blocks of a few
// hundred lengths with a tree of block sums over them, so that an edit updates it in
// O(log n + block size) and costs a few bytes per line. A change it cannot follow (a start
// outside its insertion, a start erased where there is none) throws and leaves it as it was.
class LineIndex {
public:
    LineIndex();
    ~LineIndex();
    LineIndex(LineIndex&&) noexcept;
    LineIndex& operator=(LineIndex&&) noexcept;

    // Rebuilds from the starts of every line, first one 0, of a text of `size` characters.
    void assign(const std::vector<std::size_t>& starts, std::size_t size);
    std::size_t count() const;
    // Past the last line: the text's size.
    std::size_t start(std::size_t line) const;
    // The line whose start is the last at or before `position`.
    std::size_t lineAt(std::size_t position) const;
    // `length` characters inserted at `position`, of which the line starts (absolute, after the
    // insertion) in `newStarts`, in increasing order, fall inside (position, position + length].
    void inserted(std::size_t position, std::size_t length, const std::vector<std::size_t>& newStarts);
    // [position, position + length) removed, with every line start in (position, position + length].
    void removed(std::size_t position, std::size_t length);
    // Removes the one line start at `at` (a break undone by an edit beside it) or adds one.
    void eraseStart(std::size_t at);
    void insertStart(std::size_t at);
    std::size_t textSize() const;
    // Calls visit(start, length) for each line from `first` to `last` whose length, break
    // included, is at least `atLeast`; a block of shorter lines is passed over at once.
    void forEachLine(std::size_t first, std::size_t last, std::size_t atLeast,
                     const std::function<void(std::size_t start, std::size_t length)>& visit) const;
    // The greatest length of a line, break included.
    std::size_t longestLength() const;
    std::size_t memoryUsed() const;  // bytes
    // What is wrong inside: a block out of its bounds, a block's or the tree's sums that are not
    // those of the lengths; empty when nothing is.
    std::string fault() const;

private:
    friend struct TextModelProbe;  // tests (text_model_p.h)
    enum class Break { BlockTooLarge, BlockSum, BlockLongest, TreeSum };
    void breakForTest(Break what);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TextModel {
public:
    using Listener = std::function<void(const ModelChange&)>;

    TextModel();
    ~TextModel();
    TextModel(const TextModel&) = delete;
    TextModel& operator=(const TextModel&) = delete;

    // --- Reading ---------------------------------------------------------------------------
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    char16_t at(std::size_t i) const { return i < gapStart_ ? buffer_[i] : buffer_[i + gapLength()]; }
    // [from, from + length), cut to the text.
    std::u16string substr(std::size_t from, std::size_t length) const;
    void copyTo(std::size_t from, std::size_t length, char16_t* out) const;
    // The range as at most two pieces of the buffer, without a copy.
    std::pair<std::u16string_view, std::u16string_view> pieces(std::size_t from, std::size_t length) const;
    // The whole text in one piece: moves the gap to the end (a copy of the text after it), so
    // it is for commands on the whole text, never for each keystroke.
    std::u16string_view contiguous() const;
    // Moves the gap to `position` (cut to the text), where the next edits are expected: the
    // caret, in a moment the user is not waiting for, so that the first keystroke there does not
    // copy the text between (a few milliseconds in tens of megabytes). Changes nothing that can
    // be read, only where pieces() splits the text.
    void prepareEditAt(std::size_t position) const { moveGap(std::min(position, length_)); }

    // --- Lines -----------------------------------------------------------------------------
    std::size_t lineCount() const;  // >= 1
    std::size_t lineStart(std::size_t line) const;  // past the last line: size()
    // Where the line's text ends: before its break (before both CRs of CR CR LF); the text's
    // end for the last line.
    std::size_t lineEnd(std::size_t line) const;
    // The line holding `position`; the characters of a break belong to the line they end, and
    // a position at or past the end to the last line.
    std::size_t lineOf(std::size_t position) const;
    // The longest line's length in characters (kept as edits come, found again when needed).
    std::size_t longestLine() const;

    // --- Program changes: outside the user's undo, which they clear ------------------------
    // The spare room, in characters, that setText wants a text to come with: it then takes the
    // buffer as it is, the room as the gap where typing goes. A larger text with less is copied
    // once into a buffer with that room, so that no keystroke after it has to grow the buffer.
    static constexpr std::size_t kSetTextRoom = std::size_t(1) << 16;
    void setText(std::u16string text);
    // Inserts at the end.
    void append(std::u16string_view text);
    // Removes everything from `size` on, as a program change (the user's undo is cleared).
    void truncate(std::size_t size);

    // --- The user's edits ------------------------------------------------------------------
    // `removed` characters at `position`, both cut to the text, replaced by `inserted`.
    void replace(std::size_t position, std::size_t removed, std::u16string_view inserted, EditKind kind);
    bool canUndo() const;
    bool canRedo() const;
    UndoResult undo();
    UndoResult redo();
    // The next edit starts a step of its own (the caret moved, the area lost the focus).
    void closeUndoStep();
    void clearUndo();

    void setListener(Listener listener) { listener_ = std::move(listener); }

    // Verifies every invariant (gap inside the buffer, the line index's blocks and sums, the index
    // equal to the lines of the text, the longest line) and throws std::logic_error naming the
    // first one broken.
    void check() const;

    // Bytes held: the buffer, the index and the undo history.
    std::size_t memoryUsed() const;

private:
    friend struct TextModelProbe;  // tests (text_model_p.h)

    std::size_t gapLength() const { return buffer_.size() - length_; }
    void moveGap(std::size_t to) const;
    void makeRoom(std::size_t characters);
    // The edit itself, with the line index and the notification: no undo.
    void apply(std::size_t position, std::size_t removed, std::u16string_view inserted);
    // Adds the line starts of text just inserted at `position` to the index.
    void indexInsertion(std::size_t position, std::u16string_view inserted);
    // The longest text of the lines first..last among those of `atLeast` characters or more.
    std::size_t longestIn(std::size_t first, std::size_t last, std::size_t atLeast) const;
    void notify(const ModelChange& change);

    // The buffer's characters: [0, gapStart_) and [gapStart_ + gapLength(), buffer_.size()).
    mutable std::u16string buffer_;
    mutable std::size_t gapStart_ = 0;
    std::size_t length_ = 0;
    LineIndex lines_;
    mutable std::size_t longest_ = 0;
    mutable bool longestKnown_ = true;

    struct Step;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    bool stepOpen_ = false;
    Listener listener_;
};

}  // namespace quillmark::text
