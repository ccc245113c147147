// The real program's start-up, timed: the entry routine (the application's set-up and the main
// window with its real collaborators) plus a watch for the window's first paint once the start-up
// routine has run, which prints the milliseconds since the process started and ends the process
// at once (the close routine would write the data folder back).
//
//     startup_probe            run in a working folder made by make_bench_data
//     startup_probe --ops R    then time operations on the started window, R times each
#include <QApplication>

#include <cstdlib>
#include <cstring>

#include "probe.h"
#include "ui/application.h"
#include "ui/fprin.h"
#include "window_ops.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    quillmark::setUpApplication(app);
    quillmark::TForm1 form;

    int reps = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--ops") == 0) reps = std::atoi(argv[i + 1]);

    quillmark::bench::FirstPaint watch(&form, [&] { return form.started(); }, [&](quillmark::bench::Timing ms) {
        quillmark::bench::result("startup_ms", ms);
        if (reps > 0) quillmark::bench::runWindowOps(form, reps);
        quillmark::bench::finish();
    });
    form.show();
    return QApplication::exec();
}
