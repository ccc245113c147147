// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a text area: the gap buffer, the line index, the undo history.
#include "textarea/text_model.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "platform/platform.h"
#include "textarea/char_scan.h"
#include "text/characters.h"
#include "textarea/text_rules.h"

namespace quillmark::text {

// --- LineIndex ---------------------------------------------------------------------------------

namespace {

// Lines per block. An edit rewrites one block, so the largest block bounds its cost; a block
// that outgrows kBlockMax is cut into blocks of kBlockTarget, one that shrinks under kBlockMin
// joins a neighbour, so that a change of the block list (and the rebuild of the tree over it)
// comes only after a couple of hundred lines were added or removed there.
constexpr std::size_t kBlockMax = 512;
constexpr std::size_t kBlockTarget = 256;
constexpr std::size_t kBlockMin = 64;

}  // namespace

struct LineIndex::Impl {
    // Line lengths with their breaks. A text holds at most 64 Mi characters, so 32 bits hold any.
    struct Block {
        std::vector<std::uint32_t> lengths;
        std::uint64_t chars = 0;
        std::uint32_t longest = 0;

        void sum() {
            chars = 0;
            longest = 0;
            for (const std::uint32_t length : lengths) {
                chars += length;
                longest = std::max(longest, length);
            }
        }
    };
    struct Node {
        std::uint64_t chars = 0;
        std::uint64_t lines = 0;
    };
    // A line: its block, its place there, its number and its start.
    struct Place {
        std::size_t block = 0;
        std::size_t offset = 0;
        std::size_t line = 0;
        std::size_t start = 0;
    };

    std::vector<Block> blocks;
    std::vector<Node> tree;  // a Fenwick tree of the blocks' sums, from 1
    std::size_t topStep = 1;
    std::size_t size = 0;
    std::size_t count = 0;

    Impl() { reset(); }

    void reset() {
        blocks.assign(1, Block{{0}, 0, 0});
        size = 0;
        count = 1;
        rebuild();
    }

    std::uint32_t length(const Place& p) const { return blocks[p.block].lengths[p.offset]; }

    void rebuild() {
        const std::size_t n = blocks.size();
        tree.assign(n + 1, Node{});
        for (std::size_t i = 1; i <= n; ++i) {
            tree[i].chars += blocks[i - 1].chars;
            tree[i].lines += blocks[i - 1].lengths.size();
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= n) {
                tree[parent].chars += tree[i].chars;
                tree[parent].lines += tree[i].lines;
            }
        }
        topStep = std::bit_floor(n);
    }

    // Deltas wrap around as unsigned numbers do, which adds a negative one.
    void add(std::size_t block, std::uint64_t chars, std::uint64_t lines) {
        for (std::size_t i = block + 1; i < tree.size(); i += i & (~i + 1)) {
            tree[i].chars += chars;
            tree[i].lines += lines;
        }
    }

    // The last block whose sums before it, added up, still keep `fits`: the block, and the
    // lines and characters before it.
    template <typename Fits>
    std::tuple<std::size_t, std::uint64_t, std::uint64_t> descend(Fits fits) const {
        std::size_t b = 0;
        Node before;
        for (std::size_t step = topStep; step > 0; step >>= 1) {
            if (b + step < tree.size() &&
                fits(Node{before.chars + tree[b + step].chars, before.lines + tree[b + step].lines})) {
                b += step;
                before.lines += tree[b].lines;
                before.chars += tree[b].chars;
            }
        }
        return {b, before.lines, before.chars};
    }

    // Line `line`, which exists.
    Place byLine(std::size_t line) const {
        auto [b, lines, chars] = descend([line](const Node& before) { return before.lines <= line; });
        const std::vector<std::uint32_t>& v = blocks[b].lengths;
        const std::size_t offset = line - lines;
        std::size_t start = chars;
        for (std::size_t i = 0; i < offset; ++i) start += v[i];
        return {b, offset, line, start};
    }

    // The line whose start is the last at or before `position`.
    Place byPosition(std::size_t position) const {
        auto [b, lines, chars] = descend([position](const Node& before) { return before.chars <= position; });
        if (b == blocks.size()) {  // at or past the end: the last block
            --b;
            lines -= blocks[b].lengths.size();
            chars -= blocks[b].chars;
        }
        const std::vector<std::uint32_t>& v = blocks[b].lengths;
        std::size_t offset = 0;
        std::size_t start = chars;
        while (offset + 1 < v.size() && start + v[offset] <= position) start += v[offset++];
        return {b, offset, std::size_t(lines) + offset, start};
    }

    // Cuts block b into blocks of about kBlockTarget lines.
    void split(std::size_t b) {
        std::vector<std::uint32_t> all = std::move(blocks[b].lengths);
        const std::size_t pieces = (all.size() + kBlockTarget - 1) / kBlockTarget;
        std::vector<Block> made(pieces);
        std::size_t from = 0;
        for (std::size_t k = 0; k < pieces; ++k) {
            const std::size_t to = all.size() * (k + 1) / pieces;
            made[k].lengths.assign(all.begin() + std::ptrdiff_t(from), all.begin() + std::ptrdiff_t(to));
            made[k].sum();
            from = to;
        }
        blocks[b] = std::move(made[0]);
        blocks.insert(blocks.begin() + std::ptrdiff_t(b) + 1, std::make_move_iterator(made.begin() + 1),
                      std::make_move_iterator(made.end()));
    }

    // Brings block b back within its bounds; true when the block list changed.
    bool normalize(std::size_t b) {
        const std::size_t n = blocks[b].lengths.size();
        if (n > kBlockMax) {
            split(b);
            return true;
        }
        if (n >= kBlockMin || blocks.size() == 1) return false;
        const std::size_t low = b + 1 < blocks.size() ? b : b - 1;
        std::vector<std::uint32_t>& into = blocks[low].lengths;
        const std::vector<std::uint32_t>& next = blocks[low + 1].lengths;
        into.insert(into.end(), next.begin(), next.end());
        blocks.erase(blocks.begin() + std::ptrdiff_t(low) + 1);
        blocks[low].sum();
        if (blocks[low].lengths.size() > kBlockMax) split(low);
        return true;
    }

    // Lines first..last become lines of the n lengths given (n >= 1).
    void replace(std::size_t first, std::size_t last, const std::uint32_t* lengths, std::size_t n) {
        const Place a = byLine(first);
        const Place z = first == last ? a : byLine(last);
        std::uint64_t added = 0;
        for (std::size_t i = 0; i < n; ++i) added += lengths[i];
        const std::uint64_t taken = z.start + length(z) - a.start;
        size = std::size_t(size + added - taken);
        count = count + n - (last - first + 1);

        if (a.block == z.block) {
            Block& block = blocks[a.block];
            std::vector<std::uint32_t>& v = block.lengths;
            const std::size_t replaced = z.offset - a.offset + 1;
            const auto at = v.begin() + std::ptrdiff_t(a.offset);
            const std::size_t common = std::min(replaced, n);
            std::copy(lengths, lengths + common, at);
            if (n > replaced)
                v.insert(at + std::ptrdiff_t(common), lengths + common, lengths + n);
            else if (n < replaced)
                v.erase(at + std::ptrdiff_t(common), at + std::ptrdiff_t(replaced));
            block.sum();
            if (normalize(a.block))
                rebuild();
            else
                add(a.block, added - taken, std::uint64_t(n) - replaced);
            return;
        }

        // Across blocks: the first keeps its head and takes the new lengths, the last keeps its
        // tail, those between go.
        Block& head = blocks[a.block];
        head.lengths.resize(a.offset);
        head.lengths.insert(head.lengths.end(), lengths, lengths + n);
        head.sum();
        Block& tail = blocks[z.block];
        tail.lengths.erase(tail.lengths.begin(), tail.lengths.begin() + std::ptrdiff_t(z.offset) + 1);
        tail.sum();
        const bool tailEmpty = tail.lengths.empty();
        blocks.erase(blocks.begin() + std::ptrdiff_t(a.block) + 1,
                     blocks.begin() + std::ptrdiff_t(z.block) + (tailEmpty ? 1 : 0));
        if (!tailEmpty) normalize(a.block + 1);
        normalize(a.block);
        rebuild();
    }

    void assign(const std::vector<std::size_t>& starts, std::size_t textSize) {
        if (starts.empty() || starts[0] != 0 || starts.back() > textSize)
            throw std::invalid_argument("line index: the starts must begin at 0 and stay inside the text");
        for (std::size_t i = 1; i < starts.size(); ++i)
            if (starts[i] <= starts[i - 1]) throw std::invalid_argument("line index: the starts must increase");
        const std::size_t n = starts.size();
        const std::size_t pieces = (n + kBlockTarget - 1) / kBlockTarget;
        blocks.assign(pieces, Block{});
        std::size_t line = 0;
        for (std::size_t k = 0; k < pieces; ++k) {
            const std::size_t to = n * (k + 1) / pieces;
            Block& block = blocks[k];
            block.lengths.reserve(to - line);
            for (; line < to; ++line)
                block.lengths.push_back(std::uint32_t((line + 1 < n ? starts[line + 1] : textSize) - starts[line]));
            block.sum();
        }
        size = textSize;
        count = n;
        rebuild();
    }
};

LineIndex::LineIndex() : impl_(std::make_unique<Impl>()) {}
LineIndex::~LineIndex() = default;
LineIndex::LineIndex(LineIndex&&) noexcept = default;
LineIndex& LineIndex::operator=(LineIndex&&) noexcept = default;

void LineIndex::assign(const std::vector<std::size_t>& starts, std::size_t size) { impl_->assign(starts, size); }

std::size_t LineIndex::count() const { return impl_->count; }

std::size_t LineIndex::textSize() const { return impl_->size; }

std::size_t LineIndex::start(std::size_t line) const {
    return line < impl_->count ? impl_->byLine(line).start : impl_->size;
}

std::size_t LineIndex::lineAt(std::size_t position) const { return impl_->byPosition(position).line; }

void LineIndex::inserted(std::size_t position, std::size_t length, const std::vector<std::size_t>& newStarts) {
    if (position > impl_->size) throw std::out_of_range("line index: insertion past the end");
    if (length == 0) {
        if (!newStarts.empty()) throw std::invalid_argument("line index: a line start in nothing inserted");
        return;
    }
    const Impl::Place line = impl_->byPosition(position);
    std::vector<std::uint32_t> pieces;
    pieces.reserve(newStarts.size() + 1);
    std::size_t previous = line.start;
    for (const std::size_t start : newStarts) {
        if (start <= position || start > position + length || start <= previous)
            throw std::invalid_argument("line index: new starts must increase inside the insertion");
        pieces.push_back(std::uint32_t(start - previous));
        previous = start;
    }
    pieces.push_back(std::uint32_t(line.start + impl_->length(line) + length - previous));
    impl_->replace(line.line, line.line, pieces.data(), pieces.size());
}

void LineIndex::removed(std::size_t position, std::size_t length) {
    if (position > impl_->size || length > impl_->size - position)
        throw std::out_of_range("line index: removal past the end");
    if (length == 0) return;
    const Impl::Place first = impl_->byPosition(position);
    const Impl::Place last = impl_->byPosition(position + length);
    const auto joined = std::uint32_t(last.start + impl_->length(last) - length - first.start);
    impl_->replace(first.line, last.line, &joined, 1);
}

void LineIndex::eraseStart(std::size_t at) {
    const Impl::Place line = impl_->byPosition(at);
    if (line.start != at || line.line == 0) throw std::invalid_argument("line index: no line starts there");
    const Impl::Place before = impl_->byLine(line.line - 1);
    const auto joined = std::uint32_t(impl_->length(before) + impl_->length(line));
    impl_->replace(before.line, line.line, &joined, 1);
}

void LineIndex::insertStart(std::size_t at) {
    if (at > impl_->size) throw std::out_of_range("line index: a start past the end");
    const Impl::Place line = impl_->byPosition(at);
    if (line.start == at) throw std::invalid_argument("line index: a line starts there already");
    const std::uint32_t halves[] = {std::uint32_t(at - line.start),
                                    std::uint32_t(line.start + impl_->length(line) - at)};
    impl_->replace(line.line, line.line, halves, 2);
}

void LineIndex::forEachLine(std::size_t first, std::size_t last, std::size_t atLeast,
                            const std::function<void(std::size_t start, std::size_t length)>& visit) const {
    const Impl& d = *impl_;
    if (first >= d.count) return;
    last = std::min(last, d.count - 1);
    const Impl::Place from = d.byLine(first);
    std::size_t b = from.block, offset = from.offset, start = from.start, line = first;
    while (line <= last) {
        const Impl::Block& block = d.blocks[b];
        const std::size_t n = block.lengths.size();
        if (offset == 0 && block.longest < atLeast && line + n - 1 <= last) {
            start += block.chars;
            line += n;
        } else {
            for (; offset < n && line <= last; ++offset, ++line) {
                const std::uint32_t length = block.lengths[offset];
                if (length >= atLeast) visit(start, length);
                start += length;
            }
        }
        offset = 0;
        ++b;
    }
}

std::string LineIndex::fault() const {
    const Impl& d = *impl_;
    std::uint64_t chars = 0, lines = 0;
    for (std::size_t b = 0; b < d.blocks.size(); ++b) {
        const Impl::Block& block = d.blocks[b];
        const std::size_t n = block.lengths.size();
        if (n == 0 || n > kBlockMax || (n < kBlockMin && d.blocks.size() > 1))
            return "block " + std::to_string(b) + " holds " + std::to_string(n) + " lines";
        Impl::Block summed = block;
        summed.sum();
        if (summed.chars != block.chars) return "block " + std::to_string(b) + " has a wrong sum";
        if (summed.longest != block.longest) return "block " + std::to_string(b) + " has a wrong longest line";
        chars += block.chars;
        lines += n;
    }
    if (chars != d.size || lines != d.count) return "the blocks do not add up to the text";
    Impl fresh;
    fresh.blocks = d.blocks;
    fresh.rebuild();
    for (std::size_t i = 0; i < d.tree.size(); ++i)
        if (i >= fresh.tree.size() || fresh.tree[i].chars != d.tree[i].chars || fresh.tree[i].lines != d.tree[i].lines)
            return "the tree over the blocks has a wrong sum at " + std::to_string(i);
    return {};
}

void LineIndex::breakForTest(Break what) {
    Impl& d = *impl_;
    switch (what) {
        case Break::BlockTooLarge: d.blocks[0].lengths.insert(d.blocks[0].lengths.begin(), kBlockMax, 0); break;
        case Break::BlockSum: ++d.blocks[0].chars; break;
        case Break::BlockLongest: ++d.blocks[0].longest; break;
        case Break::TreeSum: ++d.tree.back().lines; break;
    }
}

std::size_t LineIndex::longestLength() const {
    std::uint32_t longest = 0;
    for (const Impl::Block& block : impl_->blocks) longest = std::max(longest, block.longest);
    return longest;
}

std::size_t LineIndex::memoryUsed() const {
    std::size_t bytes = sizeof(Impl) + impl_->blocks.capacity() * sizeof(Impl::Block) +
                        impl_->tree.capacity() * sizeof(Impl::Node);
    for (const Impl::Block& block : impl_->blocks) bytes += block.lengths.capacity() * sizeof(std::uint32_t);
    return bytes;
}

// --- TextModel ---------------------------------------------------------------------------------

namespace {

// The least gap a growing buffer leaves, and the most of a string's spare room setText turns into
// a gap (filling it costs a pass over it).
constexpr std::size_t kMinGap = 256;
constexpr std::size_t kMaxAdoptedGap = std::size_t(1) << 20;
static_assert(TextModel::kSetTextRoom <= kMaxAdoptedGap);
// Insertions are indexed this many characters at a time, so that a large paste or setText never
// holds all its line starts at once.
constexpr std::size_t kIndexChunk = std::size_t(1) << 20;
#ifndef NDEBUG
// Debug builds check every invariant after each edit, which costs a pass over the text; above this
// size they skip it, so that a debug build stays usable on large texts.
constexpr std::size_t kCheckedSize = 64 * 1024;
#endif

}  // namespace

struct TextModel::Step {
    struct Edit {
        std::size_t position = 0;
        std::u16string removed;
        std::u16string inserted;
    };
    EditKind kind = EditKind::Other;
    std::vector<Edit> edits;
};

TextModel::TextModel() = default;
TextModel::~TextModel() = default;

std::pair<std::u16string_view, std::u16string_view> TextModel::pieces(std::size_t from, std::size_t length) const {
    from = std::min(from, length_);
    length = std::min(length, length_ - from);
    const char16_t* data = buffer_.data();
    const std::size_t end = from + length;
    if (end <= gapStart_) return {{data + from, length}, {}};
    const std::size_t gap = gapLength();
    if (from >= gapStart_) return {{data + from + gap, length}, {}};
    return {{data + from, gapStart_ - from}, {data + gapStart_ + gap, end - gapStart_}};
}

void TextModel::copyTo(std::size_t from, std::size_t length, char16_t* out) const {
    const auto [first, second] = pieces(from, length);
    std::copy(first.begin(), first.end(), out);
    std::copy(second.begin(), second.end(), out + first.size());
}

std::u16string TextModel::substr(std::size_t from, std::size_t length) const {
    const auto [first, second] = pieces(from, length);
    std::u16string out;
    out.reserve(first.size() + second.size());
    out.append(first);
    out.append(second);
    return out;
}

std::u16string_view TextModel::contiguous() const {
    moveGap(length_);
    return {buffer_.data(), length_};
}

void TextModel::moveGap(std::size_t to) const {
    if (to == gapStart_) return;
    char16_t* data = buffer_.data();
    const std::size_t gap = gapLength();
    if (to < gapStart_)
        std::memmove(data + to + gap, data + to, (gapStart_ - to) * sizeof(char16_t));
    else
        std::memmove(data + gapStart_, data + gapStart_ + gap, (to - gapStart_) * sizeof(char16_t));
    gapStart_ = to;
}

void TextModel::makeRoom(std::size_t characters) {
    if (gapLength() >= characters) return;
    const std::size_t needed = length_ + characters;
    // A new buffer, written once: the text before the gap, the gap, the text after it. Large
    // pages, asked for before the first write, make a large text's growth far fewer page faults.
    std::u16string grown;
    grown.reserve(needed + needed / 2 + kMinGap);
    platform::preferLargePages(grown.data(), grown.capacity() * sizeof(char16_t));
    grown.append(buffer_.data(), gapStart_);
    grown.append(grown.capacity() - length_, NUL);
    grown.append(buffer_.data() + gapStart_ + gapLength(), length_ - gapStart_);
    buffer_.swap(grown);
}

// --- Lines ---------------------------------------------------------------------------------------

std::size_t TextModel::lineCount() const { return lines_.count(); }

std::size_t TextModel::lineStart(std::size_t line) const { return lines_.start(line); }

namespace {

// The length of a line's text, given the whole line with its break: a line has a break exactly
// when it ends in CR LF (the last line cannot, or a line would start after it).
template <typename At>
std::size_t textLength(std::size_t start, std::size_t length, At at) {
    if (length < 2 || at(start + length - 1) != LF || at(start + length - 2) != CR) return length;
    return length - 2 - (length >= 3 && at(start + length - 3) == CR ? 1 : 0);
}

}  // namespace

std::size_t TextModel::lineEnd(std::size_t line) const {
    if (line >= lines_.count()) return length_;
    const std::size_t start = lines_.start(line);
    const std::size_t next = line + 1 < lines_.count() ? lines_.start(line + 1) : length_;
    return start + textLength(start, next - start, [this](std::size_t i) { return at(i); });
}

std::size_t TextModel::lineOf(std::size_t position) const { return lines_.lineAt(position); }

std::size_t TextModel::longestLine() const {
    if (!longestKnown_) {
        // A line's text is its length less at most 3, so only lines within 3 of the longest
        // length count, and the blocks holding none are passed over.
        const std::size_t most = lines_.longestLength();
        std::size_t longest = 0;
        lines_.forEachLine(0, lines_.count() - 1, most >= 3 ? most - 3 : 0, [&](std::size_t start, std::size_t length) {
            longest = std::max(longest, textLength(start, length, [this](std::size_t i) { return at(i); }));
        });
        longest_ = longest;
        longestKnown_ = true;
    }
    return longest_;
}

std::size_t TextModel::longestIn(std::size_t first, std::size_t last, std::size_t atLeast) const {
    std::size_t longest = 0;
    lines_.forEachLine(first, last, atLeast, [&](std::size_t start, std::size_t length) {
        longest = std::max(longest, textLength(start, length, [this](std::size_t i) { return at(i); }));
    });
    return longest;
}

// --- Changes -------------------------------------------------------------------------------------

void TextModel::indexInsertion(std::size_t position, std::u16string_view inserted) {
    const char16_t before = position > 0 ? at(position - 1) : NUL;
    std::vector<std::size_t> starts;
    for (std::size_t from = 0; from < inserted.size(); from += kIndexChunk) {
        const std::size_t to = std::min(inserted.size(), from + kIndexChunk);
        starts.clear();
        forEachOf(inserted.data() + from, to - from, LF, [&](std::size_t at) {
            const std::size_t i = from + at;
            if ((i > 0 ? inserted[i - 1] : before) == CR) starts.push_back(position + i + 1);
        });
        lines_.inserted(position + from, to - from, starts);
    }
}

void TextModel::notify(const ModelChange& change) {
#ifndef NDEBUG
    if (length_ <= kCheckedSize) check();
#endif
    if (listener_) listener_(change);
}

void TextModel::setText(std::u16string text) {
    const std::size_t old = length_;
    const std::u16string removedHead = substr(0, ModelChange::kRemovedKept);
    length_ = text.size();
    gapStart_ = length_;
    // A small text grows at the first keystroke as cheaply as it is copied now.
    if (text.capacity() - length_ >= kSetTextRoom || length_ < kSetTextRoom) {
        buffer_ = std::move(text);
        buffer_.resize(std::min(buffer_.capacity(), length_ + kMaxAdoptedGap));
    } else {
        // The gap is made now, with the text, rather than by the first keystroke: a text given
        // without room is copied once, into a buffer on large pages.
        std::u16string roomy;
        roomy.reserve(length_ + kSetTextRoom);
        platform::preferLargePages(roomy.data(), roomy.capacity() * sizeof(char16_t));
        roomy.append(text);
        text = {};
        roomy.resize(roomy.capacity());
        buffer_ = std::move(roomy);
    }
    lines_ = LineIndex();
    indexInsertion(0, {buffer_.data(), length_});
    longestKnown_ = false;  // found on the first question: few lines are looked at
    clearUndo();
    notify(ModelChange{0, old, {buffer_.data(), length_}, true, removedHead});
}

void TextModel::append(std::u16string_view text) {
    clearUndo();
    apply(length_, 0, text);
}

void TextModel::truncate(std::size_t size) {
    if (size >= length_) return;
    clearUndo();
    apply(size, length_ - size, {});
}

void TextModel::apply(std::size_t position, std::size_t removed, std::u16string_view inserted) {
    if (removed == 0 && inserted.empty()) return;
    if (inserted.data() >= buffer_.data() && inserted.data() < buffer_.data() + buffer_.size()) {
        const std::u16string copy(inserted);  // a piece of this text, which the edit moves
        apply(position, removed, copy);
        return;
    }
    const std::u16string removedHead = substr(position, std::min(removed, ModelChange::kRemovedKept));
    const std::size_t end = position + removed;
    // The break whose LF is the first character after the edit can only change by it.
    const bool hadBreak = end >= 1 && end < length_ && at(end - 1) == CR && at(end) == LF;
    // Whether a line the edit touches was the longest, which then may shrink.
    bool touchedLongest = false;
    if (longestKnown_)
        touchedLongest = longestIn(lineOf(position), lineOf(end + 1), longest_) >= longest_;

    moveGap(position);
    makeRoom(inserted.size() > removed ? inserted.size() - removed : 0);
    length_ -= removed;
    std::copy(inserted.begin(), inserted.end(), buffer_.data() + gapStart_);
    gapStart_ += inserted.size();
    length_ += inserted.size();

    lines_.removed(position, removed);
    indexInsertion(position, inserted);
    const std::size_t after = position + inserted.size();
    const bool hasBreak = after >= 1 && after < length_ && at(after - 1) == CR && at(after) == LF;
    if (hadBreak && !hasBreak) lines_.eraseStart(after + 1);
    if (hasBreak && !hadBreak) lines_.insertStart(after + 1);

    if (longestKnown_) {
        const std::size_t longest = longestIn(lineOf(position), lineOf(after + 1), 0);
        if (!touchedLongest)
            longest_ = std::max(longest_, longest);
        else if (longest >= longest_)
            longest_ = longest;
        else
            longestKnown_ = false;
    }
    notify(ModelChange{position, removed, inserted, false, removedHead});
}

// --- The user's edits ----------------------------------------------------------------------------

void TextModel::replace(std::size_t position, std::size_t removed, std::u16string_view inserted, EditKind kind) {
    // A caller's fault: stopped where it is made in a build with assertions, kept inside the
    // text in any other.
    assert(position <= length_ && removed <= length_ - position);
    position = std::min(position, length_);
    removed = std::min(removed, length_ - position);
    if (removed == 0 && inserted.empty()) return;

    std::u16string removedText = substr(position, removed);
    Step::Edit* last = stepOpen_ && !undo_.empty() && undo_.back().kind == kind && kind != EditKind::Other
                           ? &undo_.back().edits.back()
                           : nullptr;
    bool joined = false;
    if (kind == EditKind::Continued && !undo_.empty()) {
        undo_.back().edits.push_back(Step::Edit{position, std::move(removedText), std::u16string(inserted)});
        joined = true;
    } else if (last && kind == EditKind::Typing) {
        if (removed == 0 && position == last->position + last->inserted.size()) {
            last->inserted.append(inserted);
            joined = true;
        }
    } else if (last && kind == EditKind::Deleting && inserted.empty() && last->inserted.empty()) {
        if (position + removed == last->position) {  // Backspace
            last->removed.insert(0, removedText);
            last->position = position;
            joined = true;
        } else if (position == last->position) {  // Delete
            last->removed.append(removedText);
            joined = true;
        }
    }
    if (!joined) {
        Step step{kind, {}};
        step.edits.push_back(Step::Edit{position, std::move(removedText), std::u16string(inserted)});
        undo_.push_back(std::move(step));
    }
    redo_.clear();
    stepOpen_ = kind != EditKind::Other && kind != EditKind::Continued;
    apply(position, removed, inserted);
}

bool TextModel::canUndo() const { return !undo_.empty(); }

bool TextModel::canRedo() const { return !redo_.empty(); }

UndoResult TextModel::undo() {
    if (undo_.empty()) return {};
    Step step = std::move(undo_.back());
    undo_.pop_back();
    stepOpen_ = false;
    for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
        apply(edit->position, edit->inserted.size(), edit->removed);
    const Step::Edit& first = step.edits.front();
    const UndoResult result{first.position, first.removed.size()};
    redo_.push_back(std::move(step));
    return result;
}

UndoResult TextModel::redo() {
    if (redo_.empty()) return {};
    Step step = std::move(redo_.back());
    redo_.pop_back();
    stepOpen_ = false;
    for (const Step::Edit& edit : step.edits) apply(edit.position, edit.removed.size(), edit.inserted);
    const Step::Edit& last = step.edits.back();
    const UndoResult result{last.position, last.inserted.size()};
    undo_.push_back(std::move(step));
    return result;
}

void TextModel::closeUndoStep() { stepOpen_ = false; }

void TextModel::clearUndo() {
    undo_.clear();
    redo_.clear();
    stepOpen_ = false;
}

// --- Checks --------------------------------------------------------------------------------------

void TextModel::check() const {
    const auto fail = [](const std::string& what) { throw std::logic_error("text model: " + what); };
    if (gapStart_ > length_ || length_ > buffer_.size()) fail("the gap lies outside the buffer");
    if (const std::string fault = lines_.fault(); !fault.empty()) fail("the line index: " + fault);
    if (lines_.textSize() != length_)
        fail("the line index holds " + std::to_string(lines_.textSize()) + " characters, the text " +
             std::to_string(length_));

    const std::u16string t = substr(0, length_);
    const std::vector<Line> all = lines(t);
    if (lines_.count() != all.size())
        fail("the line index holds " + std::to_string(lines_.count()) + " lines, the text " +
             std::to_string(all.size()));

    std::size_t line = 0, mostWithBreak = 0;
    bool same = true;
    lines_.forEachLine(0, all.size() - 1, 0, [&](std::size_t start, std::size_t length) {
        const std::size_t next = line + 1 < all.size() ? all[line + 1].start : t.size();
        if (start != all[line].start || start + length != next) same = false;
        mostWithBreak = std::max(mostWithBreak, length);
        ++line;
    });
    if (!same || line != all.size()) fail("the line index differs from the lines of the text");
    if (lines_.longestLength() != mostWithBreak) fail("the line index has a wrong longest line");

    // The lookups, on a sample of lines of a long text.
    std::vector<std::size_t> sample;
    for (std::size_t k = 0; k < all.size(); k += std::max<std::size_t>(1, all.size() / 64)) sample.push_back(k);
    sample.push_back(all.size() - 1);
    for (const std::size_t k : sample) {
        const Line& l = all[k];
        if (lineStart(k) != l.start) fail("wrong start of line " + std::to_string(k));
        if (lineEnd(k) != l.start + l.length) fail("wrong end of line " + std::to_string(k));
        if (lineOf(l.start) != k) fail("wrong line at the start of line " + std::to_string(k));
        if (k > 0 && lineOf(l.start - 1) != k - 1) fail("wrong line before the start of line " + std::to_string(k));
    }
    if (lineOf(length_) != all.size() - 1 || lineOf(length_ + 1) != all.size() - 1)
        fail("the end of the text is not on the last line");

    if (longestKnown_) {
        std::size_t longest = 0;
        for (const Line& l : all) longest = std::max(longest, l.length);
        if (longest != longest_)
            fail("the longest line is " + std::to_string(longest) + " long, not " + std::to_string(longest_));
    }
}

std::size_t TextModel::memoryUsed() const {
    std::size_t bytes = buffer_.capacity() * sizeof(char16_t) + lines_.memoryUsed();
    for (const std::vector<Step>* steps : {&undo_, &redo_}) {
        bytes += steps->capacity() * sizeof(Step);
        for (const Step& step : *steps) {
            bytes += step.edits.capacity() * sizeof(Step::Edit);
            for (const Step::Edit& edit : step.edits)
                bytes += (edit.removed.capacity() + edit.inserted.capacity()) * sizeof(char16_t);
        }
    }
    return bytes;
}

}  // namespace quillmark::text
