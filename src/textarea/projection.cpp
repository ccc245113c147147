// The projection of a text area's content into Qt's document and back.
#include "textarea/projection.h"

#include <algorithm>
#include <cassert>

#include "textarea/characters.h"

namespace quillmark::projection {

using text::CR;
using text::LF;
using text::Special;

// Writes at most one character per character of `content`, so `out` needs room for content.size()
// of them; the return value is how many were written. A CR LF takes one place instead of two:
// "a\r\nb" goes in as 4 characters and comes out as 3.
std::size_t project(std::u16string_view content, char16_t* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char16_t c = content[i];
        if (!text::mayBeSpecial(c)) {  // the common case
            out[n++] = c;
        } else if (c == CR) {
            const bool pair = i + 1 < content.size() && content[i + 1] == LF;
            out[n++] = pair ? text::kBlockBreak : text::kLoneCrShown;
            // Steps over the LF of the pair, which would otherwise be written again as a lone LF.
            i += pair ? 1 : 0;
        } else if (c == LF) {
            out[n++] = text::kLoneLfShown;
        } else {
            out[n++] = text::shownAs(c);
        }
    }
    return n;
}

std::u16string project(std::u16string_view content) {
    std::u16string out(content.size(), u'\0');
    out.resize(project(content, out.data()));
    return out;
}

bool showsAsItIs(std::u16string_view content) {
    const char16_t* p = content.data();
    const std::size_t n = content.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (!text::mayBeSpecial(c)) continue;
        if (c == CR && i + 1 < n && p[i + 1] == LF) {
            ++i;
            continue;
        }
        // NUL is never in a content; on its own it would show as it is.
        const Special kind = text::special(c);
        if (kind != Special::None && kind != Special::Nul) return false;
    }
    return true;
}

// Undoes project() except where it lost something: content from the placeholders' range was shown
// as U+FFFD and comes back as U+FFFD.
std::u16string contentOf(std::u16string_view view) {
    std::u16string out;
    // Each block break grows by one character, so this leaves room for one break in 32; more only
    // cost a reallocation.
    out.reserve(view.size() + view.size() / 32);
    for (const char16_t c : view) {
        if (c == text::kBlockBreak) {
            out.append(text::CRLF);
        } else if (c == text::kLoneCrShown) {
            out.push_back(CR);
        } else if (c == text::kLoneLfShown) {
            out.push_back(LF);
        } else if (c >= text::kBreakLikeShown && c < text::kBreakLikeShown + std::size(text::kBreakLike)) {
            out.push_back(text::kBreakLike[c - text::kBreakLikeShown]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// An index past the block's text, inside its break or just after it, lands on the start of the
// next block. With contentStart() 10, length 5 and position 8, index 15 gives 13, while 16 and 17
// both give 14.
std::size_t viewPosition(std::size_t index, const Block& block) {
    assert(index >= block.contentStart());
    const std::size_t offset = index - block.contentStart();
    return block.position + (offset <= block.length ? offset : block.length + 1);
}

// Takes the same excess off both counts: position 0, removed 11 and added 11 in a view of 10
// become 10 and 10.
ViewChange clippedTo(ViewChange change, int viewLength) {
    if (change.position + change.added > viewLength) {
        const int over = change.position + change.added - viewLength;
        change.added -= over;
        change.removed = std::max(0, change.removed - over);
    }
    return change;
}

Reconciled reconcile(std::u16string& content, std::size_t& shown, ViewChange change, const ViewAfter& view,
                     std::u16string_view addedView, ContentChange* applied) {
    if (change.position < 0 || change.added < 0 || change.removed < 0) return Reconciled::Mismatch;
    const int breaksAdded = view.lastBlock - view.firstBlock;
    // The block count changes by breaks added less breaks removed: going from 5 blocks to 4 with
    // none added means 1 removed.
    const int breaksRemoved = view.blocksBefore - view.blocks + breaksAdded;
    if (breaksRemoved < 0 || breaksRemoved > change.removed) return Reconciled::Mismatch;
    const std::size_t start = contentIndex(std::size_t(change.position), std::size_t(view.firstBlock));
    // A removed break counts once in change.removed but is two characters of content, hence the
    // extra one for each.
    const std::size_t end = start + std::size_t(change.removed) + std::size_t(breaksRemoved);
    // Must come before the substr and replace below, which rely on this range.
    if (end > shown) return Reconciled::Mismatch;

    const std::u16string_view old = std::u16string_view(content).substr(start, end - start);
    // Re-reading the text of a change of formats would turn content shown as U+FFFD into U+FFFD.
    if (change.removed == change.added && project(old) == addedView) return Reconciled::Unchanged;

    std::u16string inserted = contentOf(addedView);
    content.replace(start, end - start, inserted);
    // From here on `content` and `shown` are already altered, even when the check below returns
    // Mismatch; `applied` is then left unset.
    shown = shown - (end - start) + inserted.size();
    // The end of the view against the end of what it shows.
    if (shown != contentIndex(std::size_t(view.length), std::size_t(view.blocks - 1))) return Reconciled::Mismatch;
    if (applied != nullptr) *applied = {start, end - start, std::move(inserted)};
    return Reconciled::Applied;
}

// One character wider on each side, kept within the view: position 5 with 2 added in a view of 20
// gives 4 to 8.
ViewRange repairRange(ViewChange change, int viewLength) {
    return {std::max(change.position - 1, 0), std::min(change.position + change.added + 1, viewLength)};
}

}  // namespace quillmark::projection
