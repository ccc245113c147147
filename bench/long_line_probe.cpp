// SPDX-License-Identifier: GPL-3.0-or-later
// What one long line costs: a text area, or a bare QPlainTextEdit (no wrapping, as the text
// areas), given one line of N million characters of ordinary text, timed for what a user does
// with it: the first display, a repaint (a window uncovered), the caret to the middle of the
// line, keystrokes there (the first, then the median of the next ones), the caret to its end;
// the memory it holds, and the CPU time the process takes while the focused area's caret blinks
// near the start of the line (where both sides show it) and nothing else happens. A step that
// is not painted within 30 s gives no figure.
//
//     long_line_probe [--area | --bare] [--hebrew] [--keys K] [--blink S] N...
//
// e.g. long_line_probe --area 10 (millions of characters); both sides in turn when neither is
// named. K keystrokes after the first (default 20 for a text area, 1 for the bare one, whose
// keystroke lays out the whole line again); S seconds of blinking (default 10). --hebrew: the
// line's letters Hebrew ones, so that it runs right to left (the keys still type Latin letters).
#include <QApplication>
#include <QEventLoop>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_text.h"
#include "probe.h"
#include "textarea/TextArea.h"
#include "textarea/text_memory.h"

namespace {

using namespace quillmark::bench;

// The two sides behind one face.
class Side {
public:
    virtual ~Side() = default;
    virtual const char* name() const = 0;
    virtual QAbstractScrollArea& widget() = 0;
    virtual void setText(const std::u16string& line) = 0;
    virtual void setCaret(std::size_t position) = 0;
    virtual std::size_t caret() const = 0;
    virtual std::size_t size() const = 0;
    virtual int defaultKeys() const = 0;
    // Where the caret is drawn, in the viewport's coordinates.
    virtual QRect caretRect() const = 0;
};

class Area : public Side {
public:
    const char* name() const override { return "text area"; }
    QAbstractScrollArea& widget() override { return area_; }
    // As the program's own makers of large texts do, with the room typing goes into.
    void setText(const std::u16string& line) override { area_.setText(quillmark::text::copyToSet(line)); }
    void setCaret(std::size_t position) override { area_.setCaret(position); }
    std::size_t caret() const override { return area_.caret(); }
    std::size_t size() const override { return area_.size(); }
    int defaultKeys() const override { return 20; }
    QRect caretRect() const override { return area_.caretRect(); }

private:
    quillmark::TextArea area_;
};

class Bare : public Side {
public:
    Bare() { edit_.setLineWrapMode(QPlainTextEdit::NoWrap); }
    const char* name() const override { return "QPlainTextEdit"; }
    QAbstractScrollArea& widget() override { return edit_; }
    void setText(const std::u16string& line) override { edit_.setPlainText(QString::fromStdU16String(line)); }
    void setCaret(std::size_t position) override {
        QTextCursor cursor(edit_.document());
        cursor.setPosition(int(position));
        edit_.setTextCursor(cursor);
    }
    std::size_t caret() const override { return std::size_t(edit_.textCursor().position()); }
    std::size_t size() const override { return std::size_t(edit_.document()->characterCount() - 1); }
    int defaultKeys() const override { return 1; }
    QRect caretRect() const override { return edit_.cursorRect(); }

private:
    QPlainTextEdit edit_;
};

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void report(const char* what, double millions, Timing t) {
    std::printf("  %-36s %10.2f ms  %9.2f ms per M (cpu %9.2f)\n", what, t.wall, t.wall / millions, t.cpu / millions);
}

// Says so when the caret is out of sight after a move that should have scrolled to it.
void checkCaretShown(Side& side, const char* after) {
    const QRect caret = side.caretRect();
    if (!side.widget().viewport()->rect().contains(caret))
        remark(std::string("after ") + after + ", the caret is out of sight: x " + std::to_string(caret.x()) +
               " in a view " + std::to_string(side.widget().viewport()->width()) + " wide");
}

constexpr double kLimitMs = 30000;

// The same line with Hebrew letters for the Latin ones.
std::u16string inHebrew(std::u16string line) {
    for (char16_t& c : line)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) c = char16_t(u'\u05D0' + (c - u'A') % 27);
    return line;
}

void measureLine(Side& side, double millions, bool hebrew, int keys, double blinkSeconds) {
    std::u16string line = makeLine(std::size_t(millions * 1e6), 15);
    if (hebrew) line = inHebrew(std::move(line));
    QAbstractScrollArea& widget = side.widget();
    widget.resize(700, 400);
    widget.show();
    widget.activateWindow();
    if (!QTest::qWaitForWindowActive(&widget)) remark("the window never became active: the caret may not blink");
    widget.setFocus(Qt::OtherFocusReason);
    waitForPaint(widget.viewport(), Stopwatch());
    const double before = residentMb();
    std::printf("%s, one line of %.1f M characters%s\n", side.name(), millions, hebrew ? ", Hebrew" : "");

    Stopwatch shown;
    side.setText(line);
    const Timing display = waitForPaint(widget.viewport(), shown, kLimitMs);
    report("set text, first paint", millions, display);
    result("line_display_ms", display);
    const double held = residentMb() - before;

    const Timing repaint = measure([&] { widget.viewport()->repaint(); });
    report("repaint", millions, repaint);
    result("line_repaint_ms", repaint);

    Stopwatch middle;
    side.setCaret(side.size() / 2);
    const Timing toMiddle = waitForPaint(widget.viewport(), middle, kLimitMs);
    report("caret to the middle", millions, toMiddle);
    result("line_caret_middle_ms", toMiddle);
    checkCaretShown(side, "the caret was put in the middle");

    const std::size_t sizeBefore = side.size();
    const Timing first = keyAndPaint(&widget, widget.viewport(), Qt::Key_B, Qt::NoModifier, kLimitMs);
    report("first keystroke in the middle", millions, first);
    result("line_key_first_ms", first);
    std::vector<Timing> each;
    for (int i = 0; i < keys; ++i)
        each.push_back(keyAndPaint(&widget, widget.viewport(), Qt::Key_B, Qt::NoModifier, kLimitMs));
    if (!each.empty()) {
        const Timing typed = median(each);
        std::printf("  (median of %d more)\n", keys);
        report("keystroke in the middle", millions, typed);
        result("line_key_ms", typed);
    }
    if (side.size() != sizeBefore + 1 + std::size_t(keys)) remark("keystrokes did not all reach the line");

    const Timing end = keyAndPaint(&widget, widget.viewport(), Qt::Key_End, Qt::NoModifier, kLimitMs);
    report("caret to the end of the line", millions, end);
    result("line_end_ms", end);
    if (side.caret() != side.size()) remark("End left the caret before the end of the line");
    settle();
    checkCaretShown(side, "End");

    std::printf("  %-36s %10.0f MB  %9.1f MB per M\n", "memory held after the first display", held, held / millions);
    result("line_memory_mb", held);

    if (blinkSeconds > 0) {
        // The caret near the start; what was queued settles first, then only the caret's timer
        // runs.
        Stopwatch back;
        side.setCaret(40);
        waitForPaint(widget.viewport(), back, kLimitMs);
        checkCaretShown(side, "the caret went back to the start");
        waitUntilIdle(500, 0.02, 3000);
        if (!widget.hasFocus()) remark("the area has not the focus: its caret does not blink");
        PaintCount count;
        widget.viewport()->installEventFilter(&count);
        if (!widget.hasFocus()) remark("the area has not the focus: its caret does not blink");
        const double cpu = rusageMs(), wall = nowMs();
        // An event loop that sleeps between events (QTest::qWait would wake every 10 ms).
        QEventLoop loop;
        QTimer::singleShot(int(blinkSeconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double share = (rusageMs() - cpu) / (nowMs() - wall) * 100;
        widget.viewport()->removeEventFilter(&count);
        std::printf("  %-36s %10.3f %% of a core over %.0f s, %d paints\n", "CPU while the caret blinks", share,
                    blinkSeconds, count.paints);
        result("line_blink_cpu_percent", share);
        result("line_blink_paints", count.paints);
        if (count.paints == 0) remark("the caret never blinked");
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool area = true, bare = true, hebrew = false;
    int keys = -1;
    double blink = 10;
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--area") == 0)
            bare = false;
        else if (std::strcmp(argv[i], "--bare") == 0)
            area = false;
        else if (std::strcmp(argv[i], "--hebrew") == 0)
            hebrew = true;
        else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc)
            keys = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--blink") == 0 && i + 1 < argc)
            blink = std::atof(argv[++i]);
        else
            sizes.push_back(std::atof(argv[i]));
    }
    for (const double millions : sizes) {
        for (const bool isArea : {true, false}) {
            if (isArea ? !area : !bare) continue;
            std::unique_ptr<Side> side;
            if (isArea)
                side = std::make_unique<Area>();
            else
                side = std::make_unique<Bare>();
            measureLine(*side, millions, hebrew, keys >= 0 ? keys : side->defaultKeys(), blink);
        }
    }
    return 0;
}
