// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's start-up, timed: the entry routine (the application's set-up and the main
// window with its real collaborators) plus a watch for the window's first paint once the start-up
// routine has run, which prints the milliseconds since the process started and ends the process
// at once (the close routine would write the data folder back).
//
//     startup_probe            run in a working folder made by make_bench_data
//     startup_probe --ops R    then time operations on the started window, R times each
//     startup_probe --click    then a click into note 1 (posted at that first paint), timed until
//                              it is painted, and the longest stall of the window over 2 s
//     startup_probe --idle     then the time until the process is idle (every thread)
//     startup_probe --tab-click at the window's very first paint, whether or not the start-up
//                              routine has run, a click on the history's tab, timed until the tab
//                              bar is painted after it; then the time the start-up routine ended
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <cstring>

#include "probe.h"
#include "textarea/TextArea.h"
#include "ui/application.h"
#include "ui/fprin.h"
#include "ui/fprin_p.h"
#include "window_ops.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    quillmark::setUpApplication(app);
    quillmark::TForm1 form;

    int reps = 0;
    bool click = false, idle = false, tabClick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) reps = std::atoi(argv[i + 1]);
        click = click || std::strcmp(argv[i], "--click") == 0;
        idle = idle || std::strcmp(argv[i], "--idle") == 0;
        tabClick = tabClick || std::strcmp(argv[i], "--tab-click") == 0;
    }

    namespace bench = quillmark::bench;
    if (tabClick) {
        static bench::FirstPaint early(&form, [] { return true; }, [&](bench::Timing ms) {
            bench::result("first_paint_ms", ms);
            auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            QTabBar* tabs = pages->tabBar();
            bench::result("tab_click_ms", bench::answerClick(tabs, tabs->tabRect(2).center(), 0, nullptr));
            if (pages->currentIndex() != 2) bench::remark("the click did not bring the history's page forward");
            if (!QTest::qWaitFor([&] { return quillmark::TForm1Probe::started(form); }, 120000))
                bench::remark("the start-up routine never ended");
            bench::result("started_ms", bench::Timing{bench::msSinceStart(), bench::cpuMs()});
            bench::finish();
        });
        form.show();
        return QApplication::exec();
    }
    bench::FirstPaint watch(&form, [&] { return quillmark::TForm1Probe::started(form); }, [&](bench::Timing ms) {
        bench::result("startup_ms", ms);
        if (click) {
            auto* note = form.findChild<quillmark::TextArea*>(QStringLiteral("anotacao1"));
            double stall = -1;
            bench::result("click_ms", bench::answerClick(note->viewport(), QPoint(300, 8), 2000, &stall));
            bench::result("click_stall_ms", stall);
            if (note->caret() == 0) bench::remark("the click did not move the caret");
        }
        if (idle) bench::result("idle_ms", bench::waitUntilIdle());
        if (reps > 0) bench::runWindowOps(form, reps);
        bench::finish();
    });
    form.show();
    return QApplication::exec();
}
