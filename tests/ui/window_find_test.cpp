// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar, driven by real keys and clicks: Ctrl+F on every kind of area, the search as the
// user types, next and previous going round, Esc, the count, the locked history, and a match
// never left under the bar. Finding moves a selection and nothing else.
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "ui/find_bar.h"
#include "ui/fprin_probe.h"
#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

using Range = std::pair<std::size_t, std::size_t>;

// Three matches of "acao", with and without accents and capitals, on three lines.
const std::u16string kText = u"Reunião sobre ação\r\nAÇÃO já\r\nnada\r\nacao";
const Range kFirst{14, 18}, kSecond{20, 24}, kThird{35, 39};

Range selectionOf(const TextArea* area) { return {area->selectionStart(), area->selectionEnd()}; }

}  // namespace

Q_DECLARE_METATYPE(Range)

class WindowFindTest : public DrivenWindowTest {
    Q_OBJECT

    FindBar* bar() const { return w->find<FindBar>(QStringLiteral("localizar")); }
    QLineEdit* box() const { return w->find<QLineEdit>(QStringLiteral("texto_localizar")); }
    static void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    // What the bar says once every match is counted.
    QString count() const {
        if (!QTest::qWaitFor([this] { return bar()->counted(); }, 5000)) return QStringLiteral("<still counting>");
        return bar()->countText();
    }
    // Puts the focus in the area as a click does, the caret at its start.
    void enter(TextArea* area) const {
        w->clickArea(area, QPoint(2, 4));
        area->setCaret(0);
    }

private slots:
    // Ctrl+F finds in the area the commands act on, whichever it is, as the user types.
    void ctrlFFindsInTheAreaTheCommandsActOn_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("area");
        QTest::newRow("the pad") << 0 << "Memo1";
        QTest::newRow("a note") << 1 << "anotacao3";
        QTest::newRow("a narrow note") << 1 << "anotacao6";
        QTest::newRow("the editor") << 1 << "anotacao_max";
        QTest::newRow("the locked history") << 2 << "historico";
    }

    void ctrlFFindsInTheAreaTheCommandsActOn() {
        QFETCH(int, page);
        QFETCH(QString, area);
        w->clickTab(page);
        TextArea* searched = w->area(area);
        if (area == "anotacao_max") {
            note(2)->setText(kText);
            w->doubleClickArea(note(2));  // the editor opens on note 2
        } else {
            searched->setText(kText);
        }
        enter(searched);
        const bool undoBefore = searched->isUndoAvailable();

        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), box());
        QTest::keyClicks(box(), "acao");
        QCOMPARE(selectionOf(searched), kFirst);
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        QCOMPARE(text(searched), QString::fromStdU16String(kText));
        QCOMPARE(searched->isUndoAvailable(), undoBefore);
        QCOMPARE(bar()->area(), searched);
    }

    // Each letter narrows the same search, from where it began.
    void typingNarrowsTheSearchFromWhereItBegan() {
        note(1)->setText(u"casa casaco caso");
        enter(note(1));
        note(1)->setCaret(2);
        key(Qt::Key_F, Qt::ControlModifier);
        const std::pair<const char*, Range> steps[] = {
            {"c", {5, 6}}, {"a", {5, 7}}, {"s", {5, 8}}, {"o", {12, 16}}, {"x", {12, 16}}};
        for (const auto& [letter, selected] : steps) {
            QTest::keyClicks(box(), letter);
            QCOMPARE(selectionOf(note(1)), selected);
        }
        QCOMPARE(count(), QStringLiteral("Nenhum resultado"));
        QCOMPARE(box()->palette().color(QPalette::Base), QColor(255, 205, 205));
        key(Qt::Key_Backspace);
        QCOMPARE(count(), QStringLiteral("1 de 1"));
        QVERIFY(box()->palette().color(QPalette::Base) != QColor(255, 205, 205));
    }

    // Enter and F3 go on, Shift+Enter and Shift+F3 go back; past an end the search goes round
    // and says so.
    void nextAndPreviousGoRoundAndSaySo() {
        note(1)->setText(kText);
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        struct Step {
            int key;
            Qt::KeyboardModifiers modifiers;
            Range selected;
            const char* count;
            const char* note;
        };
        const Step steps[] = {
            {Qt::Key_Return, {}, kSecond, "2 de 3", ""},
            {Qt::Key_F3, {}, kThird, "3 de 3", ""},
            {Qt::Key_F3, {}, kFirst, "1 de 3", "Recomeçou do início"},
            {Qt::Key_F3, Qt::ShiftModifier, kThird, "3 de 3", "Recomeçou do fim"},
            {Qt::Key_Return, Qt::ShiftModifier, kSecond, "2 de 3", ""},
            {Qt::Key_Enter, {}, kThird, "3 de 3", ""},
        };
        for (const Step& step : steps) {
            key(step.key, step.modifiers);
            QCOMPARE(selectionOf(note(1)), step.selected);
            QCOMPARE(count(), QString::fromUtf8(step.count));
            QCOMPARE(bar()->noteText(), QString::fromUtf8(step.note));
        }
        // The buttons do what the keys do.
        w->click("localizar_proximo");
        QCOMPARE(selectionOf(note(1)), kFirst);
        w->click("localizar_anterior");
        QCOMPARE(selectionOf(note(1)), kThird);
        QCOMPARE(QApplication::focusWidget(), box());
    }

    // Esc hides the bar and gives the focus back to the area, the match selected; F3 then opens
    // the bar again and goes on.
    void escGivesTheFocusBackWithTheMatchSelected() {
        w->clickTab(0);
        w->area("Memo1")->setText(kText);
        enter(w->area("Memo1"));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "ACAO");
        key(Qt::Key_Return);
        key(Qt::Key_Escape);
        QVERIFY(!bar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), w->area("Memo1"));
        QCOMPARE(TForm1Probe::activeArea(*w->form), w->area("Memo1"));
        QCOMPARE(selectionOf(w->area("Memo1")), kSecond);

        key(Qt::Key_F3);  // the selection fills the box, and the search goes on from it
        QVERIFY(bar()->isVisible());
        QCOMPARE(box()->text(), QStringLiteral("AÇÃO"));
        QCOMPARE(count(), QStringLiteral("3 de 3"));
        QCOMPARE(selectionOf(w->area("Memo1")), kThird);
    }

    // A selection of one line fills the box, and the search starts on it.
    void selectionFillsTheBox() {
        note(1)->setText(kText);
        enter(note(1));
        note(1)->setSelection(20, 4);  // "AÇÃO"
        key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(box()->text(), QStringLiteral("AÇÃO"));
        QCOMPARE(box()->selectedText(), QStringLiteral("AÇÃO"));
        QCOMPARE(selectionOf(note(1)), kSecond);
        QCOMPARE(count(), QStringLiteral("2 de 3"));
    }

    // The option matches case and accents as they are.
    void exactOptionMatchesAsWritten() {
        note(1)->setText(kText);
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        box()->insert(QStringLiteral("ação"));  // typed: keyClicks knows no letters beyond ASCII
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        w->click("localizar_exato");
        QCOMPARE(count(), QStringLiteral("1 de 1"));
        QCOMPARE(selectionOf(note(1)), kFirst);
        key(Qt::Key_F3);
        QCOMPARE(selectionOf(note(1)), kFirst);
        QCOMPARE(bar()->noteText(), QStringLiteral("Recomeçou do início"));
    }

    // The locked history is searched as any area, and stays as it was: read-only, its text,
    // its file. Nothing of the search is stored anywhere.
    void lockedHistoryIsSearchedAndNothingIsWritten() {
        ScratchFolder::put("data/hist.nfl", "primeira a\xe7\xe3o\r\nsegunda A\xc7\xc3O\r\n");
        QVERIFY(restart());
        const QStringList files = ScratchFolder::entries();
        w->clickTab(2);
        TextArea* history = w->area("historico");
        QVERIFY(history->isReadOnly());
        enter(history);
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        key(Qt::Key_F3);
        QCOMPARE(selectionOf(history), Range(23, 27));
        QCOMPARE(count(), QStringLiteral("2 de 2"));
        key(Qt::Key_Escape);
        QVERIFY(history->isReadOnly());
        QVERIFY(!history->isUndoAvailable());
        QCOMPARE(ScratchFolder::entries(), files);
        QCOMPARE(ScratchFolder::bytesOf("data/hist.nfl"), QByteArray("primeira a\xe7\xe3o\r\nsegunda A\xc7\xc3O\r\n"));
    }

    // An edit of the area while the bar is open is counted again.
    void anEditIsCountedAgain() {
        note(1)->setText(kText);
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        note(1)->setFocus();
        note(1)->moveCaretToEnd();
        QTest::keyClicks(note(1), " ACAO");
        QCOMPARE(count(), QStringLiteral("4 resultados"));
        key(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selectionOf(note(1)), Range(40, 44));
        QCOMPARE(count(), QStringLiteral("4 de 4"));
    }

    // Clicking another area moves the search there; the marks go with it.
    void theSearchFollowsTheAreaTheUserEnters() {
        note(1)->setText(kText);
        note(2)->setText(u"uma acao");
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        enter(note(2));
        QCOMPARE(bar()->area(), note(2));
        QCOMPARE(count(), QStringLiteral("1 resultado"));
        key(Qt::Key_F3);
        QCOMPARE(selectionOf(note(2)), Range(4, 8));
        QCOMPARE(count(), QStringLiteral("1 de 1"));
    }

    // The bar lies over text alone, clear of every scroll bar and of the narrow notes, and what
    // it finds is scrolled out from under it.
    void theBarCoversNoControlAndNoMatch_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("area");
        QTest::newRow("the pad") << 0 << "Memo1";
        QTest::newRow("the lowest note") << 1 << "anotacao4";
        QTest::newRow("the editor") << 1 << "anotacao_max";
        QTest::newRow("the history") << 2 << "historico";
    }

    void theBarCoversNoControlAndNoMatch() {
        QFETCH(int, page);
        QFETCH(QString, area);
        std::u16string lines;
        for (int n = 1; n <= 120; ++n) lines += u"linha " + QString::number(n).toStdU16String() + u" com ação\r\n";
        w->clickTab(page);
        TextArea* searched = w->area(area);
        if (area == "anotacao_max") {
            note(4)->setText(lines);
            w->doubleClickArea(note(4));
        } else {
            searched->setText(lines);
        }
        enter(searched);
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        const QRect barRect = bar()->geometry();

        for (QWidget* widget : w->form->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget == bar() || bar()->isAncestorOf(widget)) continue;
            if (!qobject_cast<QScrollBar*>(widget) && !qobject_cast<QAbstractButton*>(widget)) continue;
            const QRect place(widget->mapTo(w->form.get(), QPoint(0, 0)), widget->size());
            QVERIFY2(!place.intersects(barRect), qPrintable(widget->objectName() + " lies under the bar"));
        }
        for (const int n : {5, 6, 7, 8})
            QVERIFY(!QRect(note(n)->mapTo(w->form.get(), QPoint(0, 0)), note(n)->geometry().size()).intersects(barRect));

        for (int n = 0; n < 120; ++n) {
            key(Qt::Key_F3);
            const QRect caret = searched->caretRect().translated(searched->viewport()->mapTo(w->form.get(), QPoint(0, 0)));
            QVERIFY2(caret.bottom() < barRect.top(),
                     qPrintable(QStringLiteral("match %1 is drawn at %2, under the bar at %3")
                                    .arg(n + 1)
                                    .arg(caret.bottom())
                                    .arg(barRect.top())));
        }
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowFindTest)
#include "window_find_test.moc"
