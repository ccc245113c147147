// What one long line costs Qt: a bare QPlainTextEdit (no wrapping, as the text areas) given one
// line of N million characters of ordinary text, timed for what a user does with it: the first
// display, a repaint (a caret blink, a window uncovered), a keystroke in the line, the caret
// moved to its end; and the memory it holds. Each figure also per million characters.
//
//     long_line_probe N...    e.g. long_line_probe 1 2 5 10 (millions of characters)
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_text.h"
#include "probe.h"

namespace {

using namespace quillmark::bench;

// Resident memory now, in MB.
double residentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return -1;
}

// The text with its line breaks taken out: one line.
QString oneLine(std::size_t size) {
    std::u16string text = quillmark::bench::makeText(size + size / 8, 15);
    std::u16string line;
    line.reserve(size);
    for (char16_t c : text)
        if (c != u'\r' && c != u'\n' && line.size() < size) line.push_back(c);
    return QString::fromStdU16String(line);
}

void report(const char* what, double millions, Timing t) {
    std::printf("%-34s %9.0f ms  %7.0f ms per M (cpu %6.0f)\n", what, t.wall, t.wall / millions, t.cpu / millions);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const double millions = std::atof(argv[i]);
        const QString line = oneLine(std::size_t(millions * 1e6));
        QPlainTextEdit edit;
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.resize(700, 400);
        edit.show();
        waitForPaint(edit.viewport(), Stopwatch());
        const double before = residentMb();
        std::printf("one line of %.1f M characters\n", millions);

        Stopwatch shown;
        edit.setPlainText(line);
        report("set text, first paint", millions, waitForPaint(edit.viewport(), shown));
        const double after = residentMb();

        Stopwatch repaint;
        edit.viewport()->repaint();
        report("repaint", millions, repaint.elapsed());

        Stopwatch key;
        QTest::keyClick(&edit, Qt::Key_B);
        report("keystroke at the start", millions, waitForPaint(edit.viewport(), key));

        Stopwatch end;
        QTest::keyClick(&edit, Qt::Key_End);
        report("caret to the end of the line", millions, waitForPaint(edit.viewport(), end));
        std::printf("%-34s %9.0f MB  %7.0f MB per M\n\n", "memory held", after - before, (after - before) / millions);
        std::fflush(stdout);
    }
    return 0;
}
