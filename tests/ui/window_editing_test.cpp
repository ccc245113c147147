// SPDX-License-Identifier: GPL-3.0-or-later
// The page modes, the toolbar's editing commands, save and exit, driven by real clicks and keys.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTimer>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {
QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }
}  // namespace

// Pages are 0 for the pad, 1 for the notes and 2 for the history. Until a test clicks elsewhere,
// the commands act on note 1, which is why many tests press a button without entering an area
// first.
class WindowEditingTest : public DrivenWindowTest {
    Q_OBJECT


private slots:
    // Each row lists all that may be seen, so a control left out of it must be hidden. "travado"
    // and "botoes_anotacoes" are in no row and are therefore expected hidden on every page tried
    // here.
    void toolbarFollowsThePageInFront_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("counter");
        QTest::addColumn<QStringList>("shownControls");
        const QStringList editing = {"limpar", "colar", "recortar", "copiar", "salvar", "divide", "topico"};
        const QStringList always = {"sair", "configuracoes", "minimizar"};
        QTest::newRow("conversion") << 0 << false << editing + always + QStringList{"maiusculo", "baixola"};
        QTest::newRow("conversion, position shown")
            << 0 << true << editing + always + QStringList{"maiusculo", "baixola", "painel_coordenadas"};
        QTest::newRow("notes") << 1 << false << editing + always + QStringList{"salvar_historico"};
        QTest::newRow("history") << 2 << false << always + QStringList{"destravado"};
    }
    void toolbarFollowsThePageInFront() {
        QFETCH(int, page);
        QFETCH(bool, counter);
        QFETCH(QStringList, shownControls);
        w->find<QCheckBox>("contador")->setChecked(counter);
        // Another page is brought to the front first, so the click on the wanted tab is a real
        // change of page even when that page was already in front: 0 goes by way of 1, and 1 by
        // way of 2.
        w->clickTab(page == 1 ? 2 : 1);
        w->clickTab(page);
        const QStringList all = {"limpar", "colar", "recortar", "copiar", "salvar", "divide", "topico",
                                 "maiusculo", "baixola", "salvar_historico", "travado", "destravado",
                                 "painel_coordenadas", "botoes_anotacoes", "sair", "configuracoes", "minimizar"};
        for (const QString& name : all)
            QVERIFY2(shown(qPrintable(name)) == shownControls.contains(name), qPrintable(name));
    }

    void keyboardPageChangeFocusesThePagesFirstArea() {
        w->clickArea(note(3));
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(3));
        // Each key goes to whatever has the focus at that moment, since the step before has moved
        // it. Shift+Tab reaches a widget as Key_Backtab, so that is the key sent for going back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->pages()->currentIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), w->area("historico"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w->pages()->currentIndex(), 1);
        // Note 3 had the focus when the page was left, yet coming back by keyboard enters note 1:
        // the page's first area wins over the last one used.
        QCOMPARE(QApplication::focusWidget(), note(1));
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), w->area("Memo1"));
        QCOMPARE(TForm1Probe::activeArea(*w->form), w->area("Memo1"));
    }

    void tabClicksMakeNoteOneTheTargetAndLeaveTheFocusedLayout() {
        w->clickArea(note(5));
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(5));
        w->clickTab(0);
        QCOMPARE(TForm1Probe::activeArea(*w->form), w->area("Memo1"));
        w->clickTab(1);
        QCOMPARE(TForm1Probe::activeArea(*w->form), note(1));
        QCOMPARE(note(5)->width(), 1009);  // note 5 keeps the focused layout
        // After a click on a tab no text area has the focus, so the command below can only find
        // its target through the active area the form keeps. It must reach note 1, although note 5
        // is still the wide one.
        QVERIFY(!qobject_cast<TextArea*>(QApplication::focusWidget()));
        w->click("topico");
        QCOMPARE(text(note(1)), q(u"---> \r\n"));
        QCOMPARE(text(note(5)), QString());
    }

    // The rows fit two lines appended in turn, the divider and then a lone CR. A line added to an
    // empty text, or after a break, gets its break behind it; otherwise the break goes in front.
    // So "abc" becomes "abc\r\n==" and then gains "\r\n\r", while "abc\r\n" becomes
    // "abc\r\n==\r\n" and then gains "\r\r\n". An empty divider box stands for 100 hyphens.
    void dividerIsAppendedWithItsClosingCrLine_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("divider");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray hyphens(100, '-');
        QTest::newRow("empty note, default divider") << "" << "" << hyphens + "\r\n\r\r\n";
        QTest::newRow("abc") << "abc" << "==" << QByteArray("abc\r\n==\r\n\r");
        QTest::newRow("abc and a break") << q(u"abc\r\n") << "==" << QByteArray("abc\r\n==\r\n\r\r\n");
        QTest::newRow("divider ending in a break, on abc") << "abc" << q(u"==\r\n") << QByteArray("abc\r\n==\r\n\r\r\n");
        QTest::newRow("divider ending in a break, on empty")
            << "" << q(u"==\r\n") << QByteArray("==\r\n\r\n\r\r\n");
        QTest::newRow("divider of two lines") << "" << q(u"=\r\n-") << QByteArray("=\r\n-\r\n\r\r\n");
    }
    void dividerIsAppendedWithItsClosingCrLine() {
        QFETCH(QString, content);
        QFETCH(QString, divider);
        QFETCH(QByteArray, stored);
        note(1)->setText(content.toStdU16String());
        w->area("texto_divisor")->setText(divider.toStdU16String());
        w->click("divide");
        w->click("salvar");
        // The file is compared byte by byte, since a lone CR is easily lost when text is read with
        // its breaks translated. The area must hold the same, so saving has changed nothing in it.
        QCOMPARE(ScratchFolder::bytesOf("data/1.nfl"), stored);
        QCOMPARE(text(note(1)).toLatin1(), stored);
    }

    void topicTwiceOnAnEmptyNote() {
        w->click("topico");
        w->click("topico");
        // The first topic leaves a break at the end, so the second follows it directly, with no
        // empty line between them.
        QCOMPARE(text(note(1)), q(u"---> \r\n---> \r\n"));
    }

    void clearEmptiesTheTargetAndPasteRewritesBreaks() {
        note(1)->setText(u"abc");
        w->click("limpar");
        QCOMPARE(text(note(1)), QString());
        // This text is put on the clipboard from outside the program, so its lone CR and lone LF
        // each become CR LF. Text cut inside the program keeps its breaks, as the next test shows.
        QApplication::clipboard()->setText(q(u"x\ry\nz"));
        w->click("colar");
        QCOMPARE(text(note(1)), q(u"x\r\ny\r\nz"));
    }

    // Cut then paste inside the program gives back the same bytes, lone CRs included; a
    // character the old view used for its own purposes pastes and saves as itself.
    void cutThenPasteStoresTheSameBytes_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray hyphens(100, '-');
        QTest::newRow("divider") << QString::fromLatin1(hyphens + "\r\n\r\r\n") << hyphens + "\r\n\r\r\n";
        // These two characters are stored as UTF-8 behind a byte order mark, three bytes each.
        QTest::newRow("U+FFF0 and U+FFF1")
            << q(u"x\uFFF0y\uFFF1") << QByteArray("\xEF\xBB\xBFx\xEF\xBF\xB0y\xEF\xBF\xB1");
        QTest::newRow("lone LF") << q(u"a\nb") << QByteArray("a\nb");
    }
    void cutThenPasteStoresTheSameBytes() {
        QFETCH(QString, content);
        QFETCH(QByteArray, stored);
        // setText would turn a lone LF into CR LF, as the save test shows when "note 1\n" is
        // stored as "note 1\r\n". restoreText keeps the breaks as given, which the rows depend on.
        note(1)->restoreText(content.toStdU16String());
        w->click("recortar");
        QCOMPARE(text(note(1)), QString());
        w->click("colar");
        QCOMPARE(text(note(1)), content);
        w->click("salvar");
        QCOMPARE(ScratchFolder::bytesOf("data/1.nfl"), stored);
    }

    void cutTakesSpacesButRefusesAnEmptyArea() {
        QApplication::clipboard()->setText("before");
        note(1)->setText(u"   ");
        w->click("recortar");
        QCOMPARE(QApplication::clipboard()->text(), QString("   "));
        QCOMPARE(text(note(1)), QString());
        // The area is empty now, so this cut must be refused and must leave the three spaces of
        // the first cut on the clipboard, not replace them with nothing.
        w->click("recortar");
        QCOMPARE(w->dialogs->messages, QStringList{"Não há texto para recortar!"});
        QCOMPARE(QApplication::clipboard()->text(), QString("   "));
    }

    void copyPutsTheWholeTextOnTheClipboardAndKeepsIt() {
        w->click("copiar");
        QCOMPARE(w->dialogs->messages, QStringList{"Não há texto para copiar!"});
        note(1)->setText(u"first\r\nsecond");
        w->click("divide");  // leaves a lone CR at the end
        const std::u16string before(note(1)->text());
        // A selection of three characters is made to show that copying ignores it: the whole text
        // is taken, and afterwards the selection is gone and the caret is at the end.
        note(1)->setSelection(2, 3);
        w->click("copiar");
        QCOMPARE(note(1)->text(), before);
        // Each CR LF is read back from the clipboard as a plain LF, while the lone CR that the
        // divider left stays as it is.
        QCOMPARE(QApplication::clipboard()->text(), "first\nsecond\n" + QString(100, '-') + "\n\r");
        QCOMPARE(note(1)->selectionStart(), before.size());
        QVERIFY(!note(1)->hasSelection());
    }

    void commandsActOnTheEditorInFrontAndOnThePadFromItsPage() {
        note(3)->setText(u"three");
        w->doubleClickArea(note(3));
        QVERIFY(shown("painel_max"));
        w->click("topico");
        QCOMPARE(text(w->area("anotacao_max")), q(u"three\r\n---> "));
        // The editor works on a copy: note 3 keeps its old text while the topic is added in the
        // editor.
        QCOMPARE(text(note(3)), QString("three"));
        w->clickTab(0);
        w->click("topico");
        QCOMPARE(text(w->area("Memo1")), q(u"---> \r\n"));
        QCOMPARE(text(w->area("anotacao_max")), q(u"three\r\n---> "));
    }

    void saveOnTheNotesPageWritesAllEightAndShowsThePicture() {
        for (int n = 1; n <= 8; ++n) note(n)->setText(QString("note %1\n").arg(n).toStdU16String());
        // Note 3 is emptied before the editor opens on it, so its file can only hold what is typed
        // there. "typed" in 3.nfl thus shows that saving takes the editor's text, not the note's.
        note(3)->setText(u"");
        w->doubleClickArea(note(3));
        QTest::keyClicks(w->area("anotacao_max"), "typed");
        w->click("salvar");
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(ScratchFolder::bytesOf(QString("data/%1.nfl").arg(n)),
                     n == 3 ? QByteArray("typed") : QString("note %1\r\n").arg(n).toLatin1());
        QVERIFY(shown("painel_max"));  // the editor stays open
        QVERIFY(shown("panel_salvo"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("panel_salvo"), 2000);
        QVERIFY(!w->find<QTimer>("timer_salvo")->isActive());
    }

    void secondSaveDoesNotRestartThePicturesTimer() {
        w->click("salvar");
        QTest::qWait(500);
        w->click("salvar");
        QVERIFY(w->find<QTimer>("timer_salvo")->isActive());
        // At least 500 ms of the first run have passed by now. A restart would have put the full
        // interval back.
        QVERIFY(w->find<QTimer>("timer_salvo")->remainingTime() <= 250);  // the tick of the first save
        QTRY_VERIFY_WITH_TIMEOUT(!shown("panel_salvo"), 1000);
    }

    void saveOnTheConversionPageWritesThePadWhereTheSettingsSay() {
        w->clickTab(0);
        w->area("Memo1")->setText(u"pad é");
        w->click("salvar");
        // With no path set, the pad goes to texto.txt in the working folder, and its "é" is stored
        // as the single byte E9.
        QCOMPARE(ScratchFolder::bytesOf("texto.txt"), QByteArray("pad \xE9"));
        QCOMPARE(w->dialogs->messages, QStringList{"Arquivo salvo na mesma pasta do aplicativo!"});
        const QString chosen = folder->pathOf("chosen.txt");
        w->area("caminho_salvar")->setText(chosen.toStdU16String());
        w->click("salvar");
        QCOMPARE(ScratchFolder::bytesOf(chosen), QByteArray("pad \xE9"));
        QCOMPARE(w->dialogs->messages.last(), "Arquivo salvo em " + chosen);
        // Saving the pad is reported by a message box; the picture belongs to the notes page.
        QVERIFY(!shown("panel_salvo"));
    }

    void saveThatFailsAtOneNoteWritesEveryOther() {
        for (int n = 1; n <= 8; ++n) ScratchFolder::put(QString("data/%1.nfl").arg(n), "old");
        QFile::setPermissions("data/4.nfl", QFile::ReadOwner);
        QFile::setPermissions("data/6.nfl", QFile::ReadOwner);
        for (int n = 1; n <= 8; ++n) note(n)->setText(u"new");
        w->click("salvar");
        // Both failures come in one box, a line for each, so the list holds a single string. With
        // two locked files, the loop is seen to go on after a failure more than once: notes 5, 7
        // and 8 are still written.
        QCOMPARE(w->dialogs->errors,
                 QStringList{cannotCreate(folder->pathOf("data/4.nfl"), accessDenied()) + "\n" +
                             cannotCreate(folder->pathOf("data/6.nfl"), accessDenied())});
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(ScratchFolder::bytesOf(QString("data/%1.nfl").arg(n)),
                     QByteArray(n == 4 || n == 6 ? "old" : "new"));
        QVERIFY(!shown("panel_salvo"));
    }

    void keysRunTheCommandsOfTheButtonsShown() {
        w->clickArea(note(2));
        QTest::keyClick(note(2), Qt::Key_T, Qt::ControlModifier);
        QTest::keyClick(note(2), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ScratchFolder::bytesOf("data/2.nfl"), QByteArray("---> \r\n"));
        QVERIFY(shown("panel_salvo"));
        w->clickTab(2);
        // The file is removed first, so a save that ran after all would show by creating it again.
        QFile::remove("data/2.nfl");
        QTest::keyClick(w->area("historico"), Qt::Key_S, Qt::ControlModifier);  // no save button here
        QVERIFY(!QFile::exists("data/2.nfl"));
    }

    // Sair, and an installer's request to end (as Sair, with no box), take the editor's text back
    // to its note only while the editor is in front.
    void exitWritesTheEditorBackOnlyWhenItIsInFront_data() {
        QTest::addColumn<bool>("installer");
        QTest::addColumn<bool>("editorInFront");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("Sair, editor in front") << false << true << QByteArray("twox");
        QTest::newRow("Sair, another page in front") << false << false << QByteArray("two");
        QTest::newRow("installer, editor in front") << true << true << QByteArray("twox");
        QTest::newRow("installer, another page in front") << true << false << QByteArray("two");
    }

    void exitWritesTheEditorBackOnlyWhenItIsInFront() {
        QFETCH(bool, installer);
        QFETCH(bool, editorInFront);
        QFETCH(QByteArray, stored);
        note(2)->setText(u"two");
        w->doubleClickArea(note(2));
        // The caret goes to the end first, so the typed letter makes "twox" and not "xtwo".
        QTest::keyClick(w->area("anotacao_max"), Qt::Key_End);
        QTest::keyClicks(w->area("anotacao_max"), "x");
        // Leaving the page does not write the editor back, and neither does ending the program
        // from there, so the file keeps "two".
        if (!editorInFront) w->clickTab(0);
        if (installer)
            w->form->endOnInstallerRequest();
        else
            w->click("sair");
        QVERIFY(!w->form->isVisible());
        QCOMPARE(ScratchFolder::bytesOf("data/2.nfl"), stored);
        // Neither way of ending may ask or report anything, even where the letter typed in the
        // editor is not stored.
        QCOMPARE(w->dialogs->questions, QStringList());
        QCOMPARE(w->dialogs->errors, QStringList());
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowEditingTest)
#include "window_editing_test.moc"
