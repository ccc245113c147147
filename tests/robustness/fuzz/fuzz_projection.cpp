// A content, its projection into a simulated document, and random user edits of that document
// reported as Qt reports them: after each edit and its repair, the content equals the content
// edited directly, the document shows its projection, and view positions and content indexes
// map onto each other. A change the reconciliation cannot follow fails the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "textarea/projection.h"

namespace projection = quillmark::projection;

namespace {

constexpr char16_t CR = u'\r', LF = u'\n', kBreak = u'\u2029';

// --- The reference ------------------------------------------------------------------------

std::u16string refProject(std::u16string_view m) {
    std::u16string out;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const char16_t c = m[i];
        if (c == CR && i + 1 < m.size() && m[i + 1] == LF) {
            out += kBreak;
            ++i;
        } else if (c == CR) {
            out += u'\uFFF0';
        } else if (c == LF) {
            out += u'\uFFF1';
        } else if (c == 0x2028 || c == 0x2029) {
            out += char16_t(0xFFF2 + (c - 0x2028));
        } else if (c == 0xFDD0 || c == 0xFDD1) {
            out += char16_t(0xFFF4 + (c - 0xFDD0));
        } else if (c >= 0xFFF0 && c <= 0xFFF8) {
            out += u'\uFFFD';
        } else {
            out += c;
        }
    }
    return out;
}

// What a user's view text stands for: a placeholder for its character, a block break for CR LF.
std::u16string refContentOf(std::u16string_view v) {
    static const char16_t placeholders[] = {CR, LF, 0x2028, 0x2029, 0xFDD0, 0xFDD1};
    std::u16string out;
    for (const char16_t c : v) {
        if (c == kBreak) out += u"\r\n";
        else if (c >= 0xFFF0 && c <= 0xFFF5) out += placeholders[c - 0xFFF0];
        else out += c;
    }
    return out;
}

// What QTextDocument::setPlainText makes of a text with no U+0000: CR LF as one break.
std::u16string qtReading(std::u16string_view m) {
    std::u16string out;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] == CR && i + 1 < m.size() && m[i + 1] == LF) {
            out += kBreak;
            ++i;
        } else {
            out += m[i];
        }
    }
    return out;
}

// --- The simulated document -----------------------------------------------------------------

// Qt's document as far as the text area reads it: the text, in which U+2029 parts blocks.
struct Document {
    std::u16string text;

    int length() const { return int(text.size()); }
    int blockAt(int position) const { return int(std::count(text.begin(), text.begin() + position, kBreak)); }
    int blockCount() const { return blockAt(length()) + 1; }
    projection::Block block(int number) const {
        std::size_t start = 0;
        for (int n = 0; n < number; ++n) start = text.find(kBreak, start) + 1;
        const std::size_t end = std::min(text.find(kBreak, start), text.size());
        return {std::size_t(number), start, end - start};
    }
    std::size_t contentIndex(int position) const {
        return projection::contentIndex(std::size_t(position), std::size_t(blockAt(position)));
    }
};

// --- Inputs -------------------------------------------------------------------------------

// Up to maxLength characters drawn from the alphabet.
template <std::size_t N>
std::u16string someText(FuzzedDataProvider& input, const char16_t (&alphabet)[N], std::size_t maxLength) {
    std::u16string t;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, maxLength);
    for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i)
        t += alphabet[input.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
    return t;
}

std::u16string someContent(FuzzedDataProvider& input) {
    static const char16_t alphabet[] = {u'a', u'é', CR, LF, CR, LF, u'\u2028', u'\u2029', u'\uFDD0', u'\uFDD1',
                                        u'\uFFF0', u'\uFFF1', u'\uFFF2', u'\uFFF8', u'\uFFFD', u'\xD83D', u'\xDE00'};
    return someText(input, alphabet, 40);
}

// What a user can put into the document: typed letters, Enter (a block break), pasted
// projections (placeholders) and characters typed through an input method that the
// projection would show otherwise.
std::u16string someViewText(FuzzedDataProvider& input) {
    static const char16_t alphabet[] = {u'x', u'é', kBreak, kBreak, u'\uFFF0', u'\uFFF1', u'\uFFF0', u'\uFFF1',
                                        u'\uFFF2', u'\uFFF5', u'\uFFFD', u'\u2028', u'\uFFF7', u'\xD83D', u'\xDE00'};
    return someText(input, alphabet, 6);
}

// Every index maps to a view position and back; an index between a CR and its LF snaps to the
// start of the next block.
void checkPositions(const std::u16string& content, const Document& doc) {
    for (int n = 1; n < doc.blockCount(); ++n) {
        const std::size_t start = doc.block(n).contentStart();
        FUZZ_CHECK(start >= 2 && start <= content.size() && content[start - 2] == CR && content[start - 1] == LF);
    }
    int blockNumber = 0;
    for (std::size_t i = 0; i <= content.size(); ++i) {
        while (blockNumber + 1 < doc.blockCount() && doc.block(blockNumber + 1).contentStart() <= i) ++blockNumber;
        const projection::Block block = doc.block(blockNumber);
        // The block holds i, or i is the LF of its break.
        FUZZ_CHECK(i < block.contentStart() + block.length + 2 || blockNumber + 1 == doc.blockCount());
        const std::size_t position = projection::viewPosition(i, block);
        FUZZ_CHECK(position <= doc.text.size());
        const bool insideBreak = i == block.contentStart() + block.length + 1;
        FUZZ_CHECK(doc.contentIndex(int(position)) == (insideBreak ? i + 1 : i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::u16string content = someContent(input);
    Document doc{projection::project(content)};
    FUZZ_CHECK(doc.text == refProject(content));
    FUZZ_CHECK(projection::showsAsItIs(content) == (qtReading(content) == doc.text));
    std::size_t shown = content.size();

    for (int edit = 0; edit < 8 && input.remaining_bytes() > 0; ++edit) {
        // The user replaces [position, position + removed) of the document.
        const int position = input.ConsumeIntegralInRange<int>(0, doc.length());
        const int removed = input.ConsumeIntegralInRange<int>(0, doc.length() - position);
        const bool formatsOnly = input.ConsumeIntegralInRange<int>(0, 7) == 0;
        const std::u16string added = formatsOnly ? doc.text.substr(std::size_t(position), std::size_t(removed))
                                                 : someViewText(input);
        const std::size_t from = doc.contentIndex(position), to = doc.contentIndex(position + removed);
        const bool same = added == doc.text.substr(std::size_t(position), std::size_t(removed));
        const std::u16string expected =
            same ? content : content.substr(0, from) + refContentOf(added) + content.substr(to);

        const int blocksBefore = doc.blockCount();
        doc.text.replace(std::size_t(position), std::size_t(removed), added);
        projection::ViewChange reported{position, removed, int(added.size())};
        // Qt sometimes counts the final paragraph mark in a change that reaches the end.
        if (position + int(added.size()) == doc.length() && input.ConsumeBool()) {
            ++reported.removed;
            ++reported.added;
        }

        projection::ViewAfter view;
        view.length = doc.length();
        const projection::ViewChange change = projection::clippedTo(reported, view.length);
        FUZZ_CHECK(change.position == position && change.added == int(added.size()) && change.removed == removed);
        view.blocksBefore = blocksBefore;
        view.blocks = doc.blockCount();
        view.firstBlock = doc.blockAt(change.position);
        view.lastBlock = doc.blockAt(change.position + change.added);
        const projection::Reconciled result = projection::reconcile(
            content, shown, change, view, std::u16string_view(doc.text).substr(std::size_t(position), added.size()));
        FUZZ_CHECK(result != projection::Reconciled::Mismatch);
        FUZZ_CHECK((result == projection::Reconciled::Unchanged) == same);
        FUZZ_CHECK(content == expected);
        FUZZ_CHECK(shown == content.size());

        // The repair around the change, as the text area does it.
        if (result == projection::Reconciled::Applied) {
            const projection::ViewRange around = projection::repairRange(change, view.length);
            const std::size_t repairFrom = doc.contentIndex(around.from), repairTo = doc.contentIndex(around.to);
            const std::u16string shownThere =
                projection::project(std::u16string_view(content).substr(repairFrom, repairTo - repairFrom));
            doc.text.replace(std::size_t(around.from), std::size_t(around.to - around.from), shownThere);
        }
        FUZZ_CHECK(doc.text == refProject(content));
        FUZZ_CHECK(projection::contentOf(doc.text) == refContentOf(doc.text));
        checkPositions(content, doc);
    }
    return 0;
}
