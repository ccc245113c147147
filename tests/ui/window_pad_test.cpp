// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion pad, the settings panel, the tray and the growing buttons, driven by real
// clicks and keys.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QWindow>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {
QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

// How the user puts text into the divider box.
enum class Input { Keys, Enter, Paste, InputMethod };
}  // namespace
Q_DECLARE_METATYPE(Input)

class WindowPadTest : public DrivenWindowTest {
    Q_OBJECT

    TextArea* pad() const { return w->area("Memo1"); }
    QString field(const char* name) const { return w->find<QLineEdit>(name)->text(); }
    void openSettings() { w->click("configuracoes"); }
    void pressOk() { QTest::mouseClick(w->find<QToolButton>("ok_conf"), Qt::LeftButton); }
    void check(const char* name) { QTest::mouseClick(w->find<QAbstractButton>(name), Qt::LeftButton, {}, QPoint(6, 8)); }

private slots:
    void init() {
        DrivenWindowTest::init();
        w->clickTab(0);
    }

    void caseButtonsChangeOnlyAsciiLetters_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("upper") << "maiusculo" << "ação Ábc" << "AçãO ÁBC";
        QTest::newRow("lower") << "baixola" << "ÇÃO ÁBC" << "ÇÃo Ábc";
    }
    void caseButtonsChangeOnlyAsciiLetters() {
        QFETCH(QString, button);
        QFETCH(QString, before);
        QFETCH(QString, after);
        pad()->setText(before.toStdU16String());
        w->click(button);
        QCOMPARE(DrivenWindow::text(pad()), after);
    }

    void caseConversionTurnsLoneCrsIntoBreaks() {
        pad()->appendLine(u"a\rb");
        w->click("maiusculo");
        QCOMPARE(DrivenWindow::text(pad()), q(u"A\r\nB\r\n"));
    }

    void caseConversionThatChangesNothingKeepsTheSelection() {
        pad()->setText(u"123 ÁÉ\r\nX");
        pad()->setSelection(2, 4);
        w->click("maiusculo");
        QCOMPARE(pad()->selectionStart(), std::size_t(2));
        QCOMPARE(q(pad()->selectedText()), QString("3 ÁÉ"));
    }

    void caseButtonsActOnThePadWhateverTheActiveArea() {
        w->clickTab(1);
        w->note(1)->setText(u"note");
        pad()->setText(u"pad");
        w->clickTab(0);
        w->clickArea(pad());
        w->click("maiusculo");
        QCOMPARE(DrivenWindow::text(pad()), QString("PAD"));
        QCOMPARE(DrivenWindow::text(w->note(1)), QString("note"));
    }

    void doubleClickOpensAFileAndSavingWritesItInTheAnsiCodePage() {
        ScratchFolder::put("in.txt", "\xEF\xBB\xBF" "a\xC3\xA7\xC3\xA3o\n");
        w->dialogs->openedFiles = {folder->pathOf("in.txt")};
        w->doubleClickArea(pad());
        QCOMPARE(DrivenWindow::text(pad()), q(u"ação\r\n"));
        w->click("salvar");
        QCOMPARE(ScratchFolder::bytesOf("texto.txt"), QByteArray("a\xE7\xE3o\r\n"));
    }

    void cancelledOrFailedOpenKeepsThePad() {
        pad()->setText(u"kept");
        w->doubleClickArea(pad());  // cancelled
        QCOMPARE(DrivenWindow::text(pad()), QString("kept"));
        w->dialogs->openedFiles = {folder->pathOf("missing.txt")};
        w->doubleClickArea(pad());
        QCOMPARE(w->dialogs->errors,
                 QStringList{cannotOpen(folder->pathOf("missing.txt"), fileNotFound())});
        QCOMPARE(DrivenWindow::text(pad()), QString("kept"));
        QCOMPARE(QDir::currentPath(), folder->path());
    }

    void positionCountsFromZeroOrOne() {
        w->find<QCheckBox>("contador")->setChecked(true);
        w->clickTab(1);
        w->clickTab(0);
        QVERIFY(shown("painel_coordenadas"));
        QCOMPARE(field("linha"), QString());  // empty until a key or the refresh button
        w->click("mostra_linha");
        QCOMPARE(field("linha"), QString("0"));
        QCOMPARE(field("coluna"), QString("0"));
        w->find<QRadioButton>("cont_um")->setChecked(true);
        w->click("mostra_linha");
        QCOMPARE(field("linha"), QString("1"));
        QCOMPARE(field("coluna"), QString("1"));
    }

    void eachKeyShowsThePositionBeforeIt() {
        w->find<QCheckBox>("contador")->setChecked(true);
        pad()->setText(u"first\r\n");
        w->clickArea(pad());
        pad()->moveCaretToEnd();
        QTest::keyClicks(pad(), "abc");
        QCOMPARE(field("linha"), QString("1"));
        QCOMPARE(field("coluna"), QString("2"));
        w->click("mostra_linha");
        QCOMPARE(field("coluna"), QString("3"));
    }

    void rightToLeftSelectionReportsItsLeftEnd() {
        pad()->setText(u"ab\r\ncdef");
        pad()->setCaret(8);
        pad()->setCaret(5, true);
        w->click("mostra_linha");
        QCOMPARE(field("linha"), QString("1"));
        QCOMPARE(field("coluna"), QString("1"));
    }

    void settingsPanelDisablesTheToolbarAndPagesButNotTheirTabs() {
        w->clickTab(1);
        openSettings();
        QCOMPARE(w->pages()->currentIndex(), 0);
        QVERIFY(shown("panel_configuracoes"));
        QVERIFY(!w->find("Panel1")->isEnabled());
        QVERIFY(pad()->isReadOnly());
        w->clickTab(1);
        QCOMPARE(w->pages()->currentIndex(), 1);
        QVERIFY(shown("salvar_historico"));  // the notes page's buttons, still unresponsive
        QVERIFY(!w->find("TabSheet2")->isEnabled());
        QTest::keyClicks(w->note(1), "x");
        QVERIFY(w->note(1)->text().empty());
        w->clickTab(0);
        QVERIFY(shown("panel_configuracoes"));
        pressOk();
        QVERIFY(!shown("panel_configuracoes"));
        QVERIFY(w->find("Panel1")->isEnabled());
        QVERIFY(!pad()->isReadOnly());
        QVERIFY(w->find("TabSheet2")->isEnabled());
        QVERIFY(w->find("TabSheet3")->isEnabled());
    }

    void okWritesTheSettingsFiles() {
        openSettings();
        pressOk();
        QCOMPARE(ScratchFolder::bytesOf("data/conf/restore.dat"), QByteArray("n"));
        QVERIFY(!QFile::exists("data/conf/split.dat"));
        QVERIFY(!QFile::exists("data/conf/path.dat"));

        openSettings();
        w->dialogs->chosenFiles = {folder->pathOf("saida.txt")};
        w->click("abrir_caminho");
        QTest::keyClicks(w->area("texto_divisor"), "==");
        check("restaurar");
        pressOk();
        QCOMPARE(ScratchFolder::bytesOf("data/conf/path.dat"), folder->pathOf("saida.txt").toUtf8());
        QCOMPARE(ScratchFolder::bytesOf("data/conf/split.dat"), QByteArray("=="));
        QCOMPARE(ScratchFolder::bytesOf("data/conf/restore.dat"), QByteArray("s"));

        openSettings();
        w->area("texto_divisor")->setText(u"");
        pressOk();
        QCOMPARE(ScratchFolder::bytesOf("data/conf/split.dat"), QByteArray("=="));  // kept for the next run
        w->clickTab(1);
        w->click("divide");
        QVERIFY(DrivenWindow::text(w->note(1)).startsWith(QString(100, '-')));  // this run's default
    }

    void dividerBoxTakesAtMostEightyTypedCharacters_data() {
        QTest::addColumn<int>("typedBefore");  // letters typed first, one key each
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("added");  // what of it lands in the box
        QTest::newRow("the 81st key") << 80 << Input::Keys << "b" << "";
        QTest::newRow("keys up to the limit") << 77 << Input::Keys << "bcde" << "bcd";
        QTest::newRow("Enter needs room for CR LF") << 79 << Input::Enter << "" << "";
        QTest::newRow("Enter within the limit") << 78 << Input::Enter << "" << q(u"\r\n");
        QTest::newRow("a paste takes what fits") << 70 << Input::Paste << "0123456789ABC" << "0123456789";
        QTest::newRow("a paste keeps a line break whole") << 78 << Input::Paste << "x\ny" << "x";
        // U+1F600 is two UTF-16 units: with room for one, neither half goes in.
        QTest::newRow("a paste keeps a surrogate pair whole") << 78 << Input::Paste << q(u"x\U0001F600") << "x";
        QTest::newRow("a surrogate pair that fits") << 77 << Input::Paste << q(u"x\U0001F600") << q(u"x\U0001F600");
        QTest::newRow("an input method's text is cut too") << 78 << Input::InputMethod << q(u"ãõé") << q(u"ãõ");
    }
    void dividerBoxTakesAtMostEightyTypedCharacters() {
        QFETCH(int, typedBefore);
        QFETCH(Input, input);
        QFETCH(QString, text);
        QFETCH(QString, added);
        openSettings();
        TextArea* box = w->area("texto_divisor");
        w->clickArea(box, QPoint(5, 5));
        QTest::keyClicks(box, QString(typedBefore, 'a'));
        QCOMPARE(DrivenWindow::text(box), QString(typedBefore, 'a'));
        if (input == Input::Keys) {
            QTest::keyClicks(box, text);
        } else if (input == Input::Enter) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (input == Input::Paste) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(box, &commit);
        }
        QCOMPARE(DrivenWindow::text(box), QString(typedBefore, 'a') + added);
    }

    void longerDividerFromItsFileIsKeptWhole() {
        ScratchFolder::put("data/conf/split.dat", QByteArray(100, '='));
        QVERIFY(restart());
        w->clickTab(0);
        openSettings();
        TextArea* box = w->area("texto_divisor");
        QCOMPARE(DrivenWindow::text(box), QString(100, '='));
        w->clickArea(box, QPoint(5, 5));
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box, "x");
        QCOMPARE(DrivenWindow::text(box), QString(100, '='));  // nothing more can be typed
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(DrivenWindow::text(box), QString(99, '='));  // but it can be shortened
        for (int i = 0; i < 20; ++i) QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, "xy");
        QCOMPARE(DrivenWindow::text(box), QString(79, '=') + "x");
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);  // the box wraps its lines
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClicks(box, "y");  // in place of a selected character
        QCOMPARE(DrivenWindow::text(box), "y" + QString(78, '=') + "x");
    }

    void pathDialogOpensOnTheLastConfirmedNameAndCancelKeepsThePath() {
        ScratchFolder::put("data/conf/path.dat", "loaded.txt");
        QVERIFY(restart());
        w->clickTab(0);
        openSettings();
        w->click("abrir_caminho");  // cancelled
        QCOMPARE(DrivenWindow::text(w->area("caminho_salvar")), QString("loaded.txt"));
        w->dialogs->chosenFiles = {"/tmp/one.txt"};
        w->click("abrir_caminho");
        w->click("abrir_caminho");
        QCOMPARE(w->dialogs->chooseFileInitials, (QStringList{"", "", "/tmp/one.txt"}));
        QCOMPARE(DrivenWindow::text(w->area("caminho_salvar")), QString("/tmp/one.txt"));
    }

    // The panel has no other way out, and the toolbar holds Sair.
    void failedSettingsWriteIsReportedAndThePanelClosesAllTheSame() {
        ScratchFolder::put("data/conf/restore.dat", "n");
        QFile::setPermissions("data/conf/restore.dat", QFile::ReadOwner);
        openSettings();
        w->area("texto_divisor")->setText(u"==");
        pressOk();
        QCOMPARE(w->dialogs->errors, QStringList{cannotCreate(folder->pathOf("data/conf/restore.dat"), accessDenied())});
        QCOMPARE(ScratchFolder::bytesOf("data/conf/split.dat"), QByteArray("=="));  // the others are written
        QVERIFY(!shown("panel_configuracoes"));
        QVERIFY(w->find("Panel1")->isEnabled());
        QVERIFY(w->find("TabSheet2")->isEnabled());
        QVERIFY(!pad()->isReadOnly());
    }

    void counterOptionSetsThePadsFontOnOk() {
        openSettings();
        check("contador");
        QVERIFY(!shown("painel_coordenadas"));  // only on OK or the next visit of the page
        pressOk();
        QVERIFY(shown("painel_coordenadas"));
        QCOMPARE(pad()->font().family(), QString("Courier New"));
        QCOMPARE(pad()->font().pointSize(), 10);
        openSettings();
        check("contador");
        pressOk();
        QVERIFY(!shown("painel_coordenadas"));
        QCOMPARE(pad()->font().family(), QString("MS Sans Serif"));
        QCOMPARE(pad()->font().pointSize(), 11);
    }

    void hoverGrowsAButtonAndLeavingRestoresEveryPlace_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QRect>("grown");
        QTest::newRow("minimize") << "minimizar" << "configuracoes" << QRect(1037, 11, 50, 40);
        QTest::newRow("settings") << "configuracoes" << "minimizar" << QRect(1037, 1, 50, 40);
    }
    void hoverGrowsAButtonAndLeavingRestoresEveryPlace() {
        QFETCH(QString, button);
        QFETCH(QString, other);
        QFETCH(QRect, grown);
        auto* target = w->find<QToolButton>(button);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(target, &enter);
        QCOMPARE(target->geometry(), grown);
        QCOMPARE(target->iconSize(), QSize(25, 25));
        QCOMPARE(w->find("sair")->x(), 987);
        QVERIFY(w->find(other)->isHidden());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(target, &leave);
        QCOMPARE(w->find("minimizar")->geometry(), QRect(1057, 26, 30, 25));
        QCOMPARE(w->find("configuracoes")->geometry(), QRect(1057, 1, 30, 25));
        QCOMPARE(w->find("sair")->geometry(), QRect(1007, 1, 50, 50));
        QCOMPARE(target->iconSize(), QSize(16, 16));
        QVERIFY(!w->find(other)->isHidden());
    }

    // The pointer moved as a mouse moves it, through the window: a button shown under a still
    // pointer grows, and each one is back in place once the pointer is elsewhere, however it
    // went there.
    void growingButtonsFollowThePointersRealPlace_data() {
        QTest::addColumn<QList<QPoint>>("path");  // client coordinates
        const QPoint minimize(1072, 736), settings(1072, 712), away(500, 300), belowBar(1072, 745);
        QTest::newRow("from minimize up into the band above it")
            << QList<QPoint>{away, minimize, minimize + QPoint(1, 0), {1072, 703}, away};
        QTest::newRow("from settings down into minimize's place")
            << QList<QPoint>{away, settings, settings + QPoint(1, 0), {1072, 742}, away};
        QTest::newRow("up through the bar") << QList<QPoint>{away, belowBar, minimize, {1072, 705}, {1072, 699}, away};
        QList<QPoint> sweep;
        for (int step = 1; step <= 20; ++step)
            for (int y = 748; y >= 690; y -= step) sweep << QPoint(1070, y);
        sweep << away;
        QTest::newRow("sweeps upward in steps of 1 to 20 pixels") << sweep;
    }
    void growingButtonsFollowThePointersRealPlace() {
        QFETCH(QList<QPoint>, path);
        QWindow* window = w->form->windowHandle();
        QVERIFY(window != nullptr);
        const auto place = [](const QWidget* button) { return button->geometry().translated(0, 697); };
        for (const QPoint& at : path) {
            QTest::mouseMove(window, at);
            // A grown button is under the pointer; with none grown, no button is.
            const QWidget* grown = nullptr;
            for (const char* name : {"minimizar", "configuracoes"})
                if (w->find(name)->width() == 50) grown = w->find(name);
            const QString where = QString("at %1,%2").arg(at.x()).arg(at.y());
            if (grown != nullptr) QVERIFY2(place(grown).contains(at), qPrintable(where));
            for (const char* name : {"minimizar", "configuracoes"})
                if (grown == nullptr && w->find(name)->isVisible())
                    QVERIFY2(!place(w->find(name)).contains(at), qPrintable(where + " over " + name));
        }
        QCOMPARE(w->find("minimizar")->geometry(), QRect(1057, 26, 30, 25));
        QCOMPARE(w->find("configuracoes")->geometry(), QRect(1057, 1, 30, 25));
        QVERIFY(!w->find("minimizar")->isHidden());
        QVERIFY(!w->find("configuracoes")->isHidden());
        QCOMPARE(w->find("sair")->x(), 1007);
    }

    void buttonsDoNotGrowWhileThePanelIsOpen() {
        openSettings();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(w->find("minimizar"), &enter);
        QCOMPARE(w->find("minimizar")->geometry(), QRect(1057, 26, 30, 25));
        QVERIFY(!w->find("configuracoes")->isHidden());
    }

    void minimizeAndRestoreKeepTheWindowAsItWas() {
        w->clickTab(1);
        w->note(3)->setText(u"three");
        w->doubleClickArea(w->note(3));
        w->click("minimizar");
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QVERIFY(!w->form->isVisible());
            QVERIFY(w->find<QSystemTrayIcon>("TrayIcon1")->isVisible());
        } else {
            QVERIFY(w->form->isMinimized());  // no notification area: the taskbar keeps it
            QVERIFY(w->form->isVisible());
        }
        emit w->find<QSystemTrayIcon>("TrayIcon1")->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(w->form->isVisible());
        QVERIFY(!w->form->isMinimized());
        QVERIFY(!w->find<QSystemTrayIcon>("TrayIcon1")->isVisible());
        QCOMPARE(w->pages()->currentIndex(), 1);
        QVERIFY(shown("painel_max"));
        QCOMPARE(DrivenWindow::text(w->area("anotacao_max")), QString("three"));
        QVERIFY(w->dialogs->messages.isEmpty());
    }

    // "Sobre o Quillmark", by F1 in the window (the notification-area icon keeps no menu): the
    // version, the copyright line, the notice without warranty, and the licence's whole text. It
    // changes nothing: the window, the page and the files stay as they were.
    void aboutBoxGivesTheVersionTheNoticeAndTheLicence() {
        w->note(2)->setText(u"two");
        const int page = w->pages()->currentIndex();
        QVERIFY(!w->find<QSystemTrayIcon>("TrayIcon1")->contextMenu());
        QTest::keyClick(w->form.get(), Qt::Key_F1);
        QCOMPARE(w->dialogs->abouts.size(), 1);
        const QString text = w->dialogs->abouts[0];
        QVERIFY2(text.startsWith(QStringLiteral("Quillmark 0.1.0\nCopyright © 2026 Os desenvolvedores do Quillmark\n")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Licença Pública Geral GNU, versão 3 ou (a seu critério) qualquer versão posterior")));
        QVERIFY(text.contains(QStringLiteral("SEM QUALQUER GARANTIA")));
        const QString licence = w->dialogs->licences[0];
        QVERIFY(licence.trimmed().startsWith(QStringLiteral("GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007")));
        QVERIFY(licence.contains(QStringLiteral("END OF TERMS AND CONDITIONS")));
        QCOMPARE(DrivenWindow::text(w->note(2)), QString("two"));
        QCOMPARE(w->pages()->currentIndex(), page);
        QVERIFY(w->dialogs->messages.isEmpty());
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowPadTest)
#include "window_pad_test.moc"
