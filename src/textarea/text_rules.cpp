// SPDX-License-Identifier: GPL-3.0-or-later
// The content rules of a text area.
#include "textarea/text_rules.h"

#include <algorithm>

#include "textarea/char_scan.h"

namespace quillmark::text {
namespace {

// Calls visit(line, nextStart) for every line as cut, the last one (nextStart == npos) included.
// Stops early when visit returns false.
template <typename Visit>
void forEachLine(std::u16string_view content, Visit visit) {
    std::size_t start = 0;
    // Only an LF right after a CR cuts a line; for any other LF the search goes on with start
    // unchanged, so that LF stays inside its line.
    for (std::size_t lf = content.find(LF); lf != std::u16string_view::npos;
         lf = content.find(LF, lf + 1)) {
        if (lf == 0 || content[lf - 1] != CR || lf - 1 < start) continue;
        std::size_t breakStart = lf - 1;
        // Takes in the first CR of CR CR LF. The test against start also keeps the read in bounds
        // when the break opens the content. For "a CR CR LF b", lf is 3 and breakStart goes from 2
        // to 1, which gives the line {0, 1} and the next start 4.
        if (breakStart > start && content[breakStart - 1] == CR) --breakStart;
        if (!visit(Line{start, breakStart - start}, lf + 1)) return;
        start = lf + 1;
    }
    // After a final CR LF, start equals the size, so the last line visited is empty.
    visit(Line{start, content.size() - start}, std::u16string_view::npos);
}

}  // namespace

std::u16string forSetText(std::u16string_view text) {
    std::u16string out(text);
    rewriteForSetText(out, reserveRoom);
    return out;
}

bool rewriteForSetText(std::u16string& text, MakeRoom makeRoom) {
    // First the places of the lone breaks, U+0000 replaced on the way.
    std::vector<std::size_t> lone;
    bool replaced = false;
    char16_t* p = text.data();
    const std::size_t n = text.size();
    forEachAtMost(p, n, CR, [&](std::size_t i) {
        switch (special(p[i])) {
            case Special::Nul:
                p[i] = kReplacement;
                replaced = true;
                break;
            case Special::Cr:
                // In CR CR LF the first CR is followed by a CR, so it counts as lone, while the
                // second is already paired.
                if (i + 1 == n || p[i + 1] != LF) lone.push_back(i);
                break;
            case Special::Lf:
                if (i == 0 || p[i - 1] != CR) lone.push_back(i);
                break;
            default:
                break;
        }
    });
    if (lone.empty()) return replaced;
    // Then each lone CR or LF becomes CR LF, from the back: every character moves once.
    makeRoom(text, n + lone.size());
    // Room is made first so that the caller's choice of memory governs the growth. The resize
    // follows, and p is taken again because the buffer may have moved.
    text.resize(n + lone.size());
    p = text.data();
    std::size_t read = n, write = n + lone.size();
    // write - read is the number of lone breaks still to expand, so writing never overtakes text
    // not yet read. With "a LF b", b moves from 2 to 3, LF goes to 2 and CR to 1; the text before
    // the first lone break is already in place.
    for (auto at = lone.rbegin(); at != lone.rend(); ++at) {
        const std::size_t after = *at + 1;
        std::copy_backward(p + after, p + read, p + write);
        write -= read - after;
        p[--write] = LF;
        p[--write] = CR;
        read = *at;
    }
    return true;
}

std::vector<Line> lines(std::u16string_view content) {
    std::vector<Line> result;
    forEachLine(content, [&](Line line, std::size_t) {
        result.push_back(line);
        return true;
    });
    return result;
}

std::size_t lineCount(std::u16string_view content) {
    std::size_t count = 0;
    bool lastEmpty = false;
    forEachLine(content, [&](Line line, std::size_t) {
        ++count;
        lastEmpty = line.length == 0;
        return true;
    });
    // At least one line is visited, so count - 1 cannot wrap. "a CR LF" is cut into two lines, the
    // last one empty, and gives 1.
    return lastEmpty ? count - 1 : count;
}

std::vector<std::u16string> readLines(std::u16string_view content) {
    std::vector<std::u16string> result;
    forEachLine(content, [&](Line line, std::size_t next) {
        // Only an empty last line is dropped; empty lines that end in a break are kept.
        if (next == std::u16string_view::npos && line.length == 0) return false;
        result.emplace_back(content.substr(line.start, std::min(line.length, kMaxReadLine)));
        return true;
    });
    return result;
}

std::size_t grownCapacity(std::size_t capacity, std::size_t size) {
    // A capacity of 100 becomes 150 for a size of 101, but 400 for a size of 400.
    return std::max(size, capacity + capacity / 2);
}

void reserveRoom(std::u16string& content, std::size_t size) {
    if (size > content.capacity()) content.reserve(grownCapacity(content.capacity(), size));
}

void appendLine(std::u16string& content, std::u16string_view s, MakeRoom makeRoom) {
    // s must not view content itself, as making room can move the buffer.
    makeRoom(content, content.size() + s.size() + CRLF.size());
    // Content that ends with a break still does afterwards, and content that doesn't still
    // doesn't, unless s itself ends with CR LF.
    if (content.empty() || content.ends_with(CRLF)) {
        content.append(s);
        content.append(CRLF);
    } else {
        content.append(CRLF);
        content.append(s);
    }
}

void appendLinesOf(std::u16string& content, std::u16string_view other, MakeRoom makeRoom) {
    // Appending to itself would read from the string being grown.
    if (other.data() >= content.data() && other.data() <= content.data() + content.size()) {
        const std::u16string copy(other);
        return appendLinesOf(content, copy, makeRoom);
    }
    // Each line adds one CR LF, at most one more than the breaks in other, so this one request
    // covers all the appends below.
    makeRoom(content, content.size() + other.size() + CRLF.size());
    forEachLine(other, [&](Line line, std::size_t next) {
        if (next == std::u16string_view::npos && line.length == 0) return false;
        appendLine(content, other.substr(line.start, std::min(line.length, kMaxReadLine)), makeRoom);
        return true;
    });
}

std::size_t lineOfChar(std::u16string_view content, std::size_t i) {
    std::size_t index = 0;
    forEachLine(content, [&](Line, std::size_t next) {
        if (next == std::u16string_view::npos || i < next) return false;
        ++index;
        return true;
    });
    return index;
}

std::size_t startOfLine(std::u16string_view content, std::size_t n) {
    std::size_t index = 0;
    // Stays the answer when the walk ends before reaching line n.
    std::size_t result = content.size();
    forEachLine(content, [&](Line line, std::size_t) {
        if (index++ < n) return true;
        result = line.start;
        return false;
    });
    return result;
}

namespace {

// The text with one ASCII range shifted, written once through a small block in the cache.
std::u16string shiftedAscii(std::u16string_view text, char16_t first, char16_t last, int by, MakeRoom makeRoom) {
    std::u16string out;
    // Reserving the full size first lets the blocks be appended without growing the string again.
    makeRoom(out, text.size());
    constexpr std::size_t kBlock = 4096;
    char16_t block[kBlock];
    for (std::size_t at = 0; at < text.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, text.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t c = text[at + i];
            block[i] = c >= first && c <= last ? char16_t(c + by) : c;
        }
        out.append(block, n);
    }
    return out;
}

}  // namespace

std::u16string toUpperAscii(std::u16string_view text, MakeRoom makeRoom) {
    return shiftedAscii(text, u'a', u'z', -32, makeRoom);
}

std::u16string toLowerAscii(std::u16string_view text, MakeRoom makeRoom) {
    return shiftedAscii(text, u'A', u'Z', 32, makeRoom);
}

}  // namespace quillmark::text
