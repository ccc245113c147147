// SPDX-License-Identifier: GPL-3.0-or-later
// The notes board and the maximized editor with its switcher, driven by real clicks,
// double-clicks and key presses.
#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

// Entry 0 is a filler so that a note's number, 1 to 8, indexes its name directly.
const char* const kDigitNames[] = {"", "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito"};

// Where each note stands at start: left and width; the top never changes.
struct Place {
    int left;
    int width;
};
// The two notes of a row share its width. A wide left note ends at 1010 and its narrow neighbour
// starts at 1013; a narrow left note ends at 65 and its wide neighbour starts at 67.
constexpr Place kWideLeft{1, 1009}, kNarrowLeft{1, 64}, kWideRight{67, 1009}, kNarrowRight{1013, 64};

}  // namespace

// Notes 1 to 4 form the left column and 5 to 8 the right, so n and n + 4 share a row. The
// maximized editor is a separate area holding a copy of one note's text, written back when the
// editor closes or switches notes. Three things move independently and are checked apart: the
// active area, the keyboard focus and the note to which the editor is bound.
class WindowNotesTest : public DrivenWindowTest {
    Q_OBJECT

    TextArea* editor() const { return w->area("anotacao_max"); }
    // Checks the eight buttons, not just the expected one, so a button left red by an earlier
    // switch is caught. For red = 3 it wants "tres_e" on a3 and names such as "dois_c" on the
    // others.
    bool onlyButtonIsRed(int red) const {
        for (int n = 1; n <= 8; ++n) {
            const QString stored = QString("%1_%2").arg(kDigitNames[n]).arg(n == red ? "e" : "c");
            if (!w->shows(QString("a%1").arg(n), stored)) return false;
        }
        return true;
    }

private slots:
    void focusingANoteWidensItInItsRow_data() {
        QTest::addColumn<int>("focused");
        for (int n = 1; n <= 8; ++n) QTest::newRow(qPrintable(QString("note %1").arg(n))) << n;
    }
    void focusingANoteWidensItInItsRow() {
        QFETCH(int, focused);
        w->clickArea(note(focused));
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(focused));
        // Maps both columns to rows 1 to 4: notes 2 and 6 both give 2.
        const int row = (focused - 1) % 4 + 1;
        const QColor window = QApplication::palette().color(QPalette::Base);
        const QColor menu = QApplication::palette().color(QPalette::Window);
        for (int n = 1; n <= 8; ++n) {
            const bool left = n <= 4;
            // With note 6 focused, note 2 shrinks to the narrow left place and note 6 takes the
            // wide right one. Notes 3 and 7 are in another row and keep the starting layout, wide
            // left and narrow right.
            Place expected = left ? kWideLeft : kNarrowRight;  // rows other than the focused one
            if ((n - 1) % 4 + 1 == row) {
                if (focused <= 4) expected = left ? kWideLeft : kNarrowRight;
                else expected = left ? kNarrowLeft : kWideRight;
            }
            QCOMPARE(note(n)->x(), expected.left);
            QCOMPARE(note(n)->width(), expected.width);
            QCOMPARE(note(n)->y(), QList<int>({3, 171, 339, 508})[(n - 1) % 4]);
            QCOMPARE(note(n)->height(), 165);
            // The scroll bar goes with the width, not the focus: a wide note in another row shows
            // one too.
            QCOMPARE(note(n)->verticalScrollBarPolicy(),
                     expected.width == 1009 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            // Just the focused note has the window colour; the other seven take the menu colour,
            // wide or not.
            QCOMPARE(note(n)->palette().color(QPalette::Base), n == focused ? window : menu);
        }
    }

    // Widening a right-hand note must be undone when its left neighbour gets the focus, in both
    // notes of the row.
    void focusingNoteTwoAfterNoteSixRestoresTheRow() {
        w->clickArea(note(6));
        QCOMPARE(note(6)->geometry(), QRect(67, 171, 1009, 165));
        QCOMPARE(note(2)->geometry(), QRect(1, 171, 64, 165));
        w->clickArea(note(2));
        QCOMPARE(note(2)->geometry(), QRect(1, 171, 1009, 165));
        QCOMPARE(note(6)->geometry(), QRect(1013, 171, 64, 165));
    }

    // The layout has to follow focus gained from the keyboard as well as from a click. The step
    // from 4 to 5 crosses to the right column, so note 5 must widen and note 1 shrink.
    void tabKeyAppliesTheLayoutAtEachNote() {
        w->clickArea(note(1));
        for (int n = 2; n <= 8; ++n) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), note(n));
            QCOMPARE(TForm1Probe::activeArea(*w->form), note(n));
            QCOMPARE(note(n)->width(), 1009);
        }
    }

    void doubleClickOpensTheEditorOnTheNoteWithItsButtonRed() {
        note(3)->setText(u"three\r\nlines");
        w->doubleClickArea(note(3));
        QVERIFY(shown("painel_max"));
        QVERIFY(shown("botoes_anotacoes"));
        QVERIFY(!shown("salvar_historico"));
        // The text is compared before any typing, so the double-click that opened the editor must
        // not have altered it.
        QCOMPARE(text(editor()), q(u"three\r\nlines"));
        QCOMPARE(editor()->geometry(), w->find("painel_max")->rect().adjusted(3, 3, -3, -3));  // even frame
        QVERIFY(onlyButtonIsRed(3));
        QCOMPARE(QApplication::focusWidget(), editor());  // typing goes where the user looks
        // The caret stands at the start of freshly loaded text, so the mark lands in front of
        // "three".
        QTest::keyClicks(editor(), "!");
        w->doubleClickArea(editor());
        QCOMPARE(text(note(3)), q(u"!three\r\nlines"));  // the editor was bound to note 3
    }

    // The notes stay behind the open editor. If Tab could reach one, typing would change a text
    // the user cannot see, which the editor would overwrite on closing if it were the bound note.
    // Focus on buttons is allowed; among text areas only the editor is.
    void notesUnderTheEditorAreNotReachedWithTab() {
        w->doubleClickArea(note(1));
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(!qobject_cast<TextArea*>(QApplication::focusWidget()) || QApplication::focusWidget() == editor());
        }
        // The focus travelling over the buttons must leave the active note alone.
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(1));
    }

    void switcherWritesBackAndMovesTheEditor() {
        note(2)->setText(u"two");
        note(5)->setText(u"five");
        w->doubleClickArea(note(2));
        // Loading leaves the caret at the start, so it is sent to the end first to get "twox"
        // rather than "xtwo".
        QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor(), "x");
        // One click has two effects in a fixed order: the editor's text goes back to note 2, then
        // note 5 is loaded. The other way round, "twox" would be lost.
        w->click("a5");
        QCOMPARE(text(note(2)), QString("twox"));
        QCOMPARE(text(editor()), QString("five"));
        QVERIFY(onlyButtonIsRed(5));
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(5));
        QCOMPARE(note(2)->width(), 1009);  // the layout does not follow the switcher
        QTest::keyClicks(editor(), "y");
        w->doubleClickArea(editor());
        QCOMPARE(text(note(5)), QString("yfive"));  // the editor is bound to note 5 now
        QCOMPARE(text(note(2)), QString("twox"));
    }

    // Pressing the button of the note already open takes the same path as a switch. The write must
    // precede the reload, or the note's old "four" would replace the typed "fourz".
    void openNotesOwnButtonWritesBackAndReloads() {
        note(4)->setText(u"four");
        w->doubleClickArea(note(4));
        QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor(), "z");
        w->click("a4");
        QCOMPARE(text(note(4)), QString("fourz"));
        QCOMPARE(text(editor()), QString("fourz"));
        QVERIFY(onlyButtonIsRed(4));
    }

    void doubleClickOnTheEditorClosesItIntoTheNote() {
        note(7)->setText(u"seven");
        w->doubleClickArea(note(7));
        QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor(), " more");
        w->doubleClickArea(editor());
        QVERIFY(!shown("painel_max"));
        QVERIFY(!shown("botoes_anotacoes"));
        QVERIFY(shown("salvar_historico"));
        QVERIFY(text(note(7)).startsWith("seven"));
        // The closing double-click is a mouse action in the editor too, so the test asks for the
        // old and new parts of the text, not for an exact match.
        QVERIFY(text(note(7)).contains("more"));
        // Closing gives the focus to no text area, so a stray key press changes no note. One Tab
        // then brings the focus back to the notes.
        QVERIFY(!qobject_cast<TextArea*>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // the notes take the focus again
        QVERIFY(qobject_cast<TextArea*>(QApplication::focusWidget()));
    }

    void dividersLoneCrBecomesALineAfterTheEditor() {
        w->area("texto_divisor")->setText(u"==");
        w->click("divide");
        // The divider is a line of its own, followed by a line holding a lone CR, so the note has
        // CR CR LF after the first break.
        QCOMPARE(text(note(1)), q(u"==\r\n\r\r\n"));
        w->doubleClickArea(note(1));
        w->doubleClickArea(editor());
        // The trip through the editor turns that lone CR into CR LF without any typing, and the
        // text grows from 7 to 8 units.
        QCOMPARE(text(note(1)), q(u"==\r\n\r\n\r\n"));
    }

    void editorSurvivesAPageChangeWhenRestoringIsOff() {
        for (int n = 1; n <= 8; ++n) note(n)->setText(QString::number(n).toStdU16String());
        w->doubleClickArea(note(3));
        QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor(), "!");
        w->clickTab(0);
        w->clickTab(1);
        QVERIFY(shown("painel_max"));
        QVERIFY(shown("botoes_anotacoes"));
        QVERIFY(!shown("salvar_historico"));
        // Returning to the page makes note 1 active while the editor stays bound to note 3.
        // Closing has to use the binding: going by the active area would put "3!" into note 1. The
        // loop over the eight notes checks that no other one changed.
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(1));
        w->doubleClickArea(editor());
        for (int n = 1; n <= 8; ++n) QCOMPARE(text(note(n)), QString::number(n) + (n == 3 ? "!" : ""));
    }

    // With restoring on, leaving the page closes the editor as a double-click would, so the typed
    // "!" must reach note 3 before the editor goes.
    void pageChangeClosesTheEditorWhenRestoringIsOn() {
        w->find<QCheckBox>("restaurar")->setChecked(true);
        note(3)->setText(u"3");
        w->doubleClickArea(note(3));
        QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor(), "!");
        w->clickTab(2);
        w->clickTab(1);
        QVERIFY(!shown("painel_max"));
        QVERIFY(!shown("botoes_anotacoes"));
        QVERIFY(shown("salvar_historico"));
        QCOMPARE(text(note(3)), QString("3!"));
    }

    void keyboardReturnFocusesNoteOneOrTheEditorLeftOpen_data() {
        QTest::addColumn<bool>("restoring");
        QTest::newRow("restoring on: the editor closes") << true;
        QTest::newRow("restoring off: the editor stays") << false;
    }
    void keyboardReturnFocusesNoteOneOrTheEditorLeftOpen() {
        QFETCH(bool, restoring);
        w->find<QCheckBox>("restaurar")->setChecked(restoring);
        note(1)->setText(u"1");
        note(2)->setText(u"2");
        w->doubleClickArea(note(2));
        QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor(), "x");
        // Ctrl+Tab moves on to the next page and Ctrl+Shift+Tab comes back. No mouse click places
        // the focus, so what has it afterwards is the window's own choice.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w->pages()->currentIndex(), 1);
        QCOMPARE(shown("painel_max"), !restoring);
        // Note 1 becomes active in both cases, even where the editor stays open on note 2 and
        // keeps the focus.
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(1));
        QTest::keyClicks(QApplication::focusWidget(), "y");  // typing goes on where the focus went
        if (restoring) {
            QCOMPARE(QApplication::focusWidget(), note(1));
            QCOMPARE(text(note(2)), QString("2x"));
            QCOMPARE(text(note(1)), QString("y1"));  // the caret stands where setting the text left it
            const QColor window = QApplication::palette().color(QPalette::Base);
            const QColor menu = QApplication::palette().color(QPalette::Window);
            // The focus given by the program must bring the same colours and widths as a click:
            // note 1 wide and bright, its neighbour note 5 narrow.
            QCOMPARE(note(1)->palette().color(QPalette::Base), window);
            QCOMPARE(note(2)->palette().color(QPalette::Base), menu);
            QCOMPARE(note(1)->width(), 1009);
            QCOMPARE(note(5)->width(), 64);
        } else {
            QCOMPARE(QApplication::focusWidget(), editor());
            // The editor kept its caret behind the "x", so the "y" follows it. Note 1 is active
            // but receives nothing.
            QCOMPARE(text(editor()), QString("2xy"));
            QCOMPARE(text(note(1)), QString("1"));
        }
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowNotesTest)
#include "window_notes_test.moc"
