// The projection of a text area's content into Qt's document (the view) and back: no Qt.
//
// Each CR LF is a block break (U+2029); a lone CR shows as U+FFF0 and a lone LF as U+FFF1 (both
// invisible and zero-width); U+2028, U+2029, U+FDD0 and U+FDD1, which Qt would take for breaks,
// show as U+FFF2..U+FFF5; a content character that is itself one of U+FFF0..U+FFF8 shows as
// U+FFFD (see characters.h). Everything else maps one to one, so
//     content index = view position + block number,
// and a block starts at the content index right after a CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark::projection {

// Writes what the view shows for `content` to `out`, which has room for content.size()
// characters; returns how many it wrote (one less per CR LF).
std::size_t project(std::u16string_view content, char16_t* out);
std::u16string project(std::u16string_view content);

// Whether Qt's plain-text reading of `content` (CR LF as one break) is its projection: no lone
// CR or LF and no character the projection replaces.
bool showsAsItIs(std::u16string_view content);

// The content of view text: the inverse of the projection, but for U+FFFD, which stays.
std::u16string contentOf(std::u16string_view view);

// --- Positions ----------------------------------------------------------------------------

// A block of the view: its number, its first view position and its length without its break.
struct Block {
    std::size_t number = 0;
    std::size_t position = 0;
    std::size_t length = 0;
    std::size_t contentStart() const { return position + number; }
};

constexpr std::size_t contentIndex(std::size_t viewPosition, std::size_t blockNumber) {
    return viewPosition + blockNumber;
}

// The view position of a content index in `block`, the last block that starts at or before it.
// An index between the CR and the LF of the break snaps to the start of the next block.
std::size_t viewPosition(std::size_t index, const Block& block);

// --- A change of the view -----------------------------------------------------------------

// A change as QTextDocument::contentsChange reports it: `removed` view characters at `position`
// replaced by `added` ones.
struct ViewChange {
    int position = 0;
    int removed = 0;
    int added = 0;
};

// Qt sometimes counts the hidden final paragraph mark in a change: the change within the
// `viewLength` characters of the view.
ViewChange clippedTo(ViewChange change, int viewLength);

// The view after a change, read from the document.
struct ViewAfter {
    int length = 0;        // characters, without the final paragraph mark
    int blocksBefore = 0;  // the block count before the change
    int blocks = 0;        // and after it
    int firstBlock = 0;    // the block holding the change's position
    int lastBlock = 0;     // the block holding the position right after the added characters
};

// What a change did to the content, or that it cannot have come from the view showing it.
enum class Reconciled {
    Applied,    // the content and `shown` follow the view again
    Unchanged,  // a change of formats only, which reports the text as replaced by itself
    Mismatch,   // the change does not fit the content: the caller must repair
};

// Applies a clipped change of the view to the content, whose first `shown` characters the view
// shows; `addedView` is the view's text of the added characters. Content characters shown as
// U+FFFD are never read back: a change that replaces text by the same view text is Unchanged.
// Mismatch may leave the content changed.
// `applied`, when given, learns what an Applied change did to the content.
struct ContentChange {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::u16string inserted;
};
Reconciled reconcile(std::u16string& content, std::size_t& shown, ViewChange change, const ViewAfter& view,
                     std::u16string_view addedView, ContentChange* applied = nullptr);

// The view range to compare with the projection of its content after an applied change: a
// lone CR and a lone LF brought together by it are a break, shown as U+2029.
struct ViewRange {
    int from = 0;
    int to = 0;
};
ViewRange repairRange(ViewChange change, int viewLength);

}  // namespace quillmark::projection
