// SPDX-License-Identifier: GPL-3.0-or-later
// Operations on the real window, driven through its controls as a user would, each followed by
// the event processing that shows its result. The order matters: the pages are first shown here,
// and the close routine comes last.
#include "window_ops.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "probe.h"
#include "storage/data_folder.h"
#include "textarea/TextArea.h"
#include "textarea/text_memory.h"
#include "ui/find_bar.h"
#include "ui/fprin.h"
#include "ui/fprin_p.h"
#include "ui/stored_areas.h"

namespace quillmark::bench {
namespace {

// A cheap operation is timed in batches, so that reading the clocks does not count.
constexpr int kBatch = 200;
constexpr int kBatches = 5;
constexpr int kKeystrokes = 100;

// The window's control of that name; the run ends at once, saying so, when there is none.
template <typename T = QWidget>
T* control(const TForm1& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        std::fprintf(stderr, "the window has no %s named \"%s\"\n", T::staticMetaObject.className(), name);
        std::exit(2);
    }
    return found;
}

TextArea* area(const TForm1& form, const char* name) { return control<TextArea>(form, name); }
QTabWidget* pages(const TForm1& form) { return control<QTabWidget>(form, "PageControl1"); }
void click(const TForm1& form, const char* button) { control<QToolButton>(form, button)->click(); }

// A view shows all of its text from its first paint: nothing is left to build after it.
bool shown() { return true; }

// Ctrl+End from the top, `reps` times: the caret to the last line and the view scrolled there.
Timing endKey(TextArea* area, int reps) {
    area->setFocus(Qt::MouseFocusReason);
    settle();
    std::vector<Timing> times;
    for (int i = 0; i < reps; ++i) {
        area->setCaret(0);
        settle();
        times.push_back(keyAndPaint(area, area->viewport(), Qt::Key_End, Qt::ControlModifier));
    }
    if (area->caret() != area->size()) remark("Ctrl+End left the caret before the end");
    return median(times);
}

void firstDisplays(TForm1& form, int reps) {
    TextArea* history = area(form, "historico");
    result("page_history_first_ms",
           watchDisplay([&] { pages(form)->setCurrentIndex(2); }, history->viewport(), shown));
    settle();
    result("end_key_ms", endKey(history, reps));
    TextArea* pad = area(form, "Memo1");
    result("page_pad_first_ms", watchDisplay([&] { pages(form)->setCurrentIndex(0); }, pad->viewport(), shown));
    settle();
}

// The pad's page is in front.
void padOperations(TForm1& form, int reps) {
    TextArea* pad = area(form, "Memo1");
    control<QCheckBox>(form, "contador")->setChecked(true);
    pad->setSelection(pad->size(), 0);
    settle();
    QToolButton* position = control<QToolButton>(form, "mostra_linha");
    result("position_us", medianOf(kBatches, [&] {
               for (int i = 0; i < kBatch; ++i) position->click();
           }) * (1000.0 / kBatch));
    remark("position shown: line " + control<QLineEdit>(form, "linha")->text().toStdString() + ", column " +
           control<QLineEdit>(form, "coluna")->text().toStdString());

    // Lower case in between, untimed, so that every upper case changes the whole text.
    result("upper_ms", medianDisplay(
                           reps, [&] { click(form, "maiusculo"); }, pad->viewport(), shown,
                           [&] {
                               click(form, "baixola");
                               settle();
                           }));

    int turn = 0;
    result("open_ms", medianDisplay(
                          reps, [&] { pad->loadFromFile(turn++ % 2 ? "open-b.txt" : "open-a.txt"); }, pad->viewport(),
                          shown, settle));

    // Copiar: select all, copy, the caret to the end; the command acts on the active area.
    pad->setFocus(Qt::MouseFocusReason);
    settle();
    if (TForm1Probe::activeArea(form) != pad) return remark("the pad is not the active area: no copy timed");
    result("copy_all_ms", medianDisplay(
                              reps, [&] { click(form, "copiar"); }, pad->viewport(), shown, [&] {
                                  pad->setCaret(0);
                                  settle();
                              }));
    if (QApplication::clipboard()->text().size() + qsizetype(pad->lineCount()) - 1 != qsizetype(pad->size()))
        remark("the clipboard does not hold the pad's text");
}

// One keystroke and the event processing that paints it. A function of its own, so that a
// profiler can count it alone: valgrind --tool=callgrind --toggle-collect='*typeAndShow*'.
[[gnu::noinline]] void typeAndShow(TextArea* note) {
    QTest::keyClick(note, 'x');
    settle();
}

// The notes page is in front, note 1 the active area.
void keystroke(TForm1& form) {
    TextArea* note = area(form, "anotacao1");
    const std::u16string kept(note->text());
    note->setText(text::copyToSet(area(form, "Memo1")->text()));  // as the note editor does
    note->setFocus(Qt::MouseFocusReason);
    note->setSelection(note->size() / 2, 0);
    settle();
    // The text just set is being journaled whole on another thread; a user types after that.
    waitUntilIdle(300, 0.05, 20000);
    const std::size_t before = note->size();
    // The first keystroke after set text makes the gap in the buffer where it types.
    resultOfKeystrokes(kKeystrokes, [&] { typeAndShow(note); });
    if (note->size() != before + kKeystrokes + 1) remark("keystrokes did not all reach the note");
    note->setText(kept);
    settle();
}

void historySave(TForm1& form, int reps) {
    std::vector<Timing> saves, floors;
    for (int i = 0; i < reps; ++i) {
        // Notes 1 and 2 in turn: the note saved last is refused.
        TextArea* note = area(form, i % 2 == 0 ? "anotacao1" : "anotacao2");
        note->setFocus(Qt::MouseFocusReason);
        settle();
        if (TForm1Probe::activeArea(form) != note) {  // the refusal's box would wait for a click
            remark("the window is not active: no save to history timed");
            return;
        }
        saves.push_back(measure([&] {
            click(form, "salvar_historico");
            settle();
        }));
        const std::string bytes = readBytes(std::string(storage::kHistoryFile));
        floors.push_back(measure([&] { writeAndSync("floor-history.tmp", bytes); }));
    }
    result("history_save_ms", median(saves));
    result("history_save_floor_ms", median(floors));
}

// What typing a word into the find box costs, letter by letter, each letter timed as a display:
// until the area is painted with the match selected, until every match is counted, and the
// longest pass of the event loop meanwhile, the search in the key's own handling included.
struct Typed {
    Timing key;                 // median of the letters
    double slowestKey = -1;     // wall-clock
    double longestPass = -1;    // over all the letters
    Timing counted;             // from the last letter
};

Typed typeWord(QLineEdit* box, TextArea* area, const FindBar* bar, std::string_view word) {
    // The first letter replaces what the box holds, as when the user types over it.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    settle();
    Typed typed;
    std::vector<Timing> keys;
    for (const char letter : word) {
        const Display d =
            watchDisplay([&] { QTest::keyClick(box, letter); }, area->viewport(), [bar] { return bar->counted(); });
        keys.push_back(d.firstPaint);
        typed.slowestKey = std::max(typed.slowestKey, d.firstPaint.wall);
        typed.longestPass = std::max(typed.longestPass, d.longestFreezeMs);
        typed.counted = d.whole;
    }
    typed.key = median(keys);
    return typed;
}

double middle(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Prints a word's figures: the median over its rounds of each.
void resultOfWord(const std::string& name, const std::vector<Typed>& runs) {
    std::vector<Timing> keys, counts;
    std::vector<double> slowest, passes;
    for (const Typed& t : runs) {
        keys.push_back(t.key);
        counts.push_back(t.counted);
        slowest.push_back(t.slowestKey);
        passes.push_back(t.longestPass);
    }
    result(name + "_key_ms", median(keys));
    result(name + "_key_max_ms", middle(slowest));
    result(name + "_freeze_ms", middle(passes));
    result(name + "_count_ms", median(counts));
}

// The find bar on the history page: Ctrl+F from the area, words typed into the box from the
// history's start (a common one, the rare word near its end, one found nowhere, then the two most
// common words, whose count is the longest), the word found nowhere again from the middle, then
// F3 and Shift+F3 across the whole history to the rare words make_bench_data put at its two ends.
void findBar(TForm1& form, int reps) {
    TextArea* history = area(form, "historico");
    const auto* bar = control<FindBar>(form, "localizar");
    auto* box = control<QLineEdit>(form, "texto_localizar");
    pages(form)->setCurrentIndex(2);
    settle();
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    // Ctrl+F with the caret at `at`, which is where the words typed next are searched from.
    const auto openAt = [&](std::size_t at) {
        if (bar->isOpen()) QTest::keyClick(box, Qt::Key_Escape);
        history->setCaret(at);
        settle();
        if (QApplication::focusWidget() != history) return false;
        QTest::keyClick(history, Qt::Key_F, Qt::ControlModifier);
        while (!bar->counted()) settle();
        settle();
        return bar->isOpen() && bar->area() == history && QApplication::focusWidget() == box;
    };
    if (!openAt(0)) return remark("Ctrl+F did not open the find bar on the history: no find timed");

    struct Word {
        const char* name;
        const char* typed;
        std::vector<Typed> runs;
    };
    std::array<Word, 5> words{{{"acao", "acao", {}},
                               {"rare", "paralelepipedo", {}},
                               {"absent", "xilofone", {}},
                               {"que", "que", {}},
                               {"de", "de", {}}}};
    const auto type = [&](const char* typed, bool tell) {
        Typed t = typeWord(box, history, bar, typed);
        if (tell)
            remark(std::string("find \"") + typed + "\": " + bar->countText().toStdString() + ", selected at " +
                   std::to_string(history->selectionStart()) + " of " + std::to_string(history->size()));
        return t;
    };
    for (int i = 0; i < reps; ++i)
        for (Word& word : words) word.runs.push_back(type(word.typed, i == 0));
    for (const Word& word : words) resultOfWord(std::string("find_") + word.name, word.runs);

    // From the middle, a word found nowhere is looked for to the end, then round from the start.
    if (!openAt(history->size() / 2)) return remark("Ctrl+F did not open the find bar again: no more find timed");
    std::vector<Typed> fromMiddle;
    for (int i = 0; i < reps; ++i) fromMiddle.push_back(type("xilofone", i == 0));
    resultOfWord("find_absent_middle", fromMiddle);

    // F3 and Shift+F3 act from the area's caret, the focus in the area.
    const auto across = [&](const char* typed, bool forward) {
        typeWord(box, history, bar, typed);
        QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        const Display d = medianDisplay(
            reps,
            [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier); },
            history->viewport(), shown, [&] {
                history->setCaret(forward ? 0 : history->size());
                settle();
            });
        const std::size_t at = history->selectionStart();
        if (QApplication::focusWidget() != history || (forward ? at < history->size() / 2 : at > history->size() / 2))
            remark(std::string("F3 did not cross the history to \"") + typed + "\"");
        return d;
    };
    result("find_next_far_ms", across("paralelepipedo", true));
    result("find_previous_far_ms", across("otorrinolaringologista", false));

    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(box, Qt::Key_Escape);
    settle();
    if (bar->isOpen()) remark("Esc did not close the find bar");
}

void closeRoutine(TForm1& form, int reps) {
    std::vector<Timing> closes, floors;
    for (int i = 0; i < reps; ++i) {
        closes.push_back(measure([&] { form.close(); }));
        std::vector<std::string> files;
        for (const StoredArea& file : kWrittenOnClose) files.push_back(readBytes(std::string(file.path)));
        floors.push_back(measure([&] {
            for (std::size_t f = 0; f < files.size(); ++f)
                writeAndSync("floor-close-" + std::to_string(f) + ".tmp", files[f]);
        }));
        form.show();
        settle();
    }
    result("close_ms", median(closes));
    result("close_floor_ms", median(floors));
}

}  // namespace

void runWindowOps(TForm1& form, int reps) {
    firstDisplays(form, reps);
    padOperations(form, reps);
    pages(form)->setCurrentIndex(1);
    settle();
    keystroke(form);
    historySave(form, reps);
    findBar(form, reps);
    closeRoutine(form, reps);
}

}  // namespace quillmark::bench
