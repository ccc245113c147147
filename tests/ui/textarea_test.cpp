// TextArea: each operation's effect on the content, the view and the clipboard, driven through
// the operations themselves and through real key events.
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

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

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

class TextAreaTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TextArea> area;

    void checkViewShowsModel() {
        QCOMPARE(area->document()->toRawText(), reference::projection(area->text()));
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(area.get(), Qt::Key(key), modifiers);
    }
    std::size_t selectedLength() const {
        const QTextCursor c = area->textCursor();
        return area->contentIndex(c.selectionEnd()) - area->contentIndex(c.selectionStart());
    }

private slots:
    void init() {
        QTest::failOnWarning(QRegularExpression("read back from the view"));  // the repair of a fault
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
        checkViewShowsModel();
        QCOMPARE(area->textCursor().position(), 0);
        QVERIFY(!area->textCursor().hasSelection());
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
        area->moveCursor(QTextCursor::End);
        area->ensureCursorVisible();
        QVERIFY(area->verticalScrollBar()->value() > 0);
        area->setText(many + u"more");
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        QCOMPARE(area->textCursor().position(), 0);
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
        checkViewShowsModel();
        QCOMPARE(area->selectionStart(), area->text().size());
        QVERIFY(!area->textCursor().hasSelection());
    }

    void appendingAfterALoneCrKeepsItInItsLine() {
        area->appendLine(u"a\r");       // "a" CR, CR LF
        area->appendLine(u"b");
        QCOMPARE(q(area->text()), q(u"a\r\r\nb\r\n"));
        checkViewShowsModel();
        QCOMPARE(area->document()->blockCount(), 3);
    }

    void appendLinesOfAppendsEachLineAndRedrawsOnce() {
        TextArea other;
        other.setText(u"a\r\n\r\nb\r\nc");
        area->setText(u"h");
        QTest::qWait(50);
        PaintCounter counter(area->viewport());
        area->appendLinesOf(other);
        QCOMPARE(q(area->text()), q(u"h\r\na\r\nb\r\nc\r\n"));
        QTest::qWait(50);
        QCOMPARE(counter.paints, 1);
        checkViewShowsModel();
    }

    void readOnlyStopsOnlyTheUser() {
        area->setText(u"abc");
        area->setReadOnly(true);
        area->moveCursor(QTextCursor::End);
        QTest::keyClicks(area.get(), "xyz");
        press(Qt::Key_Backspace);
        area->selectAll();
        press(Qt::Key_X, Qt::ControlModifier);
        press(Qt::Key_Delete);
        QCOMPARE(q(area->text()), QString("abc"));
        area->appendLine(u"line");
        area->setText(area->text() + u"!");
        QCOMPARE(q(area->text()), q(u"abc\r\nline!"));
        area->selectAll();
        area->cutToClipboard();
        QCOMPARE(q(area->text()), QString());
        area->pasteFromClipboard();
        QCOMPARE(q(area->text()), q(u"abc\r\nline!"));
    }

    void userEditsAreUndone() {
        QTest::keyClicks(area.get(), "ab");
        press(Qt::Key_Return);
        QCOMPARE(q(area->text()), q(u"ab\r\n"));
        press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(area->text().size() < 4);
        while (area->document()->isUndoAvailable()) press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), QString());
        checkViewShowsModel();
    }

    void programChangesAreNotUndone() {
        QTest::keyClicks(area.get(), "ab");
        area->appendLine(u"x");
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(u"ab\r\nx"));
        area->setText(u"new");
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), QString("new"));
        QVERIFY(!area->document()->isUndoAvailable());
    }

    void loneCrIsInvisible() {
        area->setText(u"ab");
        const QTextLayout* plain = area->document()->firstBlock().layout();
        const qreal width = plain->lineAt(0).naturalTextWidth();
        const qreal height = plain->lineAt(0).height();
        area->setText(u"");
        area->appendLine(u"a\rb\n");
        const QTextLayout* marked = area->document()->firstBlock().layout();
        QCOMPARE(marked->lineCount(), 1);
        QCOMPARE(marked->lineAt(0).naturalTextWidth(), width);
        QCOMPARE(marked->lineAt(0).height(), height);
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
        checkViewShowsModel();
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(u"\rb\n\r\n"));
        checkViewShowsModel();
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(q(area->text()), q(u"\r\n\r\n"));
        checkViewShowsModel();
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
        checkViewShowsModel();
    }

    void deletingASelectionBetweenLoneBreaksMakesABreak() {
        area->appendLine(u"x\rabc\ny");
        area->setSelection(2, 3);
        press(Qt::Key_Delete);
        QCOMPARE(q(area->text()), q(u"x\r\ny\r\n"));
        checkViewShowsModel();
        QCOMPARE(area->document()->blockCount(), 3);
    }

    void pasteTurnsClipboardBreaksIntoCrLf() {
        area->setText(u"[]");
        QApplication::clipboard()->setText(q(u"x\ry\nz\r\nw"));
        area->setSelection(1, 0);
        area->pasteFromClipboard();
        QCOMPARE(q(area->text()), q(u"[x\r\ny\r\nz\r\nw]"));
        checkViewShowsModel();
        area->setSelection(0, 1);
        QApplication::clipboard()->setText("\r");
        press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(u"\r\nx\r\ny\r\nz\r\nw]"));
        checkViewShowsModel();
    }

    void cutPutsTheSelectionOnTheClipboard() {
        area->appendLine(u"a\rb");  // a CR b CR LF
        area->selectAll();
        area->cutToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), q(u"a\rb\n"));
        QCOMPARE(q(area->text()), QString());
        checkViewShowsModel();
    }

    void copyGivesTheExactContentOfTheSelection() {
        area->appendLine(u"a\rb");
        area->appendLine(u"\u2028c\uFFF0");
        area->selectAll();
        press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), q(u"a\rb\n\u2028c\uFFF0\n"));
        QCOMPARE(q(area->text()), q(u"a\rb\r\n\u2028c\uFFF0\r\n"));
    }

    void shiftEnterInsertsAPlainLineBreak() {
        QTest::keyClicks(area.get(), "a");
        press(Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(area.get(), "b");
        QCOMPARE(q(area->text()), q(u"a\r\nb"));
        checkViewShowsModel();
    }

    void typingNextToSpecialCharactersKeepsThem() {
        area->setText(u"\uFFF0\u2029");
        area->moveCursor(QTextCursor::End);
        QTest::keyClicks(area.get(), "x");
        area->moveCursor(QTextCursor::Start);
        QTest::keyClicks(area.get(), "y");
        QCOMPARE(q(area->text()), q(u"y\uFFF0\u2029x"));
        checkViewShowsModel();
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
        const std::u16string& content = area->text();
        for (std::size_t i = 0; i <= content.size() + 1; ++i)
            QCOMPARE(area->lineOfChar(i), quillmark::text::lineOfChar(content, i));
        for (std::size_t n = 0; n < 8; ++n)
            QCOMPARE(area->startOfLine(n), quillmark::text::startOfLine(content, n));
    }

    void selectionStartIsTheLeftEnd() {
        area->setText(u"ab\r\ncdef");
        QTextCursor cursor = area->textCursor();
        cursor.setPosition(6);
        cursor.setPosition(1, QTextCursor::KeepAnchor);  // right to left
        area->setTextCursor(cursor);
        QCOMPARE(area->selectionStart(), std::size_t(1));
        cursor.setPosition(4);
        area->setTextCursor(cursor);
        QCOMPARE(area->selectionStart(), std::size_t(5));  // 'd', after the two break characters
    }

    void setSelectionSnapsOutOfABreak() {
        area->setText(u"ab\r\ncd");
        area->setSelection(3, 0);  // between CR and LF
        QCOMPARE(area->selectionStart(), std::size_t(4));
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
        QTest::qWait(50);
        PaintCounter counter(area->viewport());
        area->loadFromFile(path);
        QCOMPARE(q(area->text()), q(u"a\r\nbé"));
        QTest::qWait(50);
        QCOMPARE(counter.paints, 1);
        QCOMPARE(area->textCursor().position(), 0);
        checkViewShowsModel();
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

    void hiddenAreaBuildsItsViewWhenFirstShown() {
        TextArea hidden;
        hidden.setText(u"one\rtwo");
        hidden.appendLine(u"\r");
        QVERIFY(!hidden.viewBuilt());
        QCOMPARE(hidden.document()->characterCount(), 1);  // nothing laid out for nobody
        QCOMPARE(q(hidden.text()), q(u"one\r\ntwo\r\n\r"));
        QCOMPARE(hidden.selectionStart(), hidden.text().size());
        QCOMPARE(hidden.lineOfChar(6), std::size_t(1));
        QCOMPARE(hidden.startOfLine(2), std::size_t(10));
        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden));
        QVERIFY(hidden.viewBuilt());
        QCOMPARE(hidden.document()->toRawText(), reference::projection(hidden.text()));
        QCOMPARE(hidden.selectionStart(), hidden.text().size());
        QVERIFY(!hidden.document()->isUndoAvailable());
    }

    void hidingAgainKeepsTheBuiltViewUpToDate() {
        area->setText(u"shown");
        area->hide();
        area->appendLine(u"more");
        QVERIFY(area->viewBuilt());
        area->setText(u"replaced while hidden");
        QVERIFY(!area->viewBuilt());
        QCOMPARE(area->document()->characterCount(), 1);
        area->show();
        QCOMPARE(area->document()->toRawText(), QString("replaced while hidden"));
        QCOMPARE(area->textCursor().position(), 0);
    }

    // More than the view builds at once.
    static std::u16string largeText(char16_t mark = u'a') {
        std::u16string text;
        while (text.size() < 1536 * 1024) {
            text += u"linha ";
            text += mark;
            text += u"\r\n";
        }
        return text;
    }
    bool waitUntilBuilt() {
        return QTest::qWaitFor([this] { return area->viewBuilt(); }, 60000);
    }

    // Lone CRs (as the history's separator lines end), lone LFs and break-like characters all
    // along a large text, so that a piece cut inside a break, or shown wrongly on its own, shows.
    // After a first line of nine characters, nearly every line is empty and the others hold an
    // even number: each break's CR stands at an odd index, so a piece cut at an even size, not
    // after a break, would split one.
    void largeViewShowsItsStartAtOnceAndTheRestBetweenEvents() {
        area->hide();
        area->setText(u"primeira!");
        for (int i = 1; area->text().size() < 1100 * 1024; ++i)
            area->appendLine(i % 50 == 0 ? u"_____\r" : i % 70 == 0 ? u"\nlinha" : i % 90 == 0 ? u"x\u2028yz" : u"");
        const std::u16string text = area->text();
        area->show();
        QVERIFY(!area->viewBuilt());
        QCOMPARE(area->document()->firstBlock().text(), QString("primeira!"));
        QVERIFY(std::size_t(area->document()->characterCount()) < text.size() / 4);
        QCOMPARE(area->viewport()->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(area->lineOfChar(text.size()), quillmark::text::lineOfChar(text, text.size()));
        QCOMPARE(area->selectionStart(), text.size());  // where the appends left the caret

        QVERIFY(waitUntilBuilt());
        QCOMPARE(q(area->text()), q(text));
        checkViewShowsModel();
        QCOMPARE(area->selectionStart(), text.size());
        QVERIFY(!area->document()->isUndoAvailable());
        QCOMPARE(area->viewport()->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(area->lineOfChar(text.size()), quillmark::text::lineOfChar(text, text.size()));
    }

    // The lines come from the view's blocks as far as the view goes and from the text past it:
    // both answer as the text rules do, before and after the building, at lone CRs and LFs and
    // at breaks of three characters.
    void linesFollowTheRulesWhileTheViewIsBuilt() {
        area->hide();
        area->setText(u"primeira");  // nobody sees it: the view is built when shown
        for (int i = 0; area->text().size() < 1536 * 1024; ++i)
            area->appendLine(i % 7 == 0 ? u"x\r" : i % 5 == 0 ? u"a\nb" : u"linha");  // x CR, CR LF: a break of three
        const std::u16string text = area->text();
        area->show();
        QVERIFY(!area->viewBuilt());
        const std::size_t lines = quillmark::text::lines(text).size();
        const auto checkLines = [&] {
            for (std::size_t k = 0; k <= 64; ++k) {
                const std::size_t i = text.size() * k / 64 - (k % 3);
                QCOMPARE(area->lineOfChar(i), quillmark::text::lineOfChar(text, i));
                const std::size_t n = lines * k / 64 + (k % 2);
                QCOMPARE(area->startOfLine(n), quillmark::text::startOfLine(text, n));
            }
        };
        checkLines();
        QVERIFY(waitUntilBuilt());
        checkLines();
    }

    void aKeyThatEditsFinishesTheBuildingFirst() {
        const std::u16string text = largeText();
        area->setText(text);
        QVERIFY(!area->viewBuilt());
        press(Qt::Key_Down);  // moving about needs only what is shown
        press(Qt::Key_Right);
        QVERIFY(!area->viewBuilt());
        QCOMPARE(area->selectionStart(), std::size_t(10));
        QTest::keyClicks(area.get(), "xy");
        QVERIFY(area->viewBuilt());
        std::u16string expected = text;
        expected.insert(10, u"xy");
        QCOMPARE(q(area->text()), q(expected));
        checkViewShowsModel();
        press(Qt::Key_Z, Qt::ControlModifier);  // the typing is undone, not the building
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(q(area->text()), q(text));
        checkViewShowsModel();
    }

    void programChangesDuringTheBuildingTakeEffect() {
        area->setText(largeText());
        area->appendLine(u"fim");
        QVERIFY(!area->viewBuilt());
        QCOMPARE(area->selectionStart(), area->text().size());
        QVERIFY(waitUntilBuilt());
        QVERIFY(area->text().ends_with(u"linha a\r\nfim\r\n"));
        checkViewShowsModel();
        QCOMPARE(area->selectionStart(), area->text().size());

        const std::u16string other = largeText(u'b');
        area->setText(largeText());
        area->setText(other);  // starts over with the new text
        QVERIFY(waitUntilBuilt());
        QCOMPARE(q(area->text()), q(other));
        checkViewShowsModel();

        area->setText(largeText());
        area->setSelection(other.size() - 5, 3);  // needs the whole view, at once
        QVERIFY(area->viewBuilt());
        QCOMPARE(selectedLength(), std::size_t(3));
        checkViewShowsModel();
    }

    // Qt lays a line out whole, about a second per million characters with no event handled:
    // the area paints a notice in its place first, so the window shows before it is busy.
    void aViewThatStartsWithAVeryLongLineShowsANoticeBeforeLayingItOut() {
        const std::u16string text = std::u16string(1100 * 1024, u'x') + u"\r\nfim";
        TextArea empty;
        empty.resize(area->size());
        const QImage nothing = empty.viewport()->grab().toImage();
        area->setText(text);
        QVERIFY(!area->viewBuilt());
        QCOMPARE(area->document()->characterCount(), 1);  // nothing laid out yet
        const QImage notice = area->viewport()->grab().toImage();
        QVERIFY(notice != nothing);
        QCOMPARE(area->viewport()->cursor().shape(), Qt::BusyCursor);

        QVERIFY(waitUntilBuilt());
        QCOMPARE(q(area->text()), q(text));
        checkViewShowsModel();
        QCOMPARE(area->viewport()->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(area->selectionStart(), std::size_t(0));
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
