// SPDX-License-Identifier: GPL-3.0-or-later
// The text model driven by a script of operations read from the input: set text, append, the
// user's edits of each kind, undo, redo, closing a step. After each one every invariant holds,
// the text equals a plain string edited the same way, its lines equal the lines cut from that
// string, undo and redo land on the texts the steps began and ended with, and the changes the
// listener heard rebuild the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "check.h"
#include "textarea/text_model.h"

namespace text = quillmark::text;

namespace {

constexpr char16_t CR = u'\r', LF = u'\n';

// --- The reference ------------------------------------------------------------------------

// Line starts: 0 and after every CR LF.
std::vector<std::size_t> refStarts(std::u16string_view t) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i - 1] == CR && t[i] == LF) starts.push_back(i + 1);
    return starts;
}

// Where line n's text ends: before its CR LF and one CR more right before it, if inside the line.
std::size_t refLineEnd(std::u16string_view t, const std::vector<std::size_t>& starts, std::size_t n) {
    if (n + 1 >= starts.size()) return t.size();
    std::size_t end = starts[n + 1] - 2;
    if (end > starts[n] && t[end - 1] == CR) --end;
    return end;
}

// The text, and the texts before each undo step; an edit joins the step before when it continues
// it: typing right where the typing ended, deleting next to where the deleting was.
struct Reference {
    std::u16string text;
    std::vector<std::u16string> undo, redo;
    bool open = false;
    text::EditKind kind = text::EditKind::Other;
    std::size_t typedEnd = 0, deletedAt = 0;
    bool insertedNothing = false;

    void edit(std::size_t p, std::size_t r, const std::u16string& inserted, text::EditKind k) {
        p = std::min(p, text.size());
        r = std::min(r, text.size() - p);
        if (r == 0 && inserted.empty()) return;
        const bool joins = open && !undo.empty() && k == kind &&
                           ((k == text::EditKind::Typing && r == 0 && p == typedEnd) ||
                            (k == text::EditKind::Deleting && inserted.empty() && insertedNothing &&
                             (p + r == deletedAt || p == deletedAt)));
        if (!joins) {
            undo.push_back(text);
            insertedNothing = inserted.empty();
        }
        redo.clear();
        text.replace(p, r, inserted);
        open = k != text::EditKind::Other;
        kind = k;
        typedEnd = p + inserted.size();
        deletedAt = p;
    }
    void program(std::u16string t) {
        text = std::move(t);
        undo.clear();
        redo.clear();
        open = false;
    }
};

// --- Inputs -------------------------------------------------------------------------------

std::u16string someText(FuzzedDataProvider& input, std::size_t most) {
    static const char16_t alphabet[] = {CR, CR, LF, LF, u'a', u'a', u'b', u'\xD83D', u'\xDE00', u'\0'};
    std::u16string t;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, most);
    for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i)
        t += alphabet[input.ConsumeIntegralInRange<std::size_t>(0, std::size(alphabet) - 1)];
    return t;
}

text::EditKind someKind(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return text::EditKind::Typing;
        case 1: return text::EditKind::Deleting;
        default: return text::EditKind::Other;
    }
}

void checkModel(const text::TextModel& model, const Reference& ref, const std::u16string& heard,
                FuzzedDataProvider& input) {
    try {
        model.check();
    } catch (const std::logic_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(!"the model's invariants hold");
    }
    const std::u16string& t = ref.text;
    FUZZ_CHECK(model.size() == t.size());
    FUZZ_CHECK(model.substr(0, t.size()) == t);
    FUZZ_CHECK(heard == t);
    const std::vector<std::size_t> starts = refStarts(t);
    FUZZ_CHECK(model.lineCount() == starts.size());
    for (int k = 0; k < 3; ++k) {
        const auto n = input.ConsumeIntegralInRange<std::size_t>(0, starts.size());
        FUZZ_CHECK(model.lineStart(n) == (n < starts.size() ? starts[n] : t.size()));
        FUZZ_CHECK(model.lineEnd(n) == refLineEnd(t, starts, n));
        const auto i = input.ConsumeIntegralInRange<std::size_t>(0, t.size() + 1);
        const std::size_t line = std::size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
        FUZZ_CHECK(model.lineOf(i) == line);
    }
    if (input.ConsumeBool()) {
        std::size_t longest = 0;
        for (std::size_t n = 0; n < starts.size(); ++n) longest = std::max(longest, refLineEnd(t, starts, n) - starts[n]);
        FUZZ_CHECK(model.longestLine() == longest);
    }
    FUZZ_CHECK(model.canUndo() == !ref.undo.empty());
    FUZZ_CHECK(model.canRedo() == !ref.redo.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    text::TextModel model;
    Reference ref;
    std::u16string heard;
    std::size_t caret = 0;
    model.setListener([&](const text::ModelChange& change) {
        if (change.whole) {
            heard = change.inserted;
        } else {
            FUZZ_CHECK(change.position <= heard.size() && change.removed <= heard.size() - change.position);
            heard.replace(change.position, change.removed, change.inserted);
        }
    });

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 9)) {
            case 0: {
                // Now and then a text of many lines, so that the index holds several blocks.
                std::u16string t = someText(input, 24);
                if (input.ConsumeBool()) {
                    const std::u16string line = t + u"\r\n";
                    t.clear();
                    for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 1500); n > 0; --n) t += line;
                }
                ref.program(t);
                model.setText(std::move(t));
                break;
            }
            case 1: {
                const std::u16string t = someText(input, 8);
                model.append(t);
                ref.program(ref.text + t);
                break;
            }
            case 2: case 3: case 4: case 5: {
                // Half of the edits at the caret or just before it, where they may continue a step.
                std::size_t r = input.ConsumeIntegralInRange<std::size_t>(0, 6);
                std::size_t p = 0;
                switch (input.ConsumeIntegralInRange<int>(0, 3)) {
                    case 0: p = caret; break;
                    case 1: p = caret >= r ? caret - r : 0; break;
                    default: p = input.ConsumeIntegralInRange<std::size_t>(0, ref.text.size() + 1); break;
                }
                // Inside the text, as replace asks of its callers.
                p = std::min(p, ref.text.size());
                r = std::min(r, ref.text.size() - p);
                const text::EditKind kind = someKind(input);
                const std::u16string t = someText(input, kind == text::EditKind::Other ? 16 : 2);
                model.replace(p, r, t, kind);
                ref.edit(p, r, t, kind);
                caret = std::min(p, ref.text.size()) + t.size();
                break;
            }
            case 6: {
                const bool could = !ref.undo.empty();
                const text::UndoResult result = model.undo();
                if (could) {
                    ref.redo.push_back(std::move(ref.text));
                    ref.text = std::move(ref.undo.back());
                    ref.undo.pop_back();
                    ref.open = false;
                    FUZZ_CHECK(result.position + result.length <= ref.text.size());
                }
                break;
            }
            case 7: {
                const bool could = !ref.redo.empty();
                const text::UndoResult result = model.redo();
                if (could) {
                    ref.undo.push_back(std::move(ref.text));
                    ref.text = std::move(ref.redo.back());
                    ref.redo.pop_back();
                    ref.open = false;
                    FUZZ_CHECK(result.position + result.length <= ref.text.size());
                }
                break;
            }
            case 8:
                model.closeUndoStep();
                ref.open = false;
                break;
            default:
                model.clearUndo();
                ref.undo.clear();
                ref.redo.clear();
                ref.open = false;
                break;
        }
        checkModel(model, ref, heard, input);
    }
    return 0;
}
