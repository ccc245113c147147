// SPDX-License-Identifier: GPL-3.0-or-later
// The window at start and at close: the folders, the files read into their areas, the files
// written back, the failures, and every control in its place.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <QTabBar>

#include <chrono>
#include <future>

#include "storage/codec.h"
#include "stored_file_texts.h"
#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

class WindowStartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<WindowUnderTest> window;

    TextArea* area(const QString& name) const { return window->area(name); }
    static QByteArray stored(const QString& name) { return ScratchFolder::bytesOf(name); }

    // Holds the reads ahead of the pad and the history until `release`, with files counted as
    // settled at once: the window is shown and waits for them.
    struct HeldReads {
        std::promise<void> gate;
        bool open = false;
        void release() {
            if (!open) gate.set_value();
            open = true;
        }
        ~HeldReads() { release(); }  // a failed check never leaves a reading thread waiting
    };
    bool startWithHeldReads(HeldReads& held) {
        QDir().mkpath("data/conf");
        ScratchFolder::put("bkp_conversor.txt", "pad text");
        ScratchFolder::put("data/hist.nfl", "history text");
        Collaborators made = window->collaborators();
        made.fileTimeStep = std::chrono::nanoseconds(0);
        made.beforeReadAhead = [gate = held.gate.get_future().share()] { gate.wait(); };
        window->form = std::make_unique<TForm1>(made);
        window->form->show();
        return QTest::qWaitFor([this] { return TForm1Probe::waitingForReads(*window->form); }, 5000);
    }

private slots:
    void init() {
        folder = std::make_unique<ScratchFolder>();
        window = std::make_unique<WindowUnderTest>();
    }
    void cleanup() {
        window.reset();
        folder.reset();
    }

    void firstRunCreatesBothFoldersSaysSoOnceAndClosesToNineEmptyFiles() {
        QVERIFY(window->start());
        QCOMPARE(window->dialogs->messages, QStringList{"Pastas de instalação criadas com sucesso!"});
        QCOMPARE(ScratchFolder::entries(), (QStringList{"data", "data/conf"}));
        for (TextArea* each : window->form->findChildren<TextArea*>()) QVERIFY(each->text().empty());

        QVERIFY(window->form->close());
        const QStringList written = {"bkp_conversor.txt", "data", "data/1.nfl", "data/2.nfl", "data/3.nfl",
                                     "data/4.nfl", "data/5.nfl", "data/6.nfl", "data/7.nfl", "data/8.nfl",
                                     "data/conf"};
        QCOMPARE(ScratchFolder::entries(), written);
        for (const QString& name : written)
            if (name.contains('.')) QCOMPARE(stored(name), QByteArray());
        QCOMPARE(window->dialogs->messages.size(), 1);
        QVERIFY(window->dialogs->errors.isEmpty());
    }

    void missingSettingsFolderIsCreatedWithTheMessage() {
        QDir().mkdir("data");
        QVERIFY(window->start());
        QCOMPARE(window->dialogs->messages, QStringList{"Pastas de instalação criadas com sucesso!"});
        QVERIFY(QFileInfo("data/conf").isDir());
    }

    void secondRunShowsNoMessage() {
        QDir().mkpath("data/conf");
        QVERIFY(window->start());
        QVERIFY(window->dialogs->messages.isEmpty());
    }

    void everyFileIsReadIntoItsArea() {
        QDir().mkpath("data/conf");
        const std::pair<QString, QString> files[] = {
            {"data/conf/split.dat", "texto_divisor"}, {"bkp_conversor.txt", "Memo1"},
            {"data/1.nfl", "anotacao1"}, {"data/2.nfl", "anotacao2"}, {"data/3.nfl", "anotacao3"},
            {"data/4.nfl", "anotacao4"}, {"data/5.nfl", "anotacao5"}, {"data/6.nfl", "anotacao6"},
            {"data/7.nfl", "anotacao7"}, {"data/8.nfl", "anotacao8"}, {"data/hist.nfl", "historico"},
            {"data/conf/path.dat", "caminho_salvar"}, {"data/conf/restore.dat", "restaurar_aux"},
        };
        for (const auto& [file, name] : files) ScratchFolder::put(file, "text of " + file.toLatin1() + "\n");
        QVERIFY(window->start());
        for (const auto& [file, name] : files)
            QCOMPARE(DrivenWindow::text(area(name)), "text of " + file + "\r\n");
        QVERIFY(window->find<QGroupBox>("botoes_anotacoes")->isHidden());
    }

    void noteIsWrittenBackByteForByte() {
        QDir().mkpath("data/conf");
        ScratchFolder::put("data/1.nfl", "a\r\nb");
        ScratchFolder::put("data/2.nfl", "\xE9\r\n");
        QVERIFY(window->start());
        QCOMPARE(DrivenWindow::text(area("anotacao1")), QString("a\r\nb"));
        QCOMPARE(DrivenWindow::text(area("anotacao2")), QString("é\r\n"));
        QVERIFY(window->form->close());
        QCOMPARE(stored("data/1.nfl"), QByteArray("\x61\x0D\x0A\x62"));
        QCOMPARE(stored("data/2.nfl"), QByteArray("\xE9\r\n"));
    }

    void restoreFileChecksTheOptionOnlyForExactlyS_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("checked");
        QTest::newRow("s") << QByteArray("s") << true;
        QTest::newRow("n") << QByteArray("n") << false;
        QTest::newRow("capital S") << QByteArray("S") << false;
        QTest::newRow("s and a line break") << QByteArray("s\r\n") << false;
    }
    void restoreFileChecksTheOptionOnlyForExactlyS() {
        QFETCH(QByteArray, content);
        QFETCH(bool, checked);
        QDir().mkpath("data/conf");
        ScratchFolder::put("data/conf/restore.dat", content);
        QVERIFY(window->start());
        QCOMPARE(window->find<QCheckBox>("restaurar")->isChecked(), checked);
    }

    void captionShowsTheDateInTheShortFormat_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Brazil") << "dd/MM/yyyy" << "Quillmark   -   09/03/2026";
        QTest::newRow("United States") << "M/d/yy" << "Quillmark   -   3/9/26";
        QTest::newRow("ISO") << "yyyy-MM-dd" << "Quillmark   -   2026-03-09";
        QTest::newRow("quoted text") << "d 'de' M 'de' yyyy" << "Quillmark   -   9 de 3 de 2026";
    }
    void captionShowsTheDateInTheShortFormat() {
        QFETCH(QString, pattern);
        QFETCH(QString, caption);
        window->regional.shortDatePattern = pattern.toStdU16String();
        QVERIFY(window->start());
        QCOMPARE(window->form->windowTitle(), caption);
    }

    // The real question box: Enter keeps the window and the text.
    void leavingAnywayIsAnsweredNaoByEnter_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("a click on Sim") << 0 << true;
    }
    void leavingAnywayIsAnsweredNaoByEnter() {
        QFETCH(int, key);
        QFETCH(bool, answer);
        QWidget parent;
        parent.show();
        QString defaultText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (key != 0)
                QTest::keyClick(box, Qt::Key(key));
            else
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            if (box->isVisible()) box->done(-1);  // never left open
        });
        QCOMPARE(SystemDialogs().question(&parent, "Sair?"), answer);
        QCOMPARE(defaultText.remove('&'), QString("Não"));
    }

    void unwritableWorkingDirectoryKeepsTheWindowUntilTheUserLeaves() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        QDir().mkpath("data/conf");
        ScratchFolder::put("data/1.nfl", "old");
        QVERIFY(window->start());
        area("anotacao1")->setText(u"new");
        QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::ExeOwner);
        QFile::setPermissions("data", QFile::ReadOwner | QFile::ExeOwner);

        QVERIFY(!window->form->close());  // the answer is "Não"
        // Every file is tried, and all that failed are said in one box.
        QStringList lines{cannotCreate(folder->pathOf("bkp_conversor.txt"), accessDenied())};
        for (int n = 1; n <= 8; ++n) lines << cannotCreate(folder->pathOf(QString("data/%1.nfl").arg(n)), accessDenied());
        const QString error = lines.join('\n');
        QCOMPARE(window->dialogs->errors, QStringList{error});
        QCOMPARE(window->dialogs->questions.size(), 1);
        QVERIFY(window->form->isVisible());
        QCOMPARE(DrivenWindow::text(area("anotacao1")), QString("new"));

        window->dialogs->answers = {true};
        QVERIFY(window->form->close());
        QCOMPARE(window->dialogs->errors, (QStringList{error, error}));
        QCOMPARE(window->dialogs->questions.size(), 2);
        QVERIFY(!window->form->isVisible());
        QCOMPARE(stored("data/1.nfl"), QByteArray("old"));
    }

    void unreadableNoteIsReportedAndItsFileKept() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        QDir().mkpath("data/conf");
        for (int n = 1; n <= 8; ++n) ScratchFolder::put(QString("data/%1.nfl").arg(n), QByteArray::number(n));
        QFile::setPermissions("data/3.nfl", {});
        QVERIFY(window->start());
        QCOMPARE(window->dialogs->errors,
                 QStringList{cannotOpen(folder->pathOf("data/3.nfl"), accessDenied()) + kUnreadableAreas});
        for (int n : {1, 2, 4, 5, 6, 7, 8})
            QCOMPARE(DrivenWindow::text(area(QString("anotacao%1").arg(n))), QString::number(n));
        TextArea* third = area("anotacao3");
        QVERIFY(third->isReadOnly());
        QVERIFY(third->placeholderText().contains("data/3.nfl"));

        area("anotacao1")->setText(u"changed");
        window->dialogs->errors.clear();
        QVERIFY(window->form->close());  // nothing failed: no question
        QCOMPARE(window->dialogs->errors, QStringList{kLeftAlone.arg("data/3.nfl")});
        QCOMPARE(stored("data/1.nfl"), QByteArray("changed"));
        QFile::setPermissions("data/3.nfl", QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(stored("data/3.nfl"), QByteArray("3"));
    }

    // The pad and the history are read while the window is built; what the start-up routine
    // takes must still be the files as they are when it runs.
    void padAndHistoryAreReadAsTheyAreWhenTheProgramStarts() {
        QDir().mkpath("data/conf");
        ScratchFolder::put("bkp_conversor.txt", "old pad");
        ScratchFolder::put("data/hist.nfl", "old history");
        QFile::setPermissions("data/hist.nfl", {});
        window->create();
        QTest::qWait(50);  // the reads are over
        ScratchFolder::put("bkp_conversor.txt", "new pad");  // the same size, changed later
        QFile::setPermissions("data/hist.nfl", QFile::ReadOwner | QFile::WriteOwner);
        ScratchFolder::put("data/hist.nfl", "new history, longer");
        QVERIFY(window->start());
        QCOMPARE(DrivenWindow::text(area("Memo1")), QString("new pad"));
        QCOMPARE(DrivenWindow::text(area("historico")), QString("new history, longer"));
        QVERIFY(window->dialogs->errors.isEmpty());
    }

    void unreadablePadIsReportedThoughItWasReadAhead() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        QDir().mkpath("data/conf");
        ScratchFolder::put("bkp_conversor.txt", "kept");
        QFile::setPermissions("bkp_conversor.txt", {});
        QVERIFY(window->start());
        QCOMPARE(window->dialogs->errors,
                 QStringList{cannotOpen(folder->pathOf("bkp_conversor.txt"), accessDenied()) + kUnreadableAreas});
        QVERIFY(area("Memo1")->isReadOnly());
        QVERIFY(window->form->close());
        QFile::setPermissions("bkp_conversor.txt", QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(stored("bkp_conversor.txt"), QByteArray("kept"));
    }

    // While the pad and the history are read, a tab brings its page and its toolbar forward, a
    // toolbar command waits and then acts on the text read, and an area not yet filled takes no
    // keys: what it would take would be lost when its file fills it.
    void tabsAndToolbarAnswerWhileTheLargeFilesAreRead() {
        HeldReads held;
        QVERIFY(startWithHeldReads(held));
        QTabBar* tabs = window->pages()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(window->pages()->currentIndex(), 0);
        auto* upper = window->find<QToolButton>("maiusculo");
        QVERIFY(upper->isVisible());
        QTest::mouseClick(upper, Qt::LeftButton);
        QTest::keyClicks(area("Memo1"), "typed");
        QVERIFY(!TForm1Probe::started(*window->form));
        QVERIFY(area("Memo1")->text().empty());

        held.release();
        QVERIFY(QTest::qWaitFor([this] { return TForm1Probe::started(*window->form); }, 5000));
        QCOMPARE(DrivenWindow::text(area("Memo1")), QString("PAD TEXT"));
        QCOMPARE(DrivenWindow::text(area("historico")), QString("history text"));
        QVERIFY(area("Memo1")->isEnabled());
        QVERIFY(window->dialogs->errors.isEmpty());
    }

    // Closed before its files were read, the window writes nothing over them.
    void windowClosedWhileTheFilesAreReadWritesNothing() {
        HeldReads held;
        QVERIFY(startWithHeldReads(held));
        QVERIFY(window->form->close());
        held.release();
        TForm1Probe::waitForReads(*window->form);
        QCoreApplication::processEvents();  // what the reads' end posted
        QVERIFY(!TForm1Probe::started(*window->form));
        window->form.reset();
        QCOMPARE(stored("bkp_conversor.txt"), QByteArray("pad text"));
        QCOMPARE(stored("data/hist.nfl"), QByteArray("history text"));
        QCOMPARE(ScratchFolder::entries(), (QStringList{"bkp_conversor.txt", "data", "data/conf", "data/hist.nfl"}));
    }

    // The start-up routine runs once per run, however often the window is shown or activated.
    void startUpRunsOnceThoughTheWindowComesBackAndIsActivated() {
        QVERIFY(window->start());
        ScratchFolder::put("data/1.nfl", "written by another program");
        for (int i = 0; i < 2; ++i) {
            window->form->hide();
            window->form->show();
            window->form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window->form.get()));
            QTest::qWait(20);
        }
        QCOMPARE(window->dialogs->messages, QStringList{"Pastas de instalação criadas com sucesso!"});
        QVERIFY(area("anotacao1")->text().empty());
    }

    // The desktop's session ends: no box, every file tried; what failed is said by the next start,
    // once.
    void failedSessionEndSaveIsShownOnceByTheNextStart() {
        QDir().mkpath("data/conf");
        ScratchFolder::put("data/2.nfl", "old 2");
        QFile::setPermissions("data/2.nfl", QFile::ReadOwner);  // read-only: it cannot be written
        QVERIFY(window->start());
        area("anotacao1")->setText(u"new 1");
        area("anotacao2")->setText(u"new 2");

        window->form->saveOnSessionEnd();
        QCOMPARE(window->dialogs->errors, QStringList());
        QCOMPARE(window->dialogs->questions, QStringList());
        QCOMPARE(stored("data/1.nfl"), QByteArray("new 1"));
        QCOMPARE(stored("data/2.nfl"), QByteArray("old 2"));
        const QString line = cannotCreate(folder->pathOf("data/2.nfl"), accessDenied());
        const QString notice = "Quando a sessão do sistema foi encerrada, o Quillmark não conseguiu gravar:\n" + line;
        // Stored as every stored file is: CR LF breaks, the ANSI code page.
        QCOMPARE(QString::fromStdU16String(storage::decodeText(stored("data/aviso.txt").toStdString())),
                 QString(notice).replace("\n", "\r\n"));

        window = std::make_unique<WindowUnderTest>();  // the next run
        QVERIFY(window->start());
        QCOMPARE(window->dialogs->errors, QStringList{notice});
        QVERIFY(!QFile::exists("data/aviso.txt"));

        window = std::make_unique<WindowUnderTest>();
        QVERIFY(window->start());
        QCOMPARE(window->dialogs->errors, QStringList());
    }

    // The session did not end after all, and a later close writes everything.
    void laterGoodCloseWithdrawsTheSessionEndNotice() {
        QDir().mkpath("data/conf");
        ScratchFolder::put("data/2.nfl", "old 2");
        QFile::setPermissions("data/2.nfl", QFile::ReadOwner);
        QVERIFY(window->start());
        area("anotacao2")->setText(u"new 2");
        window->form->saveOnSessionEnd();
        QVERIFY(QFile::exists("data/aviso.txt"));

        QFile::setPermissions("data/2.nfl", QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(window->form->close());
        QCOMPARE(stored("data/2.nfl"), QByteArray("new 2"));
        QVERIFY(!QFile::exists("data/aviso.txt"));
        QCOMPARE(window->dialogs->errors, QStringList());
    }

    void goodSessionEndSaveLeavesOnlyTheStoredFiles() {
        QDir().mkpath("data/conf");
        QDir().mkdir("data/3.nfl");  // not a file: its area is locked, and left alone is no failure
        QVERIFY(window->start());
        window->dialogs->errors.clear();
        area("anotacao1")->setText(u"new 1");
        area("Memo1")->setText(u"pad");

        window->form->saveOnSessionEnd();
        QCOMPARE(window->dialogs->errors, QStringList());
        QCOMPARE(ScratchFolder::entries(),
                 (QStringList{"bkp_conversor.txt", "data", "data/1.nfl", "data/2.nfl", "data/3.nfl", "data/4.nfl",
                              "data/5.nfl", "data/6.nfl", "data/7.nfl", "data/8.nfl", "data/conf"}));
        QCOMPARE(stored("data/1.nfl"), QByteArray("new 1"));
        QCOMPARE(stored("bkp_conversor.txt"), QByteArray("pad"));
    }

    void rightAfterStartTheNotesPageIsInFrontForNoteOne() {
        QDir().mkpath("data/conf");
        QVERIFY(window->start());
        QCOMPARE(window->find<QTabWidget>("PageControl1")->currentIndex(), 1);
        QCOMPARE(TForm1Probe::activeArea(*window->form), area("anotacao1"));
        for (const char* shown : {"limpar", "colar", "recortar", "copiar", "salvar", "divide", "topico",
                                  "salvar_historico", "sair", "configuracoes", "minimizar"})
            QVERIFY2(!window->find(shown)->isHidden(), shown);
        for (const char* hidden : {"maiusculo", "baixola", "travado", "destravado", "painel_coordenadas",
                                   "botoes_anotacoes"})
            QVERIFY2(window->find(hidden)->isHidden(), hidden);
    }

    void windowHasItsSizeCaptionsAndNoTitleBarButtons() {
        QDir().mkpath("data/conf");
        QVERIFY(window->start());
        QCOMPARE(window->form->size(), QSize(1087, 749));
        const Qt::WindowFlags flags = window->form->windowFlags();
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint)));
        auto* pages = window->find<QTabWidget>("PageControl1");
        QCOMPARE(pages->tabText(0), QString("Conversão de texto  "));
        QCOMPARE(pages->tabText(1), QString("Anotações  "));
        QCOMPARE(pages->tabText(2), QString("Histórico  "));
    }

    void controlsStandInTheirPlaces() {
        QDir().mkpath("data/conf");
        QVERIFY(window->start());
        struct Control {
            const char* name;
            QRect place;
            bool shown;
            const char* hint;
        };
        const Control controls[] = {
            {"PageControl1", {0, 0, 1087, 697}, true, ""},
            {"Panel1", {0, 697, 1087, 52}, true, ""},
            {"limpar", {0, 1, 60, 50}, true, "Limpar a tela"},
            {"travado", {0, 1, 60, 50}, false, "Bloqueia a edição manual do histórico"},
            {"destravado", {0, 1, 60, 50}, false, "Desbloqueia a edição manual do histórico"},
            {"colar", {58, 1, 60, 50}, true, "Colar"},
            {"recortar", {116, 1, 60, 50}, true, "Recortar"},
            {"copiar", {174, 1, 60, 50}, true, "Copiar"},
            {"salvar", {232, 1, 60, 50}, true, "Salvar"},
            {"divide", {290, 1, 60, 50}, true, "Inserir um divisor no texto"},
            {"topico", {349, 1, 60, 50}, true, "Inserir novo tópico"},
            {"salvar_historico", {408, 1, 60, 50}, true, "Salvar no histórico"},
            {"maiusculo", {422, 1, 60, 50}, false, "Converte para maiúsculo"},
            {"baixola", {476, 1, 60, 50}, false, "Converte para minúsculo"},
            {"sair", {1007, 1, 50, 50}, true, "Sair"},
            {"configuracoes", {1057, 1, 30, 25}, true, "Configurações"},
            {"minimizar", {1057, 26, 30, 25}, true, "Minimizar"},
            {"botoes_anotacoes", {540, -4, 108, 55}, false, ""},
            {"a1", {4, 7, 23, 22}, true, "Anotação 1"},
            {"a4", {79, 7, 23, 22}, true, "Anotação 4"},
            {"a5", {4, 30, 23, 22}, true, "Anotação 5"},
            {"a8", {79, 30, 23, 22}, true, "Anotação 8"},
            {"painel_coordenadas", {656, 3, 155, 46}, false, ""},
            {"linha", {51, 1, 42, 21}, true, ""},
            {"coluna", {51, 23, 42, 21}, true, ""},
            {"mostra_linha", {101, 6, 35, 35}, true, "Atualizar posição do cursor"},
            {"panel_configuracoes", {3, 3, 367, 350}, false, ""},
            {"Image1", {7, 8, 65, 70}, true, ""},
            {"caminho_salvar", {7, 103, 331, 21}, true, ""},
            {"abrir_caminho", {335, 103, 24, 22}, true, "Escolher o arquivo"},
            {"texto_divisor", {7, 148, 352, 21}, true, ""},
            {"GroupBox3", {8, 179, 168, 93}, true, ""},
            {"GroupBox1", {191, 179, 168, 53}, true, ""},
            {"ok_conf", {167, 292, 39, 40}, true, "Gravar as configurações e fechar"},
            {"P_aux", {400, 400, 300, 60}, false, ""},
            {"anotacao1", {1, 3, 1009, 165}, true, ""},
            {"anotacao2", {1, 171, 1009, 165}, true, ""},
            {"anotacao3", {1, 339, 1009, 165}, true, ""},
            {"anotacao4", {1, 508, 1009, 165}, true, ""},
            {"anotacao5", {1013, 3, 64, 165}, true, ""},
            {"anotacao6", {1013, 171, 64, 165}, true, ""},
            {"anotacao7", {1013, 339, 64, 165}, true, ""},
            {"anotacao8", {1013, 508, 64, 165}, true, ""},
            {"panel_salvo", {408, 298, 257, 73}, false, ""},
            {"panel_hist", {408, 298, 257, 73}, false, ""},
            {"alerta_hist", {909, 2, 152, 25}, false, ""},
        };
        for (const Control& c : controls) {
            QWidget* widget = window->find(c.name);
            QVERIFY2(widget, c.name);
            QCOMPARE(widget->geometry(), c.place);
            QVERIFY2(widget->isHidden() != c.shown, c.name);
            QCOMPARE(widget->toolTip(), QString::fromUtf8(c.hint));
        }
        QVERIFY(window->find("painel_max")->isHidden());
        QVERIFY(window->area("historico")->isReadOnly());
        QCOMPARE(window->find<QLabel>("alerta_hist")->text(), QString("Histórico desbloqueado"));
    }

    // The areas that fill their page follow its size, which the platform's tab bar sets: each
    // page as it comes to the front, the note editor as it opens.
    void fillingAreasCoverTheirPageWhenShown() {
        QDir().mkpath("data/conf");
        QVERIFY(window->start());
        struct Fill {
            int page;
            const char* child;
            const char* parent;
            int inset;
        };
        const Fill fills[] = {
            {0, "Panel2", "TabSheet1", 0},       {0, "Memo1", "Panel2", 1},
            {2, "historico", "TabSheet3", 0},    {1, "painel_max", "TabSheet2", 0},
            {1, "anotacao_max", "painel_max", 3},
        };
        for (const Fill& fill : fills) {
            window->pages()->setCurrentIndex(fill.page);
            if (fill.page == 1 && window->find("painel_max")->isHidden())
                QTest::mouseDClick(window->note(1)->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
            const QWidget* child = window->find(fill.child);
            const int d = fill.inset;
            QVERIFY2(child->isVisible(), fill.child);
            QCOMPARE(child->geometry(), window->find(fill.parent)->rect().adjusted(d, d, -d, -d));
        }
        // Each page fills the page control below its tabs.
        for (const char* page : {"TabSheet1", "TabSheet2", "TabSheet3"})
            QCOMPARE(window->find(page)->width(), window->pages()->width());
    }

    void tabKeyVisitsTheNotesFromOneToEight() {
        QDir().mkpath("data/conf");
        QVERIFY(window->start());
        window->form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window->form.get()));
        area("anotacao1")->setFocus();
        for (int n = 2; n <= 8; ++n) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), area(QString("anotacao%1").arg(n)));
        }
        QVERIFY(area("anotacao8")->text().empty());  // Tab moved the focus, it typed nothing
    }

    void qtButtonsSpeakPortuguese() {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("&Sim"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&No"), QString("&Não"));
    }

    // Every word the window itself shows: captions, tab names, tooltips, the names a screen
    // reader says, and the text areas' menus, editable and read-only. The boxes are checked as
    // every test shows them.
    void everyTextOfTheWindowIsPortuguese() {
        QVERIFY(window->start());
        QStringList texts{window->form->windowTitle()};
        const auto widgets = window->form->findChildren<QWidget*>();
        QVERIFY(widgets.size() > 40);
        for (QWidget* widget : widgets) {
            texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
            if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
            if (auto* box = qobject_cast<QGroupBox*>(widget)) texts << box->title();
            if (auto* tabs = qobject_cast<QTabWidget*>(widget))
                for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i) << tabs->tabToolTip(i);
        }
        const auto areas = window->form->findChildren<TextArea*>();
        QVERIFY(!areas.isEmpty());
        QApplication::clipboard()->setText("x");  // so that the menu offers its paste
        for (TextArea* textArea : areas) {
            for (bool readOnly : {false, true}) {
                const bool was = textArea->isReadOnly();
                textArea->setReadOnly(readOnly);
                QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), textArea->viewport()->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(textArea->viewport(), &click);
                textArea->setReadOnly(was);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                for (QAction* action : menu->actions()) texts << action->text().remove('&');
                menu->close();
            }
        }
        texts.removeAll(QString());
        for (const QString& text : texts) {
            const QStringList english = englishWordsIn(text);
            QVERIFY2(english.isEmpty(), qPrintable(text));
        }
        QVERIFY(texts.contains("Desfazer\tCtrl+Z"));  // the menus were read, in Portuguese
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowStartTest)
#include "window_start_test.moc"
