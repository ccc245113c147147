// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a text area laid out: each line cut into chunks of a few hundred characters, each
// chunk measured (guessed before) and laid out by Qt when it is seen, in the order the whole
// line shows them, and, when the area wraps, the rows of its lines.
//
// A line of ten million characters costs what its visible part costs: painting, the caret,
// clicks and the selection all go through the same chunks and offsets. A lone CR or LF is an
// ordinary character of its line, shown as a placeholder of no width.
#pragma once

#include <QFont>
#include <QInputMethodEvent>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "textarea/caret_motion.h"
#include "textarea/text_model.h"

class QTextLayout;
class QWidget;

namespace quillmark {

class LineLayout {
public:
    // A piece of a line laid out on its own: [start, start + length) of the line, in the line's
    // order, left to right or (a piece of a longer right-to-left stretch) right to left.
    struct Chunk {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        float width = -1;  // below 0 until measured
        std::uint32_t content = 0;  // a hash of its characters when cut, in a line with both directions
        bool rightToLeft = false;
    };
    // What the view knows of one line: its chunks, their widths and running sums, and the
    // layouts of the chunks drawn lately.
    struct LineView {
        std::size_t line = 0;
        std::size_t start = 0;   // in the text
        std::size_t length = 0;  // without the break
        std::vector<Chunk> chunks;
        // Whether the line holds text that runs right to left; then its chunks stand on screen in
        // `order` (left to right), and chunk c in place places[c].
        bool bothWays = false;
        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> places;
        // The chunks an edit changed so that they may no longer keep the line's order: cut again
        // (with their neighbours as far as needed) before the view is used next.
        std::size_t recutFrom = SIZE_MAX;
        std::size_t recutTo = 0;
        std::vector<double> sums;  // x where each place on screen starts, and the line's width last
        bool sumsDirty = true;
        double measuredWidth = 0;       // of the chunks measured
        std::size_t measuredChars = 0;  // and their characters
        double perCharacter = -1;       // the width guessed per character of a chunk not measured
        std::unordered_map<std::size_t, std::unique_ptr<QTextLayout>> layouts;  // by chunk
        // Wrapping: one layout of the whole line, its rows.
        std::unique_ptr<QTextLayout> wrapped;
        std::uint64_t used = 0;

        std::size_t chunkIn(std::size_t slot) const { return order.empty() ? slot : order[slot]; }
        std::size_t slotOf(std::size_t chunk) const { return places.empty() ? chunk : places[chunk]; }
        double left(std::size_t chunk) const { return sums[slotOf(chunk)]; }
        double right(std::size_t chunk) const { return sums[slotOf(chunk) + 1]; }
    };
    // A row on screen: a line, or with wrapping one of its rows.
    struct Row {
        std::size_t line = 0;
        int sub = 0;  // the row within the line (wrapping)
    };


    // Lays out `model`'s lines for `viewport`, `margin` pixels in from its sides; the preedit of
    // an input method goes in at `caret`.
    LineLayout(const text::TextModel& model, const text::CaretMotion& motion, const std::size_t& caret,
               QWidget* viewport, int margin);
    ~LineLayout();
    LineLayout(const LineLayout&) = delete;
    LineLayout& operator=(const LineLayout&) = delete;

    // The font, and the width it gives a character on average (the guess for what is not
    // measured); everything is laid out again.
    void setFont(const QFont& font, double averageWidth);
    // Whether lines wrap at the viewport's width, in rows.
    void setWrapping(bool wrap);
    bool wraps() const { return wrap_; }
    // The input method's text not yet committed, shown at the caret.
    void setPreedit(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes);
    const QString& preedit() const { return preedit_; }
    const QList<QInputMethodEvent::Attribute>& preeditAttributes() const { return preeditAttributes_; }

    // Follows a change of the model: an edit inside one line that neither makes nor takes a line
    // break keeps what is known of the other lines (then true), anything else forgets it all.
    bool follow(const text::ModelChange& change);
    void forget();
    // Keeps the chunks and layouts of the lines used last, a few hundred.
    void trimCache() const;

    LineView& lineView(std::size_t line) const;
    QTextLayout& chunkLayout(LineView& view, std::size_t chunk) const;
    // What Qt's layout is given of [from, from + length): breaks and the like as placeholders.
    QString displayText(std::size_t from, std::size_t length) const;
    void updateSums(LineView& view) const;
    std::size_t chunkAt(const LineView& view, std::size_t offset) const;
    std::size_t chunkAtX(LineView& view, double x) const;
    double xOf(std::size_t position) const;  // in the line, from its start
    std::size_t positionAtX(std::size_t line, double x) const;
    QTextLayout& wrappedLayout(LineView& view) const;
    // Where a position stands in a chunk's layout: a right-to-left chunk's begins after a mark.
    static int inLayout(bool rightToLeft, std::size_t offset) { return int(offset) + (rightToLeft ? 1 : 0); }

    // Rows: the lines, or with wrapping every row of each (only for texts of up to some tens of
    // thousands of characters: a larger one is shown unwrapped).
    bool hasRows() const { return !rows_.empty(); }
    std::size_t rowCount() const;
    Row rowAt(std::size_t index) const;
    std::size_t rowIndex(Row row) const;
    Row rowOf(std::size_t position) const;
    void rebuildRows();
    std::size_t rowStart(Row row) const;
    std::size_t rowEnd(Row row) const;
    double xInRow(Row row, std::size_t position) const;
    std::size_t positionInRow(Row row, double x) const;
    // The same on a cluster's edge, where the caret may stand.
    std::size_t positionAtPoint(Row row, double x) const;

private:
    void splitIntoChunks(LineView& view) const;
    void cutByDirection(LineView& view, std::size_t first, std::size_t last) const;  // chunks [first, last)
    void orderChunks(LineView& view) const;
    void checkDirections(LineView& view, std::size_t chunk) const;

    const text::TextModel& model_;
    const text::CaretMotion& motion_;
    const std::size_t& caret_;
    QWidget* viewport_;
    int margin_;
    QFont font_;
    double averageWidth_ = 7;
    bool wrap_ = false;
    QString preedit_;
    QList<QInputMethodEvent::Attribute> preeditAttributes_;

    mutable std::unordered_map<std::size_t, std::unique_ptr<LineView>> lines_;
    mutable std::uint64_t useCount_ = 0;
    std::vector<Row> rows_;  // wrapping only
    std::size_t knownLines_ = 1;  // the line count last seen
};

}  // namespace quillmark
