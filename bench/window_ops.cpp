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
#include <vector>

#include "probe.h"
#include "storage/data_folder.h"
#include "textarea/TextArea.h"
#include "ui/fprin.h"
#include "ui/fprin_probe.h"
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
    note->setText(std::u16string(area(form, "Memo1")->text()));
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
    closeRoutine(form, reps);
}

}  // namespace quillmark::bench
