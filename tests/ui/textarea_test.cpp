// SPDX-License-Identifier: GPL-3.0-or-later
// TextArea: each operation's effect on the content, the view and the clipboard, driven through
// the operations themselves and through real key, mouse and input method events.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "reference.h"
#include "storage/errors.h"
#include "system_texts.h"
#include "textarea/TextArea.h"
#include "textarea/text_rules.h"

using quillmark::TextArea;
namespace reference = quillmark::reference;

namespace {

QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

// Counts the times a widget is painted.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Handles every pending event, the paints a change asked for and what they post in turn.
void handlePendingEvents() {
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
}

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QByteArray utf16Bytes(std::u16string_view s) {
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size() * 2));
}

// The exact text this program put on the clipboard, in its private format.
QByteArray exactOnClipboard() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data == nullptr ? QByteArray() : data->data(QString::fromLatin1(TextArea::kExactTextFormat));
}

// One line of letters without spaces, so that its chunks are cut exactly every 256 characters
// (no letter pair of the cycle is a ligature).
std::u16string letters(std::size_t length) {
    std::u16string line(length, u'a');
    for (std::size_t i = 0; i < length; ++i) line[i] = char16_t(u'a' + i % 26);
    return line;
}

// The lengths of the long lines of the view tests, laid out in chunks of about 256: one measured
// whole when first laid out, and one measured only where it is seen.
constexpr std::size_t kLongLine = 5000;
constexpr std::size_t kVeryLongLine = 40000;

// Where the caret stands at `position`, in the viewport: the point a click or a drop there hits.
QPoint pointOf(TextArea& area, std::size_t position) {
    area.setCaret(position);
    const QRect caret = area.caretRect();
    return {caret.x(), caret.center().y()};
}

// Starts dragging `from`'s selection as the mouse does, by pressing at `press` inside it and
// moving the mouse away. The offscreen platform ends a drag at once: the drag stays, with the
// data it carries and the actions it offers, for the test to drop.
QDrag* startDragging(TextArea& from, QPoint press) {
    QTest::mousePress(from.viewport(), Qt::LeftButton, Qt::NoModifier, press);
    const QPoint away = press + QPoint(QApplication::startDragDistance() + 4, 0);
    QMouseEvent move(QEvent::MouseMove, away, from.viewport()->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(from.viewport(), &move);
    return from.findChild<QDrag*>();
}

// Drops a drag's data on `onto` at `at` with the action the platform proposes for it: the
// drag's own, or a copy with Ctrl held.
void drop(QDrag& drag, TextArea& onto, QPoint at, Qt::KeyboardModifiers modifiers) {
    const Qt::DropActions actions = drag.supportedActions();
    QMimeData* data = drag.mimeData();
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(onto.viewport(), &enter);
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(onto.viewport(), &move);
    QDropEvent dropped(QPointF(at), actions, data, Qt::LeftButton, modifiers);
    dropped.setDropAction((modifiers & Qt::ControlModifier) ? Qt::CopyAction : drag.defaultAction());
    QApplication::sendEvent(onto.viewport(), &dropped);
}

// A surrogate pair, U+1D400.
constexpr char16_t kHigh = 0xD835;
constexpr char16_t kLow = 0xDC00;

}  // namespace

class TextAreaTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TextArea> area;

    // The model's own invariants, and the lines the area reports, as the text rules cut them.
    void checkLines() {
        try {
            area->model().check();
        } catch (const std::logic_error& e) {
            QFAIL(e.what());
        }
        const std::u16string content(area->text());
        const auto lines = quillmark::text::lines(content);
        QCOMPARE(area->lineCount(), lines.size());
        for (std::size_t n = 0; n < lines.size(); ++n) QCOMPARE(area->startOfLine(n), lines[n].start);
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(area.get(), Qt::Key(key), modifiers);
    }
    std::size_t selectedLength() const { return area->selectionEnd() - area->selectionStart(); }
    // The caret's x in the line, whatever the horizontal scrolling.
    int caretX() const { return area->caretRect().x() + area->horizontalScrollBar()->value(); }
    bool caretInSight() const { return area->viewport()->rect().contains(area->caretRect().center()); }

private slots:
    void init() {
        area = std::make_unique<TextArea>();
        area->resize(400, 200);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        area->setFocus();
    }
    void cleanup() { area.reset(); }

    void setTextRewritesLineBreaks_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("content");
        QTest::newRow("crLfStays") << q(u"a\r\nb") << q(u"a\r\nb");
        QTest::newRow("loneCrAndLf") << q(u"a\rb\nc") << q(u"a\r\nb\r\nc");
        QTest::newRow("crCrLf") << q(u"\r\r\n") << q(u"\r\n\r\n");
        QTest::newRow("nulBecomesReplacement") << QString(QChar(0)) + "x" << q(u"\uFFFDx");
        QTest::newRow("breakLikeCharacters") << q(u"a\u2028b\u2029c\uFDD0\uFDD1") << q(u"a\u2028b\u2029c\uFDD0\uFDD1");
        QTest::newRow("placeholderCharacters") << q(u"\uFFF0\uFFF1\uFFF5") << q(u"\uFFF0\uFFF1\uFFF5");
    }
    void setTextRewritesLineBreaks() {
        QFETCH(QString, input);
        QFETCH(QString, content);
        area->setText(input.toStdU16String());
        QCOMPARE(q(area->text()), content);
        checkLines();
        QCOMPARE(area->caret(), std::size_t(0));
        QVERIFY(!area->hasSelection());
    }

    void setTextWithTheSameContentChangesNothing() {
        area->setText(u"abc\r\ndef");
        area->setSelection(1, 5);
        area->setText(u"abc\ndef");
        QCOMPARE(area->selectionStart(), std::size_t(1));
        QCOMPARE(selectedLength(), std::size_t(5));
    }

    void setTextShowsTheStartOfTheText() {
        std::u16string many;
        for (int i = 0; i < 500; ++i) many += u"line\r\n";
        area->setText(many);
        area->moveCaretToEnd();
        QVERIFY(area->verticalScrollBar()->value() > 0);
        area->setText(many + u"more");
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        QCOMPARE(area->firstVisibleLine(), std::size_t(0));
        QCOMPARE(area->caret(), std::size_t(0));
    }

    void appendLine_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("onEmpty") << "" << "x" << q(u"x\r\n");
        QTest::newRow("onLineWithoutBreak") << "a" << "x" << q(u"a\r\nx");
        QTest::newRow("onLineWithBreak") << q(u"a\r\n") << "x" << q(u"a\r\nx\r\n");
        QTest::newRow("loneCrLine") << q(u"a\r\n") << q(u"\r") << q(u"a\r\n\r\r\n");
        QTest::newRow("lineWithLoneBreaksKept") << "" << q(u"a\rb\nc") << q(u"a\rb\nc\r\n");
        QTest::newRow("loneLfAfterBreak") << q(u"a\r\n") << q(u"\nb") << q(u"a\r\n\nb\r\n");
    }
    void appendLine() {
        QFETCH(QString, content);
        QFETCH(QString, line);
        QFETCH(QString, expected);
        area->setText(content.toStdU16String());
        area->appendLine(line.toStdU16String());
        QCOMPARE(q(area->text()), expected);
        checkLines();
        QCOMPARE(area->caret(), area->size());
        QVERIFY(!area->hasSelection());
    }

    void appendingAfterALoneCrKeepsItInItsLine() {
        area->appendLine(u"a\r");  // "a" CR, CR LF
        area->appendLine(u"b");
        QCOMPARE(q(area->text()), q(u"a\r\r\nb\r\n"));
        checkLines();
        QCOMPARE(area->lineCount(), std::size_t(3));
        QCOMPARE(area->lineOfChar(1), std::size_t(0));
    }

    void appendLinesOfAppendsEachLineAndRedrawsOnce() {
        TextArea other;
        other.setText(u"a\r\n\r\nb\r\nc");
        area->setText(u"h");
        handlePendingEvents();
        PaintCounter counter(area->viewport());
        area->appendLinesOf(other);
        QCOMPARE(q(area->text()), q(u"h\r\na\r\nb\r\nc\r\n"));
        handlePendingEvents();
        QCOMPARE(counter.paints, 1);
        checkLines();
    }

    void readOnlyStopsOnlyTheUser() {
        area->setText(u"abc");
        area->setReadOnly(true);
        area->moveCaretToEnd();
        QTest::keyClicks(area.get(), "xyz");
        press(Qt::Key_Backspace);
        area->selectAll();
        press(Qt::Key_X, Qt::ControlModifier);
        press(Qt::Key_Delete);
        QCOMPARE(q(area->text()), QString("abc"));
        area->appendLine(u"line");
        area->setText(std::u16string(area->text()) + u"!");
        QCOMPARE(q(area->text()), q(u"abc\r\nline!"));
        area->selectAll();
        area->cutToClipboard();
        QCOMPARE(q(area->text()), QString());
        area->pasteFromClipboard();
        QCOMPARE(q(area->text()), q(u"abc\r\nline!"));
    }

    // A read-only area moves, selects and copies like any other; nothing the user types lands.
    void readOnlyAreaMovesSelectsAndCopies_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("start");  // of the selection after the key
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("caret");
        const int shift = int(Qt::ShiftModifier);
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << 2 << 2 << 2;
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << 0 << 0 << 0;
        QTest::newRow("shiftRight") << int(Qt::Key_Right) << shift << 1 << 2 << 2;
        QTest::newRow("shiftEnd") << int(Qt::Key_End) << shift << 1 << 3 << 3;
        QTest::newRow("shiftDown") << int(Qt::Key_Down) << shift << 1 << 6 << 6;
        QTest::newRow("ctrlShiftEnd") << int(Qt::Key_End) << (shift | int(Qt::ControlModifier)) << 1 << 8 << 8;
    }
    void readOnlyAreaMovesSelectsAndCopies() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, caret);
        const std::u16string content = u"abc\r\ndef";
        area->setText(content);
        area->setReadOnly(true);
        area->setCaret(1);
        QApplication::clipboard()->setText("before");
        press(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(area->selectionStart(), std::size_t(start));
        QCOMPARE(area->selectionEnd(), std::size_t(end));
        QCOMPARE(area->caret(), std::size_t(caret));

        press(Qt::Key_C, Qt::ControlModifier);
        const std::u16string selected = content.substr(std::size_t(start), std::size_t(end - start));
        QCOMPARE(q(area->selectedText()), q(selected));
        if (selected.empty()) {
            QCOMPARE(QApplication::clipboard()->text(), QString("before"));
        } else {
            QCOMPARE(QApplication::clipboard()->text(), reference::clipboardText(selected));
            QCOMPARE(exactOnClipboard(), utf16Bytes(selected));
        }

        QTest::keyClicks(area.get(), "x");
        press(Qt::Key_Return);
        press(Qt::Key_Backspace);
        press(Qt::Key_Delete);
        press(Qt::Key_X, Qt::ControlModifier);
        press(Qt::Key_V, Qt::ControlModifier);
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(content));
        QCOMPARE(area->selectionStart(), std::size_t(start));
        QCOMPARE(area->selectionEnd(), std::size_t(end));
    }

    void userEditsAreUndone() {
        QTest::keyClicks(area.get(), "ab");
        press(Qt::Key_Return);
        QCOMPARE(q(area->text()), q(u"ab\r\n"));
        press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(area->text().size() < 4);
        for (int i = 0; i < 4 && area->isUndoAvailable(); ++i) press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!area->isUndoAvailable());
        QCOMPARE(q(area->text()), QString());
        checkLines();
    }

    void programChangesAreNotUndone() {
        QTest::keyClicks(area.get(), "ab");
        area->appendLine(u"x");
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(u"ab\r\nx"));
        area->setText(u"new");
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), QString("new"));
        QVERIFY(!area->isUndoAvailable());
    }

    // A lone CR or LF takes no room in its line, yet the caret steps over it like any
    // character.
    void loneCrAndLfTakeNoRoomInTheirLine() {
        area->setText(u"ab");
        area->moveCaretToEnd();
        const QRect plainEnd = area->caretRect();
        area->setText(u"");
        area->appendLine(u"a\rb\n");  // a CR b LF, CR LF
        QCOMPARE(area->lineCount(), std::size_t(2));
        area->setCaret(0);
        for (std::size_t i = 1; i <= 4; ++i) {
            press(Qt::Key_Right);
            QCOMPARE(area->caret(), i);
        }
        QCOMPARE(area->caretRect(), plainEnd);  // the same row, the same x as after "ab"
        press(Qt::Key_Right);
        QCOMPARE(area->caret(), std::size_t(6));  // over the break, onto the next line
        QVERIFY(area->caretRect().y() > plainEnd.y());
    }

    void deletingBetweenALoneCrAndALoneLfMakesABreak_data() {
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("key");
        QTest::newRow("delete") << 1 << int(Qt::Key_Delete);
        QTest::newRow("backspace") << 2 << int(Qt::Key_Backspace);
    }
    void deletingBetweenALoneCrAndALoneLfMakesABreak() {
        QFETCH(int, caret);
        QFETCH(int, key);
        area->appendLine(u"\rb\n");  // CR 'b' LF, CR LF
        area->setSelection(std::size_t(caret), 0);
        press(key);
        QCOMPARE(q(area->text()), q(u"\r\n\r\n"));
        checkLines();
        QCOMPARE(area->lineCount(), std::size_t(3));
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(u"\rb\n\r\n"));
        checkLines();
        QCOMPARE(area->lineCount(), std::size_t(2));
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(q(area->text()), q(u"\r\n\r\n"));
        checkLines();
    }

    // Lines an undo or a redo brings back can be scrolled to, and the caret is in sight.
    void undoAndRedoKeepTheCaretInSight() {
        const std::u16string first(200, u'x');
        std::u16string content = first;
        for (int i = 0; i < 30; ++i) content += u"\r\nline";
        area->setText(content);
        area->setCaret(first.size());
        press(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        press(Qt::Key_Delete);
        QCOMPARE(q(area->text()), q(first));
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(content));
        QCOMPARE(area->caret(), area->size());
        QVERIFY(caretInSight());
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(q(area->text()), q(first));
        QVERIFY(caretInSight());
        press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(caretInSight());
        press(Qt::Key_End, Qt::ControlModifier);
        QVERIFY(caretInSight());
    }

    void wordDeletesAreUndoneInOneStep() {
        QTest::keyClicks(area.get(), "one two");
        press(Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(q(area->text()), QString("one "));
        press(Qt::Key_Home);
        press(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(q(area->text()), QString());
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), QString("one "));
        checkLines();
    }

    void deletingASelectionBetweenLoneBreaksMakesABreak() {
        area->appendLine(u"x\rabc\ny");
        area->setSelection(2, 3);
        press(Qt::Key_Delete);
        QCOMPARE(q(area->text()), q(u"x\r\ny\r\n"));
        checkLines();
        QCOMPARE(area->lineCount(), std::size_t(3));
    }

    void pasteTurnsClipboardBreaksIntoCrLf() {
        area->setText(u"[]");
        QApplication::clipboard()->setText(q(u"x\ry\nz\r\nw"));
        area->setSelection(1, 0);
        area->pasteFromClipboard();
        QCOMPARE(q(area->text()), q(u"[x\r\ny\r\nz\r\nw]"));
        checkLines();
        area->setSelection(0, 1);
        QApplication::clipboard()->setText("\r");
        press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(u"\r\nx\r\ny\r\nz\r\nw]"));
        checkLines();
    }

    // Another program's text keeps every character but its line breaks as it is.
    void pasteOfAnotherProgramsTextKeepsItsCharacters_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("pasted");
        QTest::newRow("placeholderCharacters") << q(u"a\uFFF0b\uFFF1c") << q(u"a\uFFF0b\uFFF1c");
        QTest::newRow("breakLikeCharacters") << q(u"\u2028\u2029\uFDD0\uFDD1") << q(u"\u2028\u2029\uFDD0\uFDD1");
        QTest::newRow("surrogatePair") << q(u"\U0001F600") << q(u"\U0001F600");
        QTest::newRow("nulBecomesReplacement") << "a" + QString(QChar(0)) + "b" << q(u"a\uFFFDb");
    }
    void pasteOfAnotherProgramsTextKeepsItsCharacters() {
        QFETCH(QString, clipboard);
        QFETCH(QString, pasted);
        area->setText(u"[]");
        area->setCaret(1);
        QApplication::clipboard()->setText(clipboard);
        press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(q(area->text()), "[" + pasted + "]");
        QCOMPARE(area->caret(), std::size_t(1 + pasted.size()));
        checkLines();
    }

    // What this program cut comes back exactly, lone CRs and all.
    void cutThenPasteGivesBackTheExactText_data() {
        QTest::addColumn<QString>("exact");
        QTest::newRow("divider") << QString(10, '-') + q(u"\r\n\r\r\n");
        QTest::newRow("placeholderCharacters") << q(u"a\uFFF0b\uFFF1c");
        QTest::newRow("loneCrAndLf") << q(u"x\ry\nz\r");
        QTest::newRow("surrogatePairAndBreakLikes") << q(u"\U0001F600\u2028\u2029");
    }
    void cutThenPasteGivesBackTheExactText() {
        QFETCH(QString, exact);
        const std::u16string text = exact.toStdU16String();
        area->restoreText(text);
        QCOMPARE(q(area->text()), exact);
        area->selectAll();
        press(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(q(area->text()), QString());
        QCOMPARE(QApplication::clipboard()->text(), reference::clipboardText(text));
        QCOMPARE(exactOnClipboard(), utf16Bytes(text));

        press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(q(area->text()), exact);
        QCOMPARE(area->caret(), area->size());
        checkLines();

        area->restoreText(u"[]");
        area->setCaret(1);
        press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(q(area->text()), "[" + exact + "]");
        checkLines();
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), QString("[]"));
    }

    void cutPutsTheSelectionOnTheClipboard() {
        area->appendLine(u"a\rb");  // a CR b CR LF
        area->selectAll();
        area->cutToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), q(u"a\rb\n"));
        QCOMPARE(exactOnClipboard(), utf16Bytes(u"a\rb\r\n"));
        QCOMPARE(q(area->text()), QString());
        checkLines();
    }

    void copyGivesTheExactContentOfTheSelection() {
        area->appendLine(u"a\rb");
        area->appendLine(u"\u2028c\uFFF0");
        area->selectAll();
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), q(u"a\rb\n\u2028c\uFFF0\n"));
        QCOMPARE(exactOnClipboard(), utf16Bytes(u"a\rb\r\n\u2028c\uFFF0\r\n"));
        QCOMPARE(q(area->text()), q(u"a\rb\r\n\u2028c\uFFF0\r\n"));
    }

    // Dragging a selection moves it, within an area and from one area to another, one undo
    // step in each; with Ctrl held, or out of a read-only area, it is copied.
    void dragAndDropMovesTheSelection_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");  // empty: dropped in the source
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("sourceAfter");
        QTest::addColumn<QString>("targetAfter");
        QTest::newRow("within, rightwards") << "abc def ghi" << "" << 0 << 4 << 11 << false << false << "def ghiabc " << "";
        QTest::newRow("within, leftwards") << "abc def ghi" << "" << 8 << 11 << 0 << false << false << "ghiabc def " << "";
        QTest::newRow("within, across a line") << "abc\r\ndef" << "" << 0 << 2 << 7 << false << false << "c\r\ndeabf" << "";
        QTest::newRow("within, Ctrl copies") << "abc def ghi" << "" << 0 << 4 << 11 << true << false << "abc def ghiabc " << "";
        QTest::newRow("between") << "abc def" << "xyz" << 4 << 7 << 3 << false << false << "abc " << "xyzdef";
        QTest::newRow("between, Ctrl copies") << "abc def" << "xyz" << 4 << 7 << 3 << true << false << "abc def" << "xyzdef";
        QTest::newRow("from a read-only area") << "abc def" << "xyz" << 4 << 7 << 0 << false << true << "abc def" << "defxyz";
    }
    void dragAndDropMovesTheSelection() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, at);
        QFETCH(bool, ctrl);
        QFETCH(bool, readOnly);
        QFETCH(QString, sourceAfter);
        QFETCH(QString, targetAfter);
        area->setText(source.toStdU16String());
        area->setReadOnly(readOnly);
        TextArea other;
        other.resize(400, 200);
        other.setText(target.toStdU16String());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        TextArea& onto = target.isEmpty() ? *area : other;
        const QPoint dropAt = pointOf(onto, std::size_t(at));
        const QPoint press = pointOf(*area, std::size_t(from + 1));
        area->setSelection(std::size_t(from), std::size_t(to - from));
        const QString dragged = q(area->selectedText());

        QPointer<QDrag> drag = startDragging(*area, press);
        QVERIFY(drag);
        drop(*drag, onto, dropAt, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(q(area->text()), sourceAfter);
        if (!target.isEmpty()) QCOMPARE(q(other.text()), targetAfter);
        QCOMPARE(q(onto.selectedText()), dragged);  // the dropped text, selected

        // Each area takes back its own part in one step.
        const QString before = target.isEmpty() ? source : target;
        onto.undo();
        QCOMPARE(q(onto.text()), before);
        QVERIFY(!onto.isUndoAvailable());
        if (!target.isEmpty()) {
            area->undo();
            QCOMPARE(q(area->text()), source);
            QVERIFY(!area->isUndoAvailable());
        }
    }

    // A drag that ends where it started changes nothing; a press at the selection's end does
    // not start a drag but a new selection.
    void dragOntoItselfChangesNothing() {
        area->setText(u"abc def ghi");
        const QPoint inside = pointOf(*area, 5);
        const QPoint end = pointOf(*area, 7);
        area->setSelection(4, 3);
        QPointer<QDrag> drag = startDragging(*area, inside);
        QVERIFY(drag);
        drop(*drag, *area, inside, Qt::NoModifier);
        QCOMPARE(q(area->text()), q(u"abc def ghi"));
        QVERIFY(!area->isUndoAvailable());
        QTest::mouseRelease(area->viewport(), Qt::LeftButton, Qt::NoModifier, inside);

        area->setSelection(4, 3);
        delete area->findChild<QDrag*>();
        QVERIFY(startDragging(*area, end) == nullptr);
        QTest::mouseRelease(area->viewport(), Qt::LeftButton, Qt::NoModifier, end + QPoint(QApplication::startDragDistance() + 4, 0));
        QCOMPARE(area->selectionStart(), std::size_t(7));
        QVERIFY(area->selectionEnd() > 7);
    }

    void shiftEnterInsertsAPlainLineBreak() {
        QTest::keyClicks(area.get(), "a");
        press(Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(area.get(), "b");
        QCOMPARE(q(area->text()), q(u"a\r\nb"));
        checkLines();
    }

    void typingNextToSpecialCharactersKeepsThem() {
        area->setText(u"\uFFF0\u2029");
        press(Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(area.get(), "x");
        press(Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(area.get(), "y");
        QCOMPARE(q(area->text()), q(u"y\uFFF0\u2029x"));
        checkLines();
    }

    // An input method's composition shows beside the caret but is no text until committed.
    void inputMethodCommitsOnlyItsCommitString_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("atTheCaret") << 2 << 0 << false << q(u"ab\u00E9\U0001F600cd");
        QTest::newRow("inPlaceOfASelection") << 1 << 2 << false << q(u"a\u00E9\U0001F600d");
        QTest::newRow("readOnly") << 1 << 2 << true << QString("abcd");
    }
    void inputMethodCommitsOnlyItsCommitString() {
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(bool, readOnly);
        QFETCH(QString, expected);
        area->setText(u"abcd");
        area->setReadOnly(readOnly);
        area->setSelection(std::size_t(start), std::size_t(length));

        QInputMethodEvent composing(q(u"\u00E9"), {});
        QApplication::sendEvent(area.get(), &composing);
        QCOMPARE(q(area->text()), QString("abcd"));
        QCOMPARE(area->selectionStart(), std::size_t(start));
        QCOMPARE(area->selectionEnd(), std::size_t(start + length));

        const QString commit = q(u"\u00E9\U0001F600");
        QInputMethodEvent committing;
        committing.setCommitString(commit);
        QApplication::sendEvent(area.get(), &committing);
        QCOMPARE(q(area->text()), expected);
        QVERIFY(!area->hasSelection() || readOnly);
        if (!readOnly) QCOMPARE(area->caret(), std::size_t(start + commit.size()));
        checkLines();
    }

    void positionsFollowTheLineRules_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << q(u"ab");
        QTest::newRow("loneCr") << q(u"\r");
        QTest::newRow("crAtEnd") << q(u"x\r");
        QTest::newRow("loneLf") << q(u"\nx");
        QTest::newRow("empty") << QString();
    }
    void positionsFollowTheLineRules() {
        QFETCH(QString, line);
        area->setText(u"first\r\n\r\nthird");
        area->appendLine(line.toStdU16String());
        area->appendLine(u"last");
        const std::u16string content(area->text());
        for (std::size_t i = 0; i <= content.size() + 1; ++i)
            QCOMPARE(area->lineOfChar(i), quillmark::text::lineOfChar(content, i));
        for (std::size_t n = 0; n < 8; ++n)
            QCOMPARE(area->startOfLine(n), quillmark::text::startOfLine(content, n));
    }

    void selectionStartIsTheLeftEnd() {
        area->setText(u"ab\r\ncdef");
        area->setCaret(7);
        area->setCaret(1, true);  // right to left
        QCOMPARE(area->selectionStart(), std::size_t(1));
        QCOMPARE(area->selectionEnd(), std::size_t(7));
        QCOMPARE(area->caret(), std::size_t(1));
        // Selecting leftwards with the keys, over the line break at once.
        press(Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i) press(Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(area->selectionStart(), std::size_t(4));
        press(Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(area->selectionStart(), std::size_t(2));
        QCOMPARE(q(area->selectedText()), q(u"\r\ncdef"));
    }

    // Beside Thai or Devanagari, Qt's clusters part emoji sequences and even surrogate pairs (a
    // plain text edit's caret stops inside them there, and Delete leaves half a pair): here they
    // stay whole.
    void clustersBesideThaiOrDevanagariStayWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("stops");  // of Right from the start to the end
        QTest::newRow("emoji before Thai") << q(u"\U0001F469\u0E01\u0E33") << QList<int>{2, 4};
        QTest::newRow("family before Thai") << q(u"\U0001F469\u200D\U0001F467\u0E01") << QList<int>{5, 6};
        QTest::newRow("flag after Thai") << q(u"\u0E01\U0001F1E7\U0001F1F7x") << QList<int>{1, 5, 6};
        QTest::newRow("Thai between emoji") << q(u"\U0001F600\u0E01\u0E33\U0001F44D\U0001F3FD") << QList<int>{2, 4, 8};
        QTest::newRow("Devanagari before emoji") << q(u"\u0915\u094D\u0937\U0001F600") << QList<int>{3, 5};
        QTest::newRow("a mark first, then Devanagari and emoji") << q(u"\u0301\u0915\U0001F600") << QList<int>{1, 2, 4};
    }
    void clustersBesideThaiOrDevanagariStayWhole() {
        QFETCH(QString, text);
        QFETCH(QList<int>, stops);
        area->setText(text.toStdU16String());
        area->setCaret(0);
        for (const int stop : stops) {
            press(Qt::Key_Right);
            QCOMPARE(area->caret(), std::size_t(stop));
        }
        for (qsizetype k = stops.size() - 1; k >= 0; --k) {
            press(Qt::Key_Left);
            QCOMPARE(area->caret(), std::size_t(k > 0 ? stops[k - 1] : 0));
        }
        press(Qt::Key_Delete);
        QCOMPARE(q(area->text()), text.mid(stops[0]));
    }

    void setSelectionSnapsOutOfABreak() {
        area->setText(u"ab\r\ncd");
        area->setSelection(3, 0);  // between CR and LF
        QCOMPARE(area->selectionStart(), std::size_t(4));
    }

    // Up and Down keep the x the caret had, over a line too short for it.
    void upAndDownKeepTheColumn_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");  // pressed twice, then the other one twice
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        const QString shortLines = q(u"abcdefgh\r\nab\r\nabcdefgh");
        const QString longLine = q(letters(kLongLine));
        const QString longLines = longLine + q(u"\r\nab\r\n") + longLine;
        const QString veryLongLine = q(letters(kVeryLongLine));
        const QString veryLongLines = veryLongLine + q(u"\r\nab\r\n") + veryLongLine;
        QTest::newRow("down") << shortLines << 6 << int(Qt::Key_Down) << false << 12 << 20;
        QTest::newRow("up") << shortLines << 20 << int(Qt::Key_Up) << false << 12 << 6;
        QTest::newRow("shiftDown") << shortLines << 6 << int(Qt::Key_Down) << true << 12 << 20;
        QTest::newRow("downLongLines") << longLines << 3000 << int(Qt::Key_Down) << false << 5004 << 8006;
        QTest::newRow("upLongLines") << longLines << 8006 << int(Qt::Key_Up) << false << 5004 << 3000;
        QTest::newRow("downVeryLongLines") << veryLongLines << 30000 << int(Qt::Key_Down) << false << 40004 << 70006;
        QTest::newRow("upVeryLongLines") << veryLongLines << 70006 << int(Qt::Key_Up) << false << 40004 << 30000;
    }
    void upAndDownKeepTheColumn() {
        QFETCH(QString, content);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(int, first);
        QFETCH(int, second);
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        area->setText(content.toStdU16String());
        area->setCaret(std::size_t(start));
        press(key, modifiers);
        QCOMPARE(area->caret(), std::size_t(first));
        press(key, modifiers);
        QCOMPARE(area->caret(), std::size_t(second));
        QVERIFY(caretInSight());
        if (shift) {
            QCOMPARE(area->selectionStart(), std::size_t(std::min(start, second)));
            QCOMPARE(area->selectionEnd(), std::size_t(std::max(start, second)));
        }
        const int back = key == Qt::Key_Down ? Qt::Key_Up : Qt::Key_Down;
        press(back, modifiers);
        QCOMPARE(area->caret(), std::size_t(first));
        press(back, modifiers);
        QCOMPARE(area->caret(), std::size_t(start));
    }

    // Right and Left across the edges of a long line's chunks land on every position, and each
    // position has one x, going either way.
    void caretStepsOverChunkEdgesOnePositionAtATime_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        const int longLine = int(kLongLine), veryLongLine = int(kVeryLongLine);
        QTest::newRow("firstEdge") << longLine << 246 << 266;
        QTest::newRow("secondEdge") << longLine << 502 << 522;
        QTest::newRow("lastEdge") << longLine << 4854 << 4874;
        QTest::newRow("lineEnd") << longLine << 4990 << 5000;
        QTest::newRow("veryLongLineEdge") << veryLongLine << 30710 << 30730;
        QTest::newRow("veryLongLineEnd") << veryLongLine << 39990 << 40000;
    }
    void caretStepsOverChunkEdgesOnePositionAtATime() {
        QFETCH(int, length);
        QFETCH(int, from);
        QFETCH(int, to);
        area->setText(letters(std::size_t(length)));
        area->setCaret(std::size_t(from));
        std::vector<int> xs{caretX()};
        for (int p = from + 1; p <= to; ++p) {
            press(Qt::Key_Right);
            QCOMPARE(area->caret(), std::size_t(p));
            QVERIFY2(caretX() > xs.back(), qPrintable(QString("x went back at %1").arg(p)));
            QVERIFY(caretInSight());
            xs.push_back(caretX());
        }
        press(Qt::Key_Right);
        QCOMPARE(area->caret(), std::size_t(std::min(to + 1, length)));
        if (to + 1 <= length) press(Qt::Key_Left);
        for (int p = to - 1; p >= from; --p) {
            press(Qt::Key_Left);
            QCOMPARE(area->caret(), std::size_t(p));
            QCOMPARE(caretX(), xs[std::size_t(p - from)]);
        }
    }

    // On a row of a wrapped line End stops before the space the line wrapped at, on that row,
    // as a plain text edit does; Home of the next row is right after it.
    void endAndHomeKeepToAWrappedRow() {
        area->setWrapping(true);
        area->setText(u"uma palavra depois da outra, tantas que a linha n\u00E3o cabe numa fileira e se parte em v\u00E1rias");
        area->setCaret(0);
        const int firstRow = area->caretRect().y();
        press(Qt::Key_End);
        const std::size_t end = area->caret();
        QVERIFY(end > 0 && end < area->size());
        QCOMPARE(area->caretRect().y(), firstRow);
        QCOMPARE(area->text()[end], u' ');
        press(Qt::Key_Right);
        QVERIFY(area->caretRect().y() > firstRow);
        press(Qt::Key_End);
        press(Qt::Key_Home);
        QCOMPARE(area->caret(), end + 1);
        press(Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(area->caret(), end + 1);
    }

    void endAndHomeReachTheEndsOfALongLine() {
        area->setText(letters(kLongLine) + u"\r\nnext");
        area->setCaret(10);
        press(Qt::Key_End);
        QCOMPARE(area->caret(), kLongLine);
        QVERIFY(caretInSight());
        QVERIFY(area->horizontalScrollBar()->value() > 0);
        press(Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(area->selectionStart(), std::size_t(0));
        QCOMPARE(area->selectionEnd(), kLongLine);
        QVERIFY(caretInSight());
        QCOMPARE(area->horizontalScrollBar()->value(), 0);
        press(Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(area->caret(), kLongLine);
        QVERIFY(!area->hasSelection());
        press(Qt::Key_Down);
        QCOMPARE(area->caret(), area->size());  // "next" is shorter: its end
    }

    // A click anywhere along the row lands before or after a surrogate pair, wherever the
    // chunks of the line are cut, and never further left for a point further right.
    void surrogatePairAtAChunkEdgeIsNeverSplit_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("pair");  // where its first half stands
        const int longLine = int(kLongLine), veryLongLine = int(kVeryLongLine);
        QTest::newRow("endsAtTheEdge") << longLine << 254;
        QTest::newRow("acrossTheEdge") << longLine << 255;
        QTest::newRow("startsAtTheEdge") << longLine << 256;
        QTest::newRow("acrossTheSecondEdge") << longLine << 511;
        QTest::newRow("acrossALaterEdge") << longLine << 4095;
        QTest::newRow("veryLongLineAcrossTheEdge") << veryLongLine << 30719;
        QTest::newRow("veryLongLineStartsAtTheEdge") << veryLongLine << 30720;
    }
    void surrogatePairAtAChunkEdgeIsNeverSplit() {
        QFETCH(int, length);
        QFETCH(int, pair);
        const std::size_t at = std::size_t(pair);
        std::u16string line = letters(std::size_t(length));
        line[at] = kHigh;
        line[at + 1] = kLow;
        area->setText(line);

        area->setCaret(at - 4);
        for (std::size_t p = at - 4; p < at + 6;) {
            p = p == at ? at + 2 : p + 1;
            press(Qt::Key_Right);
            QCOMPARE(area->caret(), p);
        }
        for (std::size_t p = at + 6; p > at - 4;) {
            p = p == at + 2 ? at : p - 1;
            press(Qt::Key_Left);
            QCOMPARE(area->caret(), p);
        }

        area->setCaret(at);
        QVERIFY(caretInSight());
        const int y = area->caretRect().center().y();
        std::size_t previous = 0;
        for (int x = 0; x < area->viewport()->width(); ++x) {
            const std::size_t p = area->positionAt(QPoint(x, y));
            QVERIFY2(p != at + 1, qPrintable(QString("x %1 splits the pair").arg(x)));
            QVERIFY2(p >= previous, qPrintable(QString("x %1 gives %2 after %3").arg(x).arg(p).arg(previous)));
            previous = p;
        }
        area->setCaret(at + 2);
        const int right = area->caretRect().x();
        area->setCaret(at);
        for (int x = area->caretRect().x() - 2; x <= right + 2; ++x) {
            QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(x, y));
            QVERIFY2(area->caret() == at || area->caret() == at + 2 || area->caret() + 1 == at ||
                         area->caret() == at + 3,
                     qPrintable(QString("a click at x %1 gave %2").arg(x).arg(area->caret())));
        }
        QCOMPARE(q(area->text()), q(line));
    }

    // A click at the x where the caret is drawn puts the caret back there, on both sides of the
    // chunk edges.
    void clickAtTheCaretsPlaceGivesItsPosition_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        const int longLine = int(kLongLine), veryLongLine = int(kVeryLongLine);
        QTest::newRow("lineStart") << longLine << 0 << 6;
        QTest::newRow("firstEdge") << longLine << 250 << 262;
        QTest::newRow("secondEdge") << longLine << 506 << 518;
        QTest::newRow("lastEdge") << longLine << 4858 << 4870;
        QTest::newRow("lineEnd") << longLine << 4994 << 5000;
        // Nothing before the chunk laid out yet.
        QTest::newRow("secondEdgeFirst") << longLine << 512 << 516;
        QTest::newRow("lastEdgeFirst") << longLine << 4864 << 4868;
        QTest::newRow("veryLongLineEdge") << veryLongLine << 30714 << 30726;
        QTest::newRow("veryLongLineEdgeFirst") << veryLongLine << 30720 << 30724;
        QTest::newRow("veryLongLineEnd") << veryLongLine << 39994 << 40000;
    }
    void clickAtTheCaretsPlaceGivesItsPosition() {
        QFETCH(int, length);
        QFETCH(int, from);
        QFETCH(int, to);
        const std::size_t line = std::size_t(length);
        area->setText(letters(line) + u"\r\n" + letters(line));
        for (int p = from; p <= to; ++p) {
            area->setCaret(std::size_t(p));
            const QRect drawn = area->caretRect();
            QVERIFY(caretInSight());
            const QPoint point(drawn.x(), drawn.center().y());
            QCOMPARE(area->positionAt(point), std::size_t(p));
            area->setCaret(std::size_t(p) + line + 2);  // away: the same column of the next line
            QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, point);
            QCOMPARE(area->caret(), std::size_t(p));
        }
    }

    // Painting the area shows the caret where it was, and a click there lands on it.
    void paintingLeavesTheCaretInPlace_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::newRow("typedAtAChunkEdge") << int(kLongLine) << 512 << "x";
        QTest::newRow("typedInsideAChunk") << int(kLongLine) << 600 << "x";
        QTest::newRow("veryLongLineEdge") << int(kVeryLongLine) << 30720 << "";
    }
    void paintingLeavesTheCaretInPlace() {
        QFETCH(int, length);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        area->setText(letters(std::size_t(length)));
        area->setCaret(std::size_t(caret));
        QTest::keyClicks(area.get(), typed);
        const std::size_t at = std::size_t(caret + typed.size());
        QCOMPARE(area->caret(), at);
        const QRect before = area->caretRect();
        QVERIFY(caretInSight());
        area->viewport()->repaint();
        QCOMPARE(area->caretRect(), before);
        QCOMPARE(area->positionAt(QPoint(before.x(), before.center().y())), at);
    }

    void textBeyondTheCapacityIsRefused() {
        area->setText(u"kept");
        const std::u16string huge(TextArea::kCapacity + 1, u'a');
        QVERIFY_THROWS_EXCEPTION(quillmark::storage::CapacityError, area->setText(huge));
        QCOMPARE(q(area->text()), QString("kept"));
        const std::u16string nearlyFull(TextArea::kCapacity - 4, u'a');
        QVERIFY_THROWS_EXCEPTION(quillmark::storage::CapacityError, area->appendLine(nearlyFull));
        QCOMPARE(q(area->text()), QString("kept"));
    }

    void loadReadsTheFileAndRedrawsOnce() {
        QTemporaryDir dir;
        const std::filesystem::path path = dir.filePath("u.txt").toStdString();
        std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "a\nb\xC3\xA9";
        area->setText(u"old");
        handlePendingEvents();
        PaintCounter counter(area->viewport());
        area->loadFromFile(path);
        QCOMPARE(q(area->text()), q(u"a\r\nbé"));
        handlePendingEvents();
        QCOMPARE(counter.paints, 1);
        QCOMPARE(area->caret(), std::size_t(0));
        checkLines();
    }

    void failedLoadKeepsTheText() {
        QTemporaryDir dir;
        const std::filesystem::path missing = dir.filePath("missing.txt").toStdString();
        area->setText(u"kept");
        try {
            area->loadFromFile(missing);
            QFAIL("no error");
        } catch (const quillmark::storage::FileError& e) {
            // The error's own text; the box adds the full stop.
            QCOMPARE(QString(e.what()),
                     quillmark::testing::cannotOpen(dir.filePath("missing.txt"), quillmark::testing::fileNotFound())
                         .chopped(1));
        }
        const std::filesystem::path huge = dir.filePath("huge.txt").toStdString();
        { std::ofstream create(huge); }
        std::filesystem::resize_file(huge, 3 * TextArea::kCapacity + 4);  // sparse
        QVERIFY_THROWS_EXCEPTION(quillmark::storage::CapacityError, area->loadFromFile(huge));
        QCOMPARE(q(area->text()), QString("kept"));
    }

    void hiddenAreaShowsWhatItWasGivenWhenFirstShown() {
        TextArea hidden;
        hidden.resize(300, 150);
        hidden.setText(u"one\rtwo");
        hidden.appendLine(u"\r");
        QCOMPARE(q(hidden.text()), q(u"one\r\ntwo\r\n\r"));
        QCOMPARE(hidden.caret(), hidden.size());
        QCOMPARE(hidden.lineOfChar(6), std::size_t(1));
        QCOMPARE(hidden.startOfLine(2), std::size_t(10));
        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden));
        QCOMPARE(q(hidden.text()), q(u"one\r\ntwo\r\n\r"));
        QCOMPARE(hidden.caret(), hidden.size());
        QCOMPARE(hidden.firstVisibleLine(), std::size_t(0));
        QCOMPARE(hidden.lineOfChar(hidden.positionAt(hidden.caretRect().center())), std::size_t(2));
        QVERIFY(!hidden.isUndoAvailable());
    }

    void changesWhileHiddenShowWhenShownAgain() {
        area->setText(u"shown");
        area->hide();
        area->appendLine(u"more");
        QCOMPARE(q(area->text()), q(u"shown\r\nmore"));
        area->setText(u"replaced while hidden");
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        QCOMPARE(q(area->text()), QString("replaced while hidden"));
        QCOMPARE(area->caret(), std::size_t(0));
        QCOMPARE(area->lineCount(), std::size_t(1));
        QCOMPARE(area->positionAt(area->caretRect().center()), std::size_t(0));
    }

    // Many short lines, more than a megabyte.
    static std::u16string largeText(char16_t mark = u'a') {
        std::u16string text;
        while (text.size() < 1536 * 1024) {
            text += u"linha ";
            text += mark;
            text += u"\r\n";
        }
        return text;
    }

    // Lone CRs (as the history's separator lines end), lone LFs and break-like characters all
    // along a large text: its first line shows at once, and Ctrl+End and Ctrl+Home reach its
    // ends.
    void largeTextShowsItsFirstLineAndCtrlEndReachesItsEnd() {
        std::u16string text = u"primeira!";
        for (int i = 1; text.size() < 1100 * 1024; ++i)
            reference::appendLine(text, i % 50 == 0 ? u"_____\r" : i % 70 == 0 ? u"\nlinha" : i % 90 == 0 ? u"x\u2028yz" : u"");
        area->hide();
        area->restoreText(text);
        area->appendLine(u"fim");
        reference::appendLine(text, u"fim");
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        QCOMPARE(area->caret(), text.size());  // where the appends left it, in sight
        QVERIFY(caretInSight());
        QCOMPARE(area->lineOfChar(text.size()), quillmark::text::lineOfChar(text, text.size()));

        press(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(area->caret(), std::size_t(0));
        QCOMPARE(area->firstVisibleLine(), std::size_t(0));
        QVERIFY(caretInSight());
        press(Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(q(area->selectedText()), QString("primeira!"));

        press(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(area->caret(), text.size());
        QVERIFY(caretInSight());
        QVERIFY(area->firstVisibleLine() > 0);
        QCOMPARE(q(area->text()), q(text));
        QVERIFY(!area->isUndoAvailable());
        checkLines();
    }

    // The lines answer as the text rules do, at lone CRs and LFs and at breaks of three
    // characters.
    void linesOfALargeTextFollowTheRules() {
        area->setText(u"primeira");
        for (int i = 0; area->size() < 1536 * 1024; ++i)
            area->appendLine(i % 7 == 0 ? u"x\r" : i % 5 == 0 ? u"a\nb" : u"linha");  // x CR, CR LF: a break of three
        const std::u16string text(area->text());
        const std::size_t lines = quillmark::text::lines(text).size();
        for (std::size_t k = 0; k <= 64; ++k) {
            const std::size_t i = text.size() * k / 64 - (k % 3);
            QCOMPARE(area->lineOfChar(i), quillmark::text::lineOfChar(text, i));
            const std::size_t n = lines * k / 64 + (k % 2);
            QCOMPARE(area->startOfLine(n), quillmark::text::startOfLine(text, n));
        }
        checkLines();
    }

    void editingALargeTextIsUndoneByTheUserAlone() {
        const std::u16string text = largeText();
        area->setText(text);
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        QCOMPARE(area->caret(), std::size_t(10));
        QTest::keyClicks(area.get(), "xy");
        std::u16string expected = text;
        expected.insert(10, u"xy");
        QCOMPARE(q(area->text()), q(expected));
        checkLines();
        press(Qt::Key_Z, Qt::ControlModifier);  // the typing is undone, not the set text
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(text));
        QVERIFY(!area->isUndoAvailable());
        checkLines();
    }

    void programChangesToALargeTextTakeEffect() {
        area->setText(largeText());
        area->appendLine(u"fim");
        QCOMPARE(area->caret(), area->size());
        QVERIFY(area->text().ends_with(u"linha a\r\nfim\r\n"));
        QVERIFY(caretInSight());

        const std::u16string other = largeText(u'b');
        area->setText(largeText());
        area->setText(other);
        QCOMPARE(q(area->text()), q(other));
        checkLines();

        area->setText(largeText());
        area->setSelection(other.size() - 5, 3);
        QCOMPARE(selectedLength(), std::size_t(3));
        QCOMPARE(q(area->selectedText()), q(largeText().substr(other.size() - 5, 3)));
        QVERIFY(caretInSight());
    }

    // A line of a million characters shows at once, and End takes the caret, and the view, to
    // its end.
    void aVeryLongLineShowsAndEndReachesItsEnd() {
        const std::size_t length = 1100 * 1024;
        const std::u16string text = std::u16string(length, u'x') + u"\r\nfim";
        TextArea empty;
        empty.resize(area->QWidget::size());
        const QImage nothing = empty.viewport()->grab().toImage();
        area->setText(text);
        QVERIFY(area->viewport()->grab().toImage() != nothing);
        QCOMPARE(area->caret(), std::size_t(0));
        press(Qt::Key_End);
        QCOMPARE(area->caret(), length);
        QVERIFY(caretInSight());
        QVERIFY(area->viewport()->grab().toImage() != nothing);
        press(Qt::Key_Left);
        QCOMPARE(area->caret(), length - 1);
        press(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(area->caret(), text.size());
        QCOMPARE(q(area->text()), q(text));
    }

    void saveWritesTheContentExactly() {
        QTemporaryDir dir;
        const std::filesystem::path path = dir.filePath("n.nfl").toStdString();
        area->setText(u"é\r\n");
        area->appendLine(u"---");
        area->appendLine(u"\r");
        area->saveToFile(path);
        QCOMPARE(QByteArray::fromStdString(bytesOf(path)), QByteArray("\xE9\r\n---\r\n\r\r\n"));
        TextArea reread;
        reread.loadFromFile(path);
        QCOMPARE(q(reread.text()), q(u"é\r\n---\r\n\r\n\r\n"));  // the lone CR became a break
    }
};

QTEST_MAIN(TextAreaTest)
#include "textarea_test.moc"
