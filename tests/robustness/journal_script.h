// SPDX-License-Identifier: GPL-3.0-or-later
// The edits that the journal crash test's writer plays through the recovery journals, as the
// window makes them, built the same way by the writer and by the test that checks what each kill
// left on disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "storage/data_folder.h"
#include "storage/journal.h"

namespace quillmark::testing {

// A journaled area, its stored file and what that file holds at start.
struct ScriptArea {
    std::string stored;         // relative to the working folder, as the program names it
    std::u16string storedText;
    std::u16string leftOver;    // non-empty: a journal of a killed run holds this text over storedText
};

// The areas of the script, in their order.
inline constexpr std::size_t kScriptNote = 0, kScriptPad = 1, kScriptHistory = 2;

struct ScriptAction {
    enum class Kind {
        Start,    // each area's journal started as at the window's start, then a flush
        Edit,     // `removed` characters at `position` replaced by `inserted`, as one keystroke or paste
        Replace,  // the whole text replaced by `inserted`, as the case conversions do
        Flush,    // what is queued written and synced, waited for
        Save,     // the stored file written, the journal restarted, then a flush
        Close,    // every area saved, then the journals ended
    };
    Kind kind = Kind::Flush;
    int area = -1;
    std::size_t position = 0;
    std::size_t removed = 0;
    std::u16string inserted;
};

struct JournalScript {
    std::vector<ScriptArea> areas;
    std::vector<ScriptAction> actions;
};

// What the text of an area becomes by an edit or a replacement.
inline void applyAction(std::u16string& text, const ScriptAction& action) {
    if (action.kind == ScriptAction::Kind::Replace) text = action.inserted;
    if (action.kind == ScriptAction::Kind::Edit) text.replace(action.position, action.removed, action.inserted);
}

// The journal that a run killed after some typing left for area `area`'s leftOver, as that
// run's journal set wrote it: the text whole, then a keystroke.
inline std::string leftOverJournal(const ScriptArea& area) {
    using namespace storage::journal;
    const std::u16string last = area.leftOver.substr(area.leftOver.size() - 2);  // one surrogate pair
    std::string bytes = header(identify(area.storedText));
    bytes += record(1, Change{0, 0, area.leftOver.substr(0, area.leftOver.size() - 2), true});
    bytes += record(2, Change{area.leftOver.size() - 2, 0, last, false});
    return bytes;
}

namespace script_detail {

inline std::u16string lines(std::u16string_view body, std::size_t chars, std::u16string_view end) {
    std::u16string text;
    for (std::size_t n = 0; text.size() < chars; ++n) {
        const std::string number = std::to_string(n);
        text.append(number.begin(), number.end());
        text += u' ';
        text += body;
        text += end;
    }
    return text;
}

// Builds the actions while it keeps each area's text, for the positions of the edits.
class Builder {
public:
    explicit Builder(JournalScript& script) : script_(script) {
        for (const ScriptArea& area : script.areas)
            texts_.push_back(area.leftOver.empty() ? area.storedText : area.leftOver);
    }
    // Each character typed in turn from `position` on (a surrogate pair is one keystroke).
    void type(int area, std::size_t position, std::u16string_view chars) {
        for (std::size_t i = 0; i < chars.size();) {
            const std::size_t n = (chars[i] >= 0xD800 && chars[i] < 0xDC00) ? 2 : 1;
            edit(area, position, 0, chars.substr(i, n));
            position += n;
            i += n;
        }
    }
    void typeAtEnd(int area, std::u16string_view chars) { type(area, texts_[std::size_t(area)].size(), chars); }
    void backspace(int area, int times) {
        for (int i = 0; i < times; ++i) edit(area, texts_[std::size_t(area)].size() - 1, 1, u"");
    }
    void edit(int area, std::size_t position, std::size_t removed, std::u16string_view inserted) {
        add({ScriptAction::Kind::Edit, area, position, removed, std::u16string(inserted)});
    }
    void replace(int area, std::u16string_view text) {
        add({ScriptAction::Kind::Replace, area, 0, 0, std::u16string(text)});
    }
    void flush() { add({ScriptAction::Kind::Flush, -1, 0, 0, u""}); }
    void save(int area) { add({ScriptAction::Kind::Save, area, 0, 0, u""}); }
    void add(ScriptAction action) {
        if (action.area >= 0) applyAction(texts_[std::size_t(action.area)], action);
        script_.actions.push_back(std::move(action));
    }

private:
    JournalScript& script_;
    std::vector<std::u16string> texts_;
};

}  // namespace script_detail

// A note typed into and saved twice, the pad recovered at start and then converted, and a
// history too large for its journal to start with it whole.
inline JournalScript journalScript() {
    using script_detail::lines;
    constexpr int kNote = int(kScriptNote), kPad = int(kScriptPad), kHistory = int(kScriptHistory);
    JournalScript script;
    script.areas = {
        {"data/3.nfl", lines(u"uma anotação, linha após linha", 600, u"\r\n"), u""},
        {"bkp_conversor.txt", u"conversor → texto 😀\r\nsegunda linha", u""},
        {"data/hist.nfl", lines(u"histórico ____", 270 * 1024, u"\r"), u""},
    };
    script.areas[kPad].leftOver = script.areas[kPad].storedText + u" texto não salvo 🙂";

    script_detail::Builder b(script);
    b.add({ScriptAction::Kind::Start, -1, 0, 0, u""});
    b.typeAtEnd(kNote, u"Olá, ç");  // the first keystroke starts the journal with the text whole
    b.flush();
    b.type(kPad, 5, u"ab😀");
    b.backspace(kNote, 2);
    b.flush();
    b.type(kHistory, 1000, u"xy");  // too large to be copied whole: its journal starts with the keystroke
    b.flush();
    // Pastes taken back grow the journal but not the text, until the journal is rewritten as the text.
    const std::u16string pasted = lines(u"colado", 8000, u"\n").substr(0, 8000);
    for (int i = 0; i < 6; ++i) {
        b.edit(kNote, 10, 0, pasted);
        b.flush();
        b.edit(kNote, 10, pasted.size(), u"");
        b.flush();
    }
    b.typeAtEnd(kNote, u" fim da nota");  // a longer run of records, cut all over
    b.flush();
    b.replace(kPad, u"TEXTO CONVERTIDO ✓");
    b.flush();
    b.typeAtEnd(kNote, u"abc");  // not yet written when the note is saved
    b.typeAtEnd(kPad, u"d");
    b.save(kNote);
    b.typeAtEnd(kNote, u"gh");
    b.flush();
    b.save(kNote);
    b.typeAtEnd(kNote, u"i");  // a new journal after the save
    b.flush();
    b.typeAtEnd(kHistory, u"z");
    b.add({ScriptAction::Kind::Close, -1, 0, 0, u""});
    return script;
}

}  // namespace quillmark::testing
