// SPDX-License-Identifier: GPL-3.0-or-later
// Scripts in a note at the screen's scale factor, which ctest sets (QT_SCALE_FACTOR) to 1, 1.25,
// 1.5, 1.75 and 2 in turn: right-to-left text in a line long enough to be laid out in pieces
// shows, takes the caret and answers clicks as in a layout of the whole line (what a plain text
// edit draws), and a line with Thai keeps the rows' grid.
#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

constexpr int kMargin = 4;  // the area's, left of its text

// Words of `letters` (a range of code points) and of `others`, mixed at random, with spaces, to
// `length` characters.
QString words(char16_t first, char16_t last, int length, const QStringList& others = {}, unsigned seed = 1) {
    unsigned state = seed;  // a linear congruential generator: the same words everywhere
    const auto random = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    QString line;
    while (line.size() < length) {
        if (!line.isEmpty()) line += u' ';
        if (!others.isEmpty() && random() % 4 == 0) {
            line += others[int(random() % unsigned(others.size()))];
            continue;
        }
        const int size = 2 + int(random() % 6);
        for (int i = 0; i < size; ++i) line += QChar(char16_t(first + random() % unsigned(last - first + 1)));
    }
    line.truncate(length);
    if (line.endsWith(u' ')) line.back() = QChar(first);
    return line;
}

QString hebrew(int length) { return words(u'\u05D0', u'\u05EA', length); }

// The line in a bare plain text edit, in the area's font: where its layout puts each position
// and where its hit test lands a click.
class WholeLine {
public:
    WholeLine(const QString& line, const QFont& font, QSize size) {
        edit_.setFont(font);
        edit_.setFrameShape(QFrame::NoFrame);
        edit_.resize(size);
        edit_.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit_.setTabStopDistance(80);
        // Left to right, as the area lays out every line (the edit would take the first letter's).
        QTextOption option = edit_.document()->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        edit_.document()->setDefaultTextOption(option);
        edit_.setPlainText(line);
        edit_.show();
        QCoreApplication::processEvents();
    }
    // In the area's coordinates (its line, like the edit's, starts after a margin of 4), the scroll
    // out.
    int x(int position) const { return int(std::floor(line().cursorToX(position))); }
    // The position a click lands at, `x` from the line's left, scrolled as far as the edit goes.
    int position(int x) {
        QScrollBar* bar = edit_.horizontalScrollBar();
        bar->setValue(x - edit_.viewport()->width() / 2);
        const int y = edit_.cursorRect(QTextCursor(edit_.document())).center().y();
        return edit_.cursorForPosition(QPoint(x - bar->value(), y)).position();
    }
    QTextLine line() const { return layout().lineAt(0); }
    QTextLayout& layout() const { return *edit_.document()->firstBlock().layout(); }
    // Where the layout is drawn for its line to start at `topLeft`.
    QPointF origin(QPointF topLeft) const { return topLeft - line().position() - layout().position(); }

private:
    QPlainTextEdit edit_;
};

// Whether the two pictures are alike but for glyphs one device pixel to the side, where a
// chunk drawn on its own rounds its glyphs' places otherwise than the whole line (Windows' font
// engine places glyphs on whole pixels): anything drawn in another order differs far more.
bool alikeToAPixel(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size()) return false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            if (p == expected.pixel(x, y)) continue;
            if (!(x > 0 && p == expected.pixel(x - 1, y)) && !(x + 1 < shown.width() && p == expected.pixel(x + 1, y)))
                return false;
        }
    return true;
}

// Without a font of a script its letters are boxes, which fall back otherwise in a chunk than in
// the whole line (the Windows tests have Liberation's fonts alone, without Hebrew or Arabic).
bool someFontHas(uint letter) {
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(),
                       [&](const QString& family) { return QFontMetrics(QFont(family)).inFontUcs4(letter); });
}

// Types `text` key by key, as a keyboard of its script would.
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

}  // namespace

class WindowScriptsTest : public DrivenWindowTest {
    Q_OBJECT

    TextArea* area() const { return note(1); }
    int scrolled() const { return area()->horizontalScrollBar()->value(); }
    // The caret's x in the line, the margin in and the scroll out.
    int caretX(int position) {
        area()->setCaret(std::size_t(position));
        return area()->caretRect().x() + scrolled();
    }
    // Every position of the line takes the caret where the whole line's layout puts it; one
    // pixel apart at most, for the chunks' widths are added up.
    void caretStandsAsInTheWholeLine(const QString& line) {
        WholeLine whole(line, area()->font(), area()->viewport()->size());
        for (int p = 0; p <= line.size(); ++p) {
            const int x = caretX(p), expected = whole.x(p);
            if (std::abs(x - expected) > 1)
                QFAIL(qPrintable(QString("position %1 of %2 at x %3, the whole line has it at %4")
                                     .arg(p)
                                     .arg(line.size())
                                     .arg(x)
                                     .arg(expected)));
        }
    }
    // A click at any x of the row lands where one in the whole line does (at the same place: two
    // positions may share it where the direction changes).
    void clicksLandAsInTheWholeLine(const QString& line) {
        WholeLine whole(line, area()->font(), area()->viewport()->size());
        TextArea* a = area();
        for (const int scroll : {0, a->horizontalScrollBar()->maximum() / 2, a->horizontalScrollBar()->maximum()}) {
            a->horizontalScrollBar()->setValue(scroll);
            const int y = kMargin + 2;
            // Beside the line a plain text edit goes to the line's start whatever shows there.
            const int from = std::max(0, kMargin + 1 - scroll);
            const int to = std::min(a->viewport()->width(), int(whole.line().naturalTextWidth()) + kMargin - 1 - scroll);
            for (int x = from; x < to; x += 3) {
                const int got = int(a->positionAt(QPoint(x, y)));
                const int expected = whole.position(x + scroll);
                if (std::abs(whole.x(got) - whole.x(expected)) > 1)
                    QFAIL(qPrintable(QString("x %1 (scrolled %2) gives %3, the whole line %4")
                                         .arg(x)
                                         .arg(scroll)
                                         .arg(got)
                                         .arg(expected)));
            }
        }
    }
    void setLine(const QString& line) {
        area()->setText(line.toStdU16String());
        area()->setFocus();
    }

private slots:
    void positionsStandAsInTheWholeLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<uint>("letter");  // of the script, which a font here must have
        const uint hebrewScript = 0x05D0, arabicScript = 0x0628;
        const QStringList latin{"word", "Quillmark", "2027", "3,14", "(nota)", "x=1", "12:30", "-5%"};
        const QStringList arabic{u8"مرحبا", u8"العالم", u8"١٢٣", u8"كتاب"};
        QTest::newRow("Hebrew") << hebrew(5000) << hebrewScript;
        QTest::newRow("Arabic") << words(u'\u0628', u'\u064A', 3000, {u8"٤٥", u8"في"}) << arabicScript;
        QTest::newRow("Hebrew with Latin words and numbers")
            << words(u'\u05D0', u'\u05EA', 6000, latin + arabic, 2) << hebrewScript;
        QTest::newRow("Latin with Hebrew words") << words(u'a', u'z', 5000, {u8"שלום", u8"עולם", "2027"}, 3)
                                                 << hebrewScript;
        QTest::newRow("Latin, then Hebrew to the end")
            << words(u'a', u'z', 2000, {}, 4) + u' ' + hebrew(2000) << hebrewScript;
        QTest::newRow("Hebrew, a Latin run, Hebrew")
            << hebrew(1500) + u' ' + words(u'a', u'z', 1500, {}, 5) + u' ' + hebrew(1500) << hebrewScript;
    }
    void positionsStandAsInTheWholeLine() {
        QFETCH(QString, line);
        QFETCH(uint, letter);
        if (!someFontHas(letter)) QSKIP("no font here has the script's letters");
        setLine(line);
        caretStandsAsInTheWholeLine(line);
        clicksLandAsInTheWholeLine(line);
    }

    // The row shows what the whole line's layout draws, pixel for pixel, wherever it is scrolled,
    // and a selection over the edges of chunks selects what it selects there.
    void aLongHebrewLineIsDrawnInTheWholeLinesOrder_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::newRow("the line") << 0 << 0;
        QTest::newRow("a selection over chunk edges") << 2400 << 300;
    }
    void aLongHebrewLineIsDrawnInTheWholeLinesOrder() {
        QFETCH(int, from);
        QFETCH(int, length);
        if (!someFontHas(0x05D0)) QSKIP("no font here has Hebrew letters");
        const QString line = hebrew(5000);
        setLine(line);
        TextArea* a = area();
        a->setSelection(std::size_t(from), std::size_t(length));
        a->clearFocus();  // no caret in the picture
        QWidget* view = a->viewport();
        WholeLine whole(line, a->font(), view->size());
        QList<QTextLayout::FormatRange> selection;
        if (length > 0) {
            QTextCharFormat format;
            format.setBackground(a->palette().brush(QPalette::Inactive, QPalette::Highlight));
            format.setForeground(a->palette().brush(QPalette::Inactive, QPalette::HighlightedText));
            selection.append({from, length, format});
        }
        const QScrollBar* bar = a->horizontalScrollBar();
        const QList<int> scrolls = length > 0 ? QList<int>{bar->value()} : QList<int>{0, bar->maximum() / 3, bar->maximum()};
        for (const int scroll : scrolls) {
            a->horizontalScrollBar()->setValue(scroll);
            const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QImage expected(shown.size(), QImage::Format_RGB32);
            expected.setDevicePixelRatio(shown.devicePixelRatio());
            expected.fill(a->palette().color(QPalette::Base));
            {
                QPainter painter(&expected);
                painter.setPen(a->palette().color(QPalette::Text));
                // On the area's baseline, which keeps the font's ascent whatever fonts the line uses.
                const double ascent = QFontMetricsF(a->font(), view).ascent();
                whole.layout().draw(&painter,
                                    whole.origin(QPointF(kMargin - scroll, kMargin + ascent - whole.line().ascent())),
                                    selection);
            }
            const int rowHeight = int(std::ceil((kMargin + whole.line().height()) * shown.devicePixelRatio()));
            QVERIFY2(alikeToAPixel(shown.copy(0, 0, shown.width(), rowHeight), expected.copy(0, 0, shown.width(), rowHeight)),
                     qPrintable(QString("scrolled %1").arg(scroll)));
        }
    }

    // A Hebrew line's far left is its end, its far right its start.
    void clicksAtTheEndsOfAHebrewLineLandAtItsEnds() {
        const QString line = hebrew(5000);
        setLine(line);
        TextArea* a = area();
        a->horizontalScrollBar()->setValue(0);
        w->clickArea(a, QPoint(1, kMargin + 2));
        QCOMPARE(a->caret(), std::size_t(5000));
        a->horizontalScrollBar()->setValue(a->horizontalScrollBar()->maximum());
        w->clickArea(a, QPoint(a->viewport()->width() - 1, kMargin + 2));
        QCOMPARE(a->caret(), std::size_t(0));
    }

    // Typing a Latin word into a long Hebrew line, or Hebrew into a long Latin one, keeps the
    // order of the whole line.
    void typingKeepsTheWholeLinesOrder_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Latin into Hebrew") << hebrew(5000) << 2600 << "abc 12 ";
        QTest::newRow("numbers at a Hebrew word's end") << hebrew(5000) << 1000 << " 2027";
        QTest::newRow("Hebrew into Latin") << words(u'a', u'z', 5000, {}, 6) << 2600 << QString(u8" שלום עולם");
        QTest::newRow("Hebrew into a Latin run between Hebrew")
            << hebrew(1500) + u' ' + words(u'a', u'z', 1500, {}, 7) + u' ' + hebrew(1500) << 1700
            << QString(u8"עולם ");
    }
    void typingKeepsTheWholeLinesOrder() {
        QFETCH(QString, line);
        QFETCH(int, at);
        QFETCH(QString, typed);
        setLine(line);
        area()->setCaret(std::size_t(at));
        type(area(), typed);
        const QString now = line.left(at) + typed + line.mid(at);
        QCOMPARE(text(area()), now);
        caretStandsAsInTheWholeLine(now);
    }

    // The Latin letters of a line with Thai stand where they stand in a line without it: the
    // fallback font's taller ascent moves no baseline off the grid.
    void aLineWithThaiKeepsTheRowsGrid() {
        TextArea* a = area();
        a->clearFocus();
        const auto row = [&](const QString& content) {
            // The fifth row: at every factor of the test it starts on a whole device pixel.
            a->setText((QString("\r\n\r\n\r\n\r\n") + content).toStdU16String());
            a->setCaret(a->size() - std::size_t(content.size()) + 3);
            const QRect caret = a->caretRect();
            const QImage shown = a->viewport()->grab().toImage();
            const double ratio = shown.devicePixelRatio();
            return shown.copy(QRectF(kMargin * ratio, caret.top() * ratio, (caret.left() - kMargin) * ratio,
                                     caret.height() * ratio)
                                  .toRect());
        };
        const QImage latin = row("xyz abc");
        const QImage thai = row(u8"xyz ภาษาไทย");
        QCOMPARE(thai, latin);
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowScriptsTest)
#include "window_scripts_test.moc"
