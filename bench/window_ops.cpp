// Operations on the real window, driven through its controls as a user would, each followed by
// the event processing that shows its result. The order matters: the pages are first shown here,
// and the close routine comes last.
#include "window_ops.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe.h"
#include "storage/data_folder.h"
#include "textarea/TextArea.h"
#include "ui/fprin.h"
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

void firstDisplays(TForm1& form) {
    TextArea* history = area(form, "historico");
    result("page_history_first_ms", watchDisplay([&] { pages(form)->setCurrentIndex(2); }, history->viewport(),
                                                 [&] { return history->viewBuilt(); }));
    settle();
    TextArea* pad = area(form, "Memo1");
    result("page_pad_first_ms", watchDisplay([&] { pages(form)->setCurrentIndex(0); }, pad->viewport(),
                                             [&] { return pad->viewBuilt(); }));
    settle();
}

// The pad's page is in front.
void padOperations(TForm1& form, int reps) {
    TextArea* pad = area(form, "Memo1");
    control<QCheckBox>(form, "contador")->setChecked(true);
    pad->setSelection(pad->text().size(), 0);
    settle();
    QToolButton* position = control<QToolButton>(form, "mostra_linha");
    result("position_us", medianOf(kBatches, [&] {
               for (int i = 0; i < kBatch; ++i) position->click();
           }) * (1000.0 / kBatch));
    remark("position shown: line " + control<QLineEdit>(form, "linha")->text().toStdString() + ", column " +
           control<QLineEdit>(form, "coluna")->text().toStdString());

    // Lower case in between, untimed, so that every upper case changes the whole text.
    const auto built = [&] { return pad->viewBuilt(); };
    const auto untilBuilt = [&] {
        while (!pad->viewBuilt()) settle();
    };
    result("upper_ms", medianDisplay(
                           reps, [&] { click(form, "maiusculo"); }, pad->viewport(), built,
                           [&] {
                               click(form, "baixola");
                               untilBuilt();
                           }));

    int turn = 0;
    result("open_ms", medianDisplay(
                          reps, [&] { pad->loadFromFile(turn++ % 2 ? "open-b.txt" : "open-a.txt"); }, pad->viewport(),
                          built, untilBuilt));
}

// The notes page is in front, note 1 the active area.
void keystroke(TForm1& form) {
    TextArea* note = area(form, "anotacao1");
    const std::u16string kept = note->text();
    note->setText(area(form, "Memo1")->text());
    note->setSelection(note->text().size() / 2, 0);
    settle();
    const std::size_t before = note->text().size();
    result("keystroke_us", medianOf(kKeystrokes, [&] { QTest::keyClick(note, 'x'); }, settle) * 1000);
    if (note->text().size() != before + kKeystrokes) remark("keystrokes did not all reach the note");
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
        if (form.activeArea() != note) {  // the refusal's box would wait for a click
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
    firstDisplays(form);
    padOperations(form, reps);
    pages(form)->setCurrentIndex(1);
    settle();
    keystroke(form);
    historySave(form, reps);
    closeRoutine(form, reps);
}

}  // namespace quillmark::bench
