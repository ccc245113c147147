// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only prototype the text area's view grew from: a minimal line view over a
// std::u16string with CR LF breaks that indexes the line starts and paints only the visible
// lines, timed beside a bare QPlainTextEdit showing the same bytes. It stays as the floor of
// what such a view costs, with no editing, caret or chunked long lines.
//
//     QT_QPA_PLATFORM=offscreen line_view_proto FILE      FILE as made by make_bench_data
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "probe.h"

namespace {

using namespace quillmark::bench;

constexpr int kWidth = 1087;  // the size of the real history page
constexpr int kHeight = 697;
constexpr int kMargin = 4;  // QPlainTextEdit's document margin

// QFile reads a file of known size in one call; probe's readBytes goes a character at a time.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) remark("cannot read " + path.toStdString());
    return file.readAll();
}

std::u16string decodeLatin1(const QByteArray& bytes) {
    std::u16string text(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](char c) { return char16_t(static_cast<unsigned char>(c)); });
    return text;
}

rusage usage() {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    return now;
}

double peakRssMb() { return double(usage().ru_maxrss) / 1024; }  // kilobytes on Linux

// Pages touched for the first time; each costs microseconds on a virtual machine, so a part that
// allocates much can be slow for that alone.
double pageFaultsSince(const rusage& start) { return double(usage().ru_minflt - start.ru_minflt); }

class LineView : public QAbstractScrollArea {
public:
    // Takes the model and indexes its lines; the view shows it from the next paint.
    void setText(std::u16string text) {
        text_ = std::move(text);
        starts_.assign(1, 0);
        std::size_t longest = 0;  // the line with the most characters, for the width estimate
        for (std::size_t i = text_.find(u"\r\n"); i != std::u16string::npos; i = text_.find(u"\r\n", i + 2)) {
            if (i - starts_.back() > lineLength(longest)) longest = starts_.size() - 1;
            starts_.push_back(uint32_t(i + 2));  // the model holds at most 64 Mi characters
        }
        if (lineLength(starts_.size() - 1) > lineLength(longest)) longest = starts_.size() - 1;
        maxWidth_ = fontMetrics().horizontalAdvance(line(longest)) + 2 * kMargin;
        updateScrollBars();
        viewport()->update();
    }

    std::size_t lineCount() const { return starts_.size(); }

protected:
    void resizeEvent(QResizeEvent*) override { updateScrollBars(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        const QFontMetrics metrics = fontMetrics();
        const int height = metrics.lineSpacing();
        const std::size_t first = std::size_t(verticalScrollBar()->value());
        const std::size_t end = std::min(lineCount(), first + std::size_t(viewport()->height() / height) + 1);
        const int x = kMargin - horizontalScrollBar()->value();
        int y = kMargin + metrics.ascent();
        for (std::size_t n = first; n < end; ++n, y += height) painter.drawText(x, y, line(n));
    }

private:
    // Characters of line n, without its CR LF.
    std::size_t lineLength(std::size_t n) const {
        return n + 1 < starts_.size() ? starts_[n + 1] - 2 - starts_[n] : text_.size() - starts_[n];
    }

    // Line n as a QString over the model's own characters, no copy.
    QString line(std::size_t n) const {
        return QString::fromRawData(reinterpret_cast<const QChar*>(text_.data() + starts_[n]), qsizetype(lineLength(n)));
    }

    void updateScrollBars() {
        const int visible = std::max(1, (viewport()->height() - 2 * kMargin) / fontMetrics().lineSpacing());
        verticalScrollBar()->setRange(0, std::max(0, int(lineCount()) - visible));
        verticalScrollBar()->setPageStep(visible);
        horizontalScrollBar()->setRange(0, std::max(0, maxWidth_ - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth());
    }

    std::u16string text_;
    std::vector<uint32_t> starts_{0};
    int maxWidth_ = 0;
};

// Pays the process's first-window costs (fonts, platform window, backing store) before the timed
// parts, which would otherwise fall on whichever comes first.
void warmUp() {
    QPlainTextEdit edit(QStringLiteral("Anotações"));
    const Stopwatch watch;
    edit.show();
    waitForPaint(edit.viewport(), watch);
    settle();
}

// Shows a view that holds its text and prints, under `prefix`, the time from `display` to its
// first paint, the page faults since `shown`, the time to scroll to the end and the peak memory.
void timeShowing(QAbstractScrollArea& view, const std::string& prefix, const Stopwatch& display, const rusage& shown) {
    view.show();
    result(prefix + "first_display_ms", waitForPaint(view.viewport(), display));
    result(prefix + "first_display_page_faults", pageFaultsSince(shown));
    settle();
    const Stopwatch end;
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    result(prefix + "scroll_end_ms", waitForPaint(view.viewport(), end));
    result(prefix + "peak_rss_mb", peakRssMb());
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        remark("usage: line_view_proto FILE");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    warmUp();

    {
        std::u16string model;
        const rusage read = usage();
        result("read_decode_ms", measure([&] { model = decodeLatin1(readFile(path)); }));
        result("read_decode_page_faults", pageFaultsSince(read));
        LineView view;
        view.resize(kWidth, kHeight);
        const rusage shown = usage();
        const Stopwatch display;
        result("index_ms", measure([&] { view.setText(std::move(model)); }));
        timeShowing(view, "", display, shown);
        result("lines", double(view.lineCount()));
    }

    // The same bytes the way the text areas show them now. The line view and its model are gone,
    // so this peak is the plain text edit's unless it stays below the line view's.
    const QString text = QString::fromLatin1(readFile(path));
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);  // as the real text areas
    edit.resize(kWidth, kHeight);
    const rusage shown = usage();
    const Stopwatch display;
    edit.setPlainText(text);
    timeShowing(edit, "qplaintextedit_", display, shown);
    finish();
}
