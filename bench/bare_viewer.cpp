// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for the whole program: a bare Qt program that reads the same ten files (pad, eight
// notes, history), decodes them as Latin-1 and puts each into a QPlainTextEdit on three tab pages
// laid out like the real window, shows the notes page and ends after its first paint, printing
// the milliseconds since the process started.
//
//     bare_viewer            run in a working folder made by make_bench_data
//     bare_viewer --ops R    then do what window_ops.cpp does, the bare way, R times each
//     bare_viewer --click    then a click into note 1, timed until it is painted
//     bare_viewer --idle     then the time until the process is idle
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "probe.h"

namespace {

using namespace quillmark::bench;

constexpr int kBatch = 200;
constexpr int kBatches = 5;
constexpr int kKeystrokes = 100;
// Where the click lands in note 1 (as in startup_probe), and how long the window is watched after it.
constexpr QPoint kClickAt(300, 8);
constexpr double kClickWatchMs = 2000;

QPlainTextEdit* makeEdit(QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);  // as the real text areas
    return edit;
}

QPlainTextEdit* fillPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QPlainTextEdit* edit = makeEdit(page);
    layout->addWidget(edit);
    return edit;
}

QString readLatin1(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        remark("cannot read " + path.toStdString());
        return {};
    }
    return QString::fromLatin1(file.readAll());
}

class BareWindow : public QWidget {
public:
    BareWindow() {
        setFixedSize(1087, 749);
        tabs = new QTabWidget(this);
        tabs->setGeometry(0, 0, 1087, 697);
        QWidget* pages[3];
        for (QWidget*& page : pages) page = new QWidget;
        tabs->addTab(pages[0], QStringLiteral("Conversão de texto  "));
        tabs->addTab(pages[1], QStringLiteral("Anotações  "));
        tabs->addTab(pages[2], QStringLiteral("Histórico  "));
        pad = fillPage(pages[0]);
        history = fillPage(pages[2]);
        const int tops[] = {3, 171, 339, 508};
        for (int n = 0; n < 8; ++n) {
            notes[n] = makeEdit(pages[1]);
            notes[n]->setGeometry(n < 4 ? QRect(1, tops[n], 1009, 165) : QRect(1013, tops[n - 4], 64, 165));
        }
        line = new QLineEdit(this);
        line->setGeometry(10, 710, 60, 20);
        column = new QLineEdit(this);
        column->setGeometry(80, 710, 60, 20);

        pad->setPlainText(readLatin1(QStringLiteral("bkp_conversor.txt")));
        for (int n = 0; n < 8; ++n) notes[n]->setPlainText(readLatin1(QStringLiteral("data/%1.nfl").arg(n + 1)));
        history->setPlainText(readLatin1(QStringLiteral("data/hist.nfl")));
        tabs->setCurrentIndex(1);
    }

    QTabWidget* tabs;
    QPlainTextEdit* pad;
    QPlainTextEdit* notes[8];
    QPlainTextEdit* history;
    QLineEdit* line;
    QLineEdit* column;
};

// One keystroke and the event processing that paints it, as window_ops.cpp does it.
[[gnu::noinline]] void typeAndShow(QPlainTextEdit* note) {
    QTest::keyClick(note, 'x');
    settle();
}

void runBareOps(BareWindow& w, int reps) {
    // A QPlainTextEdit holds all of its text once setPlainText returns.
    const auto whole = [] { return true; };
    result("page_history_first_ms", watchDisplay([&] { w.tabs->setCurrentIndex(2); }, w.history->viewport(), whole));
    settle();
    w.history->setFocus(Qt::MouseFocusReason);
    std::vector<Timing> ends;
    for (int i = 0; i < reps; ++i) {
        w.history->moveCursor(QTextCursor::Start);
        settle();
        ends.push_back(keyAndPaint(w.history, w.history->viewport(), Qt::Key_End, Qt::ControlModifier));
    }
    result("end_key_ms", median(ends));
    result("page_pad_first_ms", watchDisplay([&] { w.tabs->setCurrentIndex(0); }, w.pad->viewport(), whole));
    settle();

    w.pad->moveCursor(QTextCursor::End);
    settle();
    result("position_us", medianOf(kBatches, [&] {
               for (int i = 0; i < kBatch; ++i) {
                   const QTextCursor cursor = w.pad->textCursor();
                   w.line->setText(QString::number(cursor.blockNumber() + 1));
                   w.column->setText(QString::number(cursor.positionInBlock() + 1));
               }
           }) * (1000.0 / kBatch));

    result("upper_ms", medianDisplay(
                           reps, [&] { w.pad->setPlainText(w.pad->toPlainText().toUpper()); }, w.pad->viewport(), whole,
                           [&] {
                               w.pad->setPlainText(w.pad->toPlainText().toLower());
                               settle();
                           }));

    int turn = 0;
    result("open_ms", medianDisplay(
                          reps,
                          [&] {
                              w.pad->setPlainText(
                                  readLatin1(turn++ % 2 ? QStringLiteral("open-b.txt") : QStringLiteral("open-a.txt")));
                          },
                          w.pad->viewport(), whole));

    result("copy_all_ms", medianDisplay(
                              reps,
                              [&] {
                                  w.pad->selectAll();
                                  w.pad->copy();
                                  w.pad->moveCursor(QTextCursor::End);
                              },
                              w.pad->viewport(), whole,
                              [&] {
                                  w.pad->moveCursor(QTextCursor::Start);
                                  settle();
                              }));
    if (QApplication::clipboard()->text().size() != w.pad->document()->characterCount() - 1)
        remark("the clipboard does not hold the pad's text");

    w.tabs->setCurrentIndex(1);
    settle();
    QPlainTextEdit* note = w.notes[0];
    note->setPlainText(w.pad->toPlainText());
    QTextCursor middle(note->document());
    middle.setPosition(note->document()->characterCount() / 2);
    note->setFocus(Qt::MouseFocusReason);
    note->setTextCursor(middle);
    settle();
    resultOfKeystrokes(kKeystrokes, [&] { typeAndShow(note); });
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int reps = 0;
    bool click = false, idle = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) reps = std::atoi(argv[i + 1]);
        click = click || std::strcmp(argv[i], "--click") == 0;
        idle = idle || std::strcmp(argv[i], "--idle") == 0;
    }

    BareWindow window;
    FirstPaint watch(&window, [] { return true; }, [&](Timing ms) {
        result("startup_ms", ms);
        if (click) {
            double stall = -1;
            result("click_ms", answerClick(window.notes[0]->viewport(), kClickAt, kClickWatchMs, &stall));
            result("click_stall_ms", stall);
            if (window.notes[0]->textCursor().position() == 0) remark("the click did not move the caret");
        }
        if (idle) result("idle_ms", waitUntilIdle());
        if (reps > 0) runBareOps(window, reps);
        finish();
    });
    window.show();
    return QApplication::exec();
}
