// SPDX-License-Identifier: GPL-3.0-or-later
// Spelling as you type, seen as the user sees it: the red wavy line under a misspelled word (by
// its pixels) and none under a right one or the word being typed; the context menu's
// suggestions, "Ignorar", "Adicionar ao dicionário" and "Verificar ortografia" with their files;
// a missing dictionary; the locked history.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>

#include "ui/spelling.h"
#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

class WindowSpellingTest : public DrivenWindowTest {
    Q_OBJECT

    Spelling* spelling() const { return w->form->findChild<Spelling*>(QStringLiteral("ortografia")); }

    // Paints the area until every word in sight has its verdict and the marks are drawn.
    bool settle(TextArea* area) const {
        return QTest::qWaitFor(
            [&] {
                area->viewport()->repaint();
                return spelling()->state() != Spelling::State::Loading && spelling()->settled();
            },
            10000);
    }
    // Red pixels of the wavy line in the band of one line of the area.
    static int redIn(TextArea* area, std::size_t line) {
        area->viewport()->repaint();
        const QImage image = area->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const std::size_t caret = area->caret();
        // From the line's top to the next one's: the wavy line lies below the letters.
        area->setCaret(area->startOfLine(line));
        const int top = area->caretRect().top();
        const int height = area->caretRect().height();
        area->setCaret(caret);
        int red = 0;
        for (int y = std::max(0, int(top * ratio)); y < int((top + height) * ratio) && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 140 && c.red() - c.green() > 80 && c.red() - c.blue() > 80;
            }
        return red;
    }
    // Opens the area's context menu on the character at `position`, as a right click there.
    static QMenu* menuAt(TextArea* area, std::size_t position) {
        const std::size_t caret = area->caret();
        area->setCaret(position);
        const QPoint at = area->caretRect().center() + QPoint(2, 0);
        area->setCaret(caret);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, area->viewport()->mapToGlobal(at));
        QApplication::sendEvent(area->viewport(), &click);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    static QStringList texts(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return out;
    }
    // Chooses an item of the menu as a click on it does, and lets the menu close.
    static void choose(QMenu* menu, QAction* item) {
        QVERIFY(item);
        item->trigger();
        menu->close();
        QCoreApplication::processEvents();
    }

private slots:
    // The fonts are found before any test moves into its scratch folder: under Wine the offscreen
    // platform's font folder is a path from the root of the current drive, and without letters
    // there is no line under them to see.
    void initTestCase() { QVERIFY(!QFontDatabase::families().isEmpty()); }

    void aMisspelledWordIsUnderlinedInRedAndARightOneIsNot() {
        note(1)->setText(u"Foi uma excessão\r\ncasa bonita e arrumada");
        QVERIFY(settle(note(1)));
        QTRY_VERIFY(redIn(note(1), 0) > 20);
        QCOMPARE(redIn(note(1), 1), 0);

        // Screen readers are told which range is misspelled.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(note(1));
        QVERIFY(accessible && accessible->textInterface());
        int start = 0, end = 0;
        QCOMPARE(accessible->textInterface()->attributes(10, &start, &end), QStringLiteral("invalid:spelling;"));
        QCOMPARE(start, 8);
        QCOMPARE(end, 16);
        QVERIFY(accessible->textInterface()->attributes(20, &start, &end).isEmpty());
    }

    // The word the user is typing is not marked until they leave it.
    void theWordBeingTypedIsNotMarkedUntilLeft() {
        w->clickArea(note(1));
        QTest::keyClicks(note(1), QStringLiteral("concerteza"));
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);
        QTest::keyClick(note(1), Qt::Key_Space);
        QVERIFY(settle(note(1)));
        QTRY_VERIFY(redIn(note(1), 0) > 20);
    }

    // Nor while they type inside a word, mending it: it is checked once they leave it.
    void aWordMendedInsideIsNotMarkedUntilLeft() {
        note(1)->setText(u"Uma palavra aqui");
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);
        w->clickArea(note(1));
        note(1)->setCaret(8);  // "pala|vra"
        QTest::keyClicks(note(1), QStringLiteral("xz"));
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);
        QTest::keyClick(note(1), Qt::Key_End, Qt::ControlModifier);
        QVERIFY(settle(note(1)));
        QTRY_VERIFY(redIn(note(1), 0) > 20);
    }

    void aSuggestionReplacesTheWordAsOneUndoStep() {
        note(1)->setText(u"Uma excessão aqui");
        QVERIFY(settle(note(1)));
        QMenu* menu = menuAt(note(1), 6);
        QVERIFY(menu);
        // The suggestions come at the top once found; the menu is open meanwhile.
        QTRY_VERIFY(action(menu, QStringLiteral("exceção")));
        const QStringList items = texts(menu);
        QCOMPARE(items.front(), QStringLiteral("exceção"));
        const int suggestions = int(items.indexOf(QStringLiteral("|")));
        QVERIFY(suggestions >= 1 && suggestions <= 5);
        QCOMPARE(items.mid(suggestions, 6),
                 QStringList({"|", "Ignorar", "Adicionar ao dicionário", "|", "Verificar ortografia", "|"}));
        choose(menu, action(menu, QStringLiteral("exceção")));
        QCOMPARE(text(note(1)), QStringLiteral("Uma exceção aqui"));

        QTest::keyClick(note(1), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(note(1)), QStringLiteral("Uma excessão aqui"));
        QTest::keyClick(note(1), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(text(note(1)), QStringLiteral("Uma exceção aqui"));
        w->click("salvar");
        QCOMPARE(ScratchFolder::bytesOf("data/1.nfl"), QByteArray("Uma exce\xE7\xE3o aqui"));
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);
    }

    void ignoreTakesTheMarkAwayForThisRunOnly() {
        note(1)->setText(u"caza");
        QVERIFY(settle(note(1)));
        QMenu* menu = menuAt(note(1), 1);
        QVERIFY(menu);
        choose(menu, action(menu, QStringLiteral("Ignorar")));
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);
        QVERIFY(!QFile::exists("data/conf/dicionario.txt"));
        w->click("salvar");
        QVERIFY(restart());
        QVERIFY(settle(note(1)));
        QTRY_VERIFY(redIn(note(1), 0) > 10);
    }

    void aWordAddedIsStoredAndUnmarkedInEveryArea() {
        note(1)->setText(u"Quillmarque é bom");
        note(5)->setText(u"o Quillmarque");
        w->click("salvar");
        QVERIFY(settle(note(1)));
        QVERIFY(settle(note(5)));
        QTRY_VERIFY(redIn(note(1), 0) > 20);
        QTRY_VERIFY(redIn(note(5), 0) > 20);
        QMenu* menu = menuAt(note(1), 3);
        QVERIFY(menu);
        choose(menu, action(menu, QStringLiteral("Adicionar ao dicionário")));
#ifdef _WIN32
        QCOMPARE(ScratchFolder::bytesOf("data/conf/dicionario.txt"), QByteArray("Quillmarque\r\n"));
#else
        QCOMPARE(ScratchFolder::bytesOf("data/conf/dicionario.txt"), QByteArray("Quillmarque\n"));
#endif
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);
        QCOMPARE(redIn(note(5), 0), 0);

        // Read at the next start, in UTF-8, with the words the user wrote there by hand.
        ScratchFolder::put("data/conf/dicionario.txt", "Quillmarque\r\nexcess\xC3\xA3o\r\n");
        QVERIFY(restart());
        note(2)->setText(u"Quillmarque excessão");
        QVERIFY(settle(note(2)));
        QCOMPARE(redIn(note(1), 0), 0);
        QCOMPARE(redIn(note(2), 0), 0);
    }

    void aBrokenWordsFileIsCopiedAsideAndItsWordsKept() {
        ScratchFolder::put("data/conf/dicionario.txt", "Quillmarque\n\xFF\xFEzz\n");
        QVERIFY(restart());
        QCOMPARE(w->dialogs->messages.size(), 1);
        QVERIFY2(w->dialogs->messages[0].contains("data/conf/dicionario.txt"), qPrintable(w->dialogs->messages[0]));
        QVERIFY(QDir("data/conf").entryList({"dicionario.txt.danificado-*"}).size() == 1);
        note(1)->setText(u"Quillmarque");
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);
    }

    void anUnreadableWordsFileIsNeverWrittenOver() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        ScratchFolder::put("data/conf/dicionario.txt", "palavra\n");
        QFile::setPermissions("data/conf/dicionario.txt", QFile::WriteOwner);
        QVERIFY(restart());
        QCOMPARE(w->dialogs->errors.size(), 1);
        QVERIFY2(w->dialogs->errors[0].contains("dicionario.txt"), qPrintable(w->dialogs->errors[0]));
        note(1)->setText(u"Quillmarque");
        QVERIFY(settle(note(1)));
        QMenu* menu = menuAt(note(1), 2);
        QVERIFY(menu);
        choose(menu, action(menu, QStringLiteral("Adicionar ao dicionário")));
        QCOMPARE(w->dialogs->errors.size(), 2);  // why it is not written, once
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);  // known for this run all the same
        QFile::setPermissions("data/conf/dicionario.txt", QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(ScratchFolder::bytesOf("data/conf/dicionario.txt"), QByteArray("palavra\n"));
    }

    void theOptionIsKeptAcrossARestart() {
        note(1)->setText(u"excessão");
        w->click("salvar");
        QVERIFY(settle(note(1)));
        QTRY_VERIFY(redIn(note(1), 0) > 20);
        QMenu* menu = menuAt(note(1), 2);
        QVERIFY(menu);
        QAction* option = action(menu, QStringLiteral("Verificar ortografia"));
        QVERIFY(option && option->isCheckable() && option->isChecked());
        choose(menu, option);
        QCOMPARE(ScratchFolder::bytesOf("data/conf/ortografia.dat"), QByteArray("n"));
        QCOMPARE(redIn(note(1), 0), 0);

        QVERIFY(restart());
        QVERIFY(settle(note(1)));
        QCOMPARE(redIn(note(1), 0), 0);
        menu = menuAt(note(1), 2);
        QVERIFY(menu);
        option = action(menu, QStringLiteral("Verificar ortografia"));
        QVERIFY(option && !option->isChecked());
        QVERIFY(!action(menu, QStringLiteral("Ignorar")));
        choose(menu, option);
        QCOMPARE(ScratchFolder::bytesOf("data/conf/ortografia.dat"), QByteArray("s"));
        QVERIFY(settle(note(1)));
        QTRY_VERIFY(redIn(note(1), 0) > 20);

        QVERIFY(restart());
        QVERIFY(settle(note(1)));
        QTRY_VERIFY(redIn(note(1), 0) > 20);
    }

    void aMissingDictionaryTurnsCheckingOffAndTheMenuSaysWhyOnce() {
        w.reset();
        w = std::make_unique<DrivenWindow>();
        w->dictionaryFolder = std::filesystem::path("nenhum-dicionario");
        QVERIFY(w->startActive());
        note(1)->setText(u"excessão");
        QVERIFY(settle(note(1)));
        QCOMPARE(spelling()->state(), Spelling::State::Missing);
        QCOMPARE(redIn(note(1), 0), 0);
        QMenu* menu = menuAt(note(1), 2);
        QVERIFY(menu);
        QCOMPARE(menu->actions().front()->text(), Spelling::missingText());
        QVERIFY(!menu->actions().front()->isEnabled());
        QVERIFY(!action(menu, QStringLiteral("Verificar ortografia")));
        menu->close();
        menu = menuAt(note(1), 2);
        QVERIFY(menu);
        QVERIFY(!action(menu, Spelling::missingText()));
        QCOMPARE(menu->actions().front()->text().remove('&').section('\t', 0, 0), QStringLiteral("Desfazer"));
        menu->close();
        QVERIFY(w->dialogs->messages.isEmpty() && w->dialogs->errors.isEmpty());
    }

    void theLockedHistoryIsNeverMarked() {
        w->clickTab(2);
        TextArea* history = w->area("historico");
        history->setText(u"uma excessão no histórico");
        QVERIFY(history->isReadOnly());
        QVERIFY(settle(history));
        QCOMPARE(redIn(history, 0), 0);
        w->click("destravado");
        QVERIFY(settle(history));
        QTRY_VERIFY(redIn(history, 0) > 20);
        w->click("travado");
        QVERIFY(settle(history));
        QCOMPARE(redIn(history, 0), 0);
    }

    // The pad and the editor are checked like the notes; the settings boxes never.
    void thePadAndTheEditorAreCheckedAndTheSettingsBoxesNot() {
        note(3)->setText(u"excessão");
        w->doubleClickArea(note(3));
        TextArea* editor = w->area("anotacao_max");
        QVERIFY(editor->isVisible());
        QVERIFY(settle(editor));
        QTRY_VERIFY(redIn(editor, 0) > 20);
        w->clickTab(0);
        TextArea* pad = w->area("Memo1");
        pad->setText(u"excessão");
        QVERIFY(settle(pad));
        QTRY_VERIFY(redIn(pad, 0) > 20);
        w->click("configuracoes");
        TextArea* divider = w->area("texto_divisor");
        divider->setText(u"excessão");
        QVERIFY(settle(divider));
        QCOMPARE(redIn(divider, 0), 0);
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowSpellingTest)
#include "window_spelling_test.moc"
