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

void firstDisplays(TForm1& form) {
    TextArea* history = form.historico;
    result("page_history_first_ms", watchDisplay([&] { form.PageControl1->setCurrentIndex(2); }, history->viewport(),
                                                 [&] { return history->viewBuilt(); }));
    settle();
    TextArea* pad = form.Memo1;
    result("page_pad_first_ms", watchDisplay([&] { form.PageControl1->setCurrentIndex(0); }, pad->viewport(),
                                             [&] { return pad->viewBuilt(); }));
    settle();
}

// The pad's page is in front.
void padOperations(TForm1& form, int reps) {
    form.contador->setChecked(true);
    form.Memo1->setSelection(form.Memo1->text().size(), 0);
    settle();
    result("position_us", medianOf(kBatches, [&] {
               for (int i = 0; i < kBatch; ++i) form.mostra_linha->click();
           }) * (1000.0 / kBatch));
    remark("position shown: line " + form.linha->text().toStdString() + ", column " +
           form.coluna->text().toStdString());

    // Lower case in between, untimed, so that every upper case changes the whole text.
    TextArea* pad = form.Memo1;
    const auto built = [&] { return pad->viewBuilt(); };
    const auto untilBuilt = [&] {
        while (!pad->viewBuilt()) settle();
    };
    result("upper_ms", medianDisplay(
                           reps, [&] { form.maiusculo->click(); }, pad->viewport(), built,
                           [&] {
                               form.baixola->click();
                               untilBuilt();
                           }));

    int turn = 0;
    result("open_ms", medianDisplay(
                          reps, [&] { pad->loadFromFile(turn++ % 2 ? "open-b.txt" : "open-a.txt"); }, pad->viewport(),
                          built, untilBuilt));
}

// The notes page is in front, note 1 the active area.
void keystroke(TForm1& form) {
    TextArea* note = form.anotacao[1];
    const std::u16string kept = note->text();
    note->setText(form.Memo1->text());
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
        form.ultima_no_historico = nullptr;  // else the same note is refused
        saves.push_back(measure([&] {
            form.salvar_historico->click();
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
    form.PageControl1->setCurrentIndex(1);
    settle();
    keystroke(form);
    historySave(form, reps);
    closeRoutine(form, reps);
}

}  // namespace quillmark::bench
