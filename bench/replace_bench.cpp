// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar's heaviest work on the real window (its journals on), each timed until the pad is
// painted, with the longest the window went without handling its events meanwhile:
//   - "Substituir tudo" of 100,000 matches in a 50 MB pad (and its undo, untimed, in between);
//   - a pasted needle of 9,999 'a' and a 'b' over a pad of 2,000,000 'a', until every match is
//     counted: the case a match-by-match search compares twenty thousand million symbols for.
// Run in a scratch folder of its own: replace_bench [REPS].
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_text.h"
#include "probe.h"
#include "textarea/TextArea.h"
#include "ui/dialogs.h"
#include "ui/find_bar.h"
#include "ui/fprin.h"
#include "ui/fprin_p.h"

namespace bench = quillmark::bench;
using quillmark::TextArea;

namespace {

class QuietDialogs : public quillmark::Dialogs {
public:
    void message(QWidget*, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void error(QWidget*, const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    bool question(QWidget*, const QString&) override { return false; }
    QString chooseFile(QWidget*, const QString&) override { return {}; }
    QString openFile(QWidget*) override { return {}; }
};

template <typename T>
T* control(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) throw std::runtime_error(std::string("the window has no ") + name);
    return found;
}

bool shown() { return true; }

// The pad's text: 50 MB of Portuguese with a word found nowhere else put every 500 characters.
std::u16string padWithMatches(std::u16string_view word, std::size_t matches) {
    std::u16string text = bench::makeText(50 * bench::kMB, 2027u);
    const std::size_t step = text.size() / matches;
    std::u16string out;
    out.reserve(text.size() + matches * word.size());
    for (std::size_t i = 0; i < matches; ++i) out.append(text, i * step, step).append(word);
    out.append(text, matches * step);
    return out;
}

void run(int reps) {
    QTemporaryDir dir;
    if (!dir.isValid()) throw std::runtime_error("no scratch folder");
    QDir::setCurrent(dir.path());
    QDir().mkpath("data/conf");
    std::ofstream("bkp_conversor.txt") << "pad";

    quillmark::Collaborators collaborators = quillmark::Collaborators::system();
    collaborators.dialogs = std::make_shared<QuietDialogs>();
    quillmark::TForm1 form(collaborators);
    bool started = false;
    bench::FirstPaint watch(&form, [&] { return quillmark::TForm1Probe::started(form); }, [&](bench::Timing) { started = true; });
    form.show();
    while (!started) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    control<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);
    bench::settle();

    TextArea* pad = control<TextArea>(form, "Memo1");
    auto* bar = control<quillmark::FindBar>(form, "localizar");
    auto* box = control<QLineEdit>(form, "texto_localizar");
    auto* with = control<QLineEdit>(form, "texto_substituir");
    const auto counted = [&] {
        while (!bar->counted()) bench::settle();
    };

    // --- Substituir tudo at 50 MB ---
    pad->setText(padWithMatches(u"xilofone", 100000));
    pad->setFocus(Qt::MouseFocusReason);
    pad->setCaret(0);
    bench::settle();
    QTest::keyClick(pad, Qt::Key_R, Qt::ControlModifier);
    box->setText(QStringLiteral("xilofone"));
    counted();
    with->setText(QStringLiteral("marimba"));
    bench::remark("before: " + bar->countText().toStdString() + " in " + std::to_string(pad->size()) + " characters");
    auto* all = control<QToolButton>(form, "substituir_tudo");
    const bench::Display replaced = bench::medianDisplay(reps, [&] { all->click(); }, pad->viewport(), shown, [&] {
        if (pad->isUndoAvailable() && bar->countText().startsWith(QStringLiteral("Nenhum"))) pad->undo();
        counted();
    });
    bench::remark("after: " + bar->replaceNoteText().toStdString());
    bench::result("replace_all_50mb_ms", replaced);

    // --- The worst case of a match-by-match search ---
    QTest::keyClick(box, Qt::Key_Escape);
    pad->setText(std::u16string(2000000, u'a'));
    pad->setCaret(0);
    bench::settle();
    const QString needle = QString(9999, QLatin1Char('a')) + QLatin1Char('b');
    const bench::Display worst = bench::medianDisplay(
        reps,
        [&] {
            QTest::keyClick(pad, Qt::Key_F, Qt::ControlModifier);
            box->setText(needle);  // as a paste into the box
        },
        pad->viewport(), [&] { return bar->counted(); },
        [&] {
            QTest::keyClick(box, Qt::Key_Escape);
            pad->setCaret(0);
            bench::settle();
        });
    bench::remark("worst case: " + bar->countText().toStdString());
    bench::result("find_worst_case_ms", worst);
    pad->setText(u"pad");
    bench::settle();
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "replace_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
