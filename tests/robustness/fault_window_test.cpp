// SPDX-License-Identifier: GPL-3.0-or-later
// Every command that writes a file, with each step of the safe write failing in turn (through the
// preloaded fault shim): the error box says what failed, the old file stays byte for byte, the
// text stays in the window, no temporary file is left, the command stops where it failed, and
// the same command succeeds once the fault is gone.
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <dlfcn.h>

#include <functional>

#include "../ui/window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

// The shim's control file, in a folder of its own that the test can still write after giving up
// root. Set before main, while the process has one thread.
struct ControlFile {
    QByteArray path;
    ControlFile() {
        char folder[] = "/tmp/quillmark-fault-XXXXXX";
        if (::mkdtemp(folder) == nullptr || (::geteuid() == 0 && ::chown(folder, 65534, 65534) != 0)) std::abort();
        path = QByteArray(folder) + "/control";
        ::setenv("QUILLMARK_FAULT_CONTROL", path.constData(), 1);
    }
    ~ControlFile() {
        QFile::remove(path);
        QFile::remove(path + ".fired");
        QDir().rmdir(QFileInfo(QString::fromUtf8(path)).path());
    }
    // New orders replace the file, so that the shim sees them at its next call.
    void order(const QByteArray& orders) const {
        const QByteArray fresh = path + ".new";
        QFile file(QString::fromUtf8(fresh));
        if (!file.open(QIODevice::WriteOnly) || file.write(orders) != orders.size()) qFatal("cannot order a fault");
        file.close();
        if (::rename(fresh.constData(), path.constData()) != 0) qFatal("cannot order a fault");
        QFile::remove(path + ".fired");
    }
    void clear() const { QFile::remove(path); }
    int fired() const { return ScratchFolder::bytesOf(path + ".fired").trimmed().toInt(); }
};
const ControlFile control;

const QByteArray kSeparator = QByteArray(71, '_') + '\r';
const QByteArray kEntry = kSeparator + "\r\n" + "09/03/2026 - 09:05:03\r\n" + "new note\r\n";  // the fixed clock

const char* const kReasons[][2] = {
    {"ENOSPC", "No space left on device"},
    {"EACCES", "Permission denied"},
    {"EIO", "Input/output error"},
    {"EROFS", "Read-only file system"},
};

QByteArray noteFile(int n) { return "data/" + QByteArray::number(n) + ".nfl"; }

}  // namespace

class FaultWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<DrivenWindow> w;

    bool shown(const char* name) const { return !w->find(name)->isHidden(); }
    static QByteArray stored(const QString& name) { return ScratchFolder::bytesOf(name); }
    // Those of the stored files' writes; not the journals', which their own thread makes and
    // renames at any moment.
    QStringList tempFiles() const {
        QStringList found = ScratchFolder::entries().filter(QRegularExpression("(^|/)\\.[^/]+\\.[0-9]+\\.tmp$"));
        found.removeIf([](const QString& name) { return name.startsWith("data/recuperacao/"); });
        return found;
    }

    // One command that writes files: what it finds on disk and in the window, how it is given,
    // which file it fails at, and what it did besides.
    struct SavePath {
        const char* name;
        QString failing;                       // relative to the scratch folder
        std::function<void()> prepare;         // old files, a started window, new texts
        std::function<void()> run;
        std::function<void()> checkStopped;    // after the failure: state, files, text, the other files
        std::function<void()> checkCompleted;  // after the same command without the fault
    };
    std::vector<SavePath> savePaths();

    void putOldNotes() {
        ScratchFolder::put("bkp_conversor.txt", "old pad");
        for (int n = 1; n <= 8; ++n) ScratchFolder::put(noteFile(n), "old " + QByteArray::number(n));
    }
    void startWithNewNotes() {
        QVERIFY(w->startActive());
        w->area("Memo1")->setText(u"new pad");
        for (int n = 1; n <= 8; ++n) w->note(n)->setText(QString("new %1").arg(n).toStdU16String());
    }
    // Every note but `failed` holds the new text (0: all of them).
    void checkNotesWrittenBut(int failed) const {
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(stored(noteFile(n)), (n != failed ? "new " : "old ") + QByteArray::number(n));
        for (int n = 1; n <= 8; ++n) QCOMPARE(DrivenWindow::text(w->note(n)), QString("new %1").arg(n));
    }

private slots:
    void initTestCase() {
        QVERIFY2(::dlsym(RTLD_DEFAULT, "quillmark_fault_shim_loaded"), "run with the fault shim in LD_PRELOAD");
    }
    void init() {
        control.clear();
        folder = std::make_unique<ScratchFolder>();
        w = std::make_unique<DrivenWindow>();
        QDir().mkpath("data/conf");
    }
    void cleanup() {
        control.clear();
        w.reset();
        folder.reset();
    }

    void everySavePathReportsAFailingStepAndKeepsTheOldFile_data() {
        QTest::addColumn<int>("path");
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<bool>("shortWrite");
        QTest::addColumn<int>("reason");
        const struct {
            const char* name;
            const char* call;
            bool shortWrite;
        } steps[] = {
            {"create", "open", false},
            {"write", "write", false},
            {"a write after a short one", "write", true},
            {"flush", "fsync", false},
            {"replace", "rename", false},
        };
        const std::vector<SavePath> paths = savePaths();
        int row = 0;
        for (std::size_t p = 0; p < paths.size(); ++p)
            for (const auto& step : steps)
                QTest::addRow("%s: %s fails", paths[p].name, step.name)
                    << int(p) << QByteArray(step.call) << step.shortWrite << row++ % 4;
    }
    void everySavePathReportsAFailingStepAndKeepsTheOldFile() {
        QFETCH(int, path);
        QFETCH(QByteArray, call);
        QFETCH(bool, shortWrite);
        QFETCH(int, reason);
        const SavePath save = savePaths()[path];
        save.prepare();
        if (QTest::currentTestFailed()) return;

        const QString name = QFileInfo(save.failing).fileName();
        control.order("call=" + call + "\npath=*/." + name.toUtf8() + ".*.tmp\nerrno=" + kReasons[reason][0] +
                      (shortWrite ? "\nshort=1\n" : "\n"));
        const QByteArray old = stored(save.failing);
        save.run();
        QVERIFY2(control.fired() > 0, "the fault never happened");

        // Every failure names its file: a failed write in front of the system's words, a stored
        // file by its name, the pad's own save by the path the user gave.
        const bool namesTheFile = call == "open" || call == "rename";
        const QString named = save.failing.startsWith("data/") ? save.failing : folder->pathOf(save.failing);
        const QString writeError = "\"" + named + "\": Stream write error.";
        const QString error = namesTheFile ? "Cannot create file \"" + folder->pathOf(save.failing) + "\". " +
                                                 kReasons[reason][1] + "."
                                           : writeError;
        QCOMPARE(w->dialogs->errors, QStringList{error});
        QCOMPARE(stored(save.failing), old);
        QCOMPARE(tempFiles(), QStringList());
        save.checkStopped();
        if (QTest::currentTestFailed()) return;

        control.clear();
        w->dialogs->errors.clear();
        save.run();
        QCOMPARE(w->dialogs->errors, QStringList());
        QCOMPARE(tempFiles(), QStringList());
        save.checkCompleted();
    }

    // A journal that cannot be written (a full disk, an error of the disk) is said on the page,
    // naming the area and the reason, until a write succeeds; the box stays away from typing.
    void aJournalThatCannotBeWrittenIsSaidOnThePage_data() {
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a full disk") << QByteArray("ENOSPC") << "disco cheio";
        QTest::newRow("an error of the disk") << QByteArray("EIO") << "erro do disco";
    }
    void aJournalThatCannotBeWrittenIsSaidOnThePage() {
        QFETCH(QByteArray, error);
        QFETCH(QString, reason);
        QVERIFY(w->startActive());
        control.order("call=write\npath=*/recuperacao/.*.tmp\nerrno=" + error + "\n");
        w->clickArea(w->note(3));
        QTest::keyClicks(w->note(3), "abc");
        const QWidget* notice = w->find("aviso_recuperacao");
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 20000);
        QVERIFY(control.fired() > 0);
        QCOMPARE(w->find<QLabel>("aviso_recuperacao")->text(),
                 "A recuperação da Anotação 3 não pode ser gravada (" + reason + "). Salve para não perder o texto.");
        QCOMPARE(w->dialogs->errors, QStringList());
        control.clear();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), 20000);
        QVERIFY(QFile::exists("data/recuperacao/3.nfl.journal"));
    }
};

std::vector<FaultWindowTest::SavePath> FaultWindowTest::savePaths() {
    return {
        {"close", "data/3.nfl",
         [this] {
             putOldNotes();
             startWithNewNotes();
         },
         [this] { w->form->close(); },  // "Não" to leaving anyway
         [this] {
             QCOMPARE(w->dialogs->questions,
                      QStringList{"Não foi possível salvar as anotações. Deseja sair mesmo assim? O que não foi "
                                  "salvo será perdido."});
             QVERIFY(w->form->isVisible());
             QCOMPARE(stored("bkp_conversor.txt"), QByteArray("new pad"));
             checkNotesWrittenBut(3);  // the notes after it too
             QCOMPARE(DrivenWindow::text(w->area("Memo1")), QString("new pad"));
         },
         [this] {
             QVERIFY(!w->form->isVisible());
             checkNotesWrittenBut(0);
         }},
        {"notes save", "data/4.nfl",
         [this] {
             putOldNotes();
             startWithNewNotes();
         },
         [this] { w->click("salvar"); },
         [this] {
             QVERIFY(!shown("panel_salvo"));
             QVERIFY(!w->find<QTimer>("timer_salvo")->isActive());
             checkNotesWrittenBut(4);
         },
         [this] {
             QVERIFY(shown("panel_salvo"));
             checkNotesWrittenBut(0);
         }},
        {"pad save to a path", "saida.txt",
         [this] {
             ScratchFolder::put("saida.txt", "old pad");
             QVERIFY(w->startActive());
             w->clickTab(0);
             w->area("caminho_salvar")->setText(folder->pathOf("saida.txt").toStdU16String());
             w->area("Memo1")->setText(u"new pad");
         },
         [this] { w->click("salvar"); },
         [this] {
             QCOMPARE(w->dialogs->messages, QStringList());
             QCOMPARE(DrivenWindow::text(w->area("Memo1")), QString("new pad"));
         },
         [this] {
             QCOMPARE(w->dialogs->messages, QStringList{"Arquivo salvo em " + folder->pathOf("saida.txt")});
             QCOMPARE(stored("saida.txt"), QByteArray("new pad"));
         }},
        {"save to history", "data/hist.nfl",
         [this] {
             ScratchFolder::put("data/hist.nfl", "old history\r\n");
             QVERIFY(w->startActive());
             w->note(1)->setText(u"new note");
             w->clickArea(w->note(1));
         },
         [this] { w->click("salvar_historico"); },
         [this] {  // the entry is taken back: the area matches its file
             QCOMPARE(DrivenWindow::text(w->area("historico")).toLatin1(), QByteArray("old history\r\n"));
             QVERIFY(!shown("panel_hist"));
             QCOMPARE(DrivenWindow::text(w->note(1)), QString("new note"));
         },
         [this] {  // the repeat check let the note through: the entry, once
             QCOMPARE(w->dialogs->messages, QStringList());
             QCOMPARE(stored("data/hist.nfl"), "old history\r\n" + kEntry);
             QCOMPARE(DrivenWindow::text(w->area("historico")).toLatin1(), "old history\r\n" + kEntry);
             QVERIFY(shown("panel_hist"));
         }},
        {"lock", "data/hist.nfl",
         [this] {
             ScratchFolder::put("data/hist.nfl", "old history\r\n");
             QVERIFY(w->startActive());
             w->clickTab(2);
             w->click("destravado");
             w->area("historico")->setText(u"edited history");
         },
         [this] { w->click("travado"); },
         [this] {
             QVERIFY(!w->area("historico")->isReadOnly());
             QVERIFY(shown("travado"));
             QVERIFY(!shown("destravado"));
             QVERIFY(shown("alerta_hist"));
             QCOMPARE(DrivenWindow::text(w->area("historico")), QString("edited history"));
         },
         [this] {
             QVERIFY(w->area("historico")->isReadOnly());
             QVERIFY(shown("destravado"));
             QCOMPARE(stored("data/hist.nfl"), QByteArray("edited history"));
         }},
        {"settings OK", "data/conf/split.dat",
         [this] {
             ScratchFolder::put("data/conf/path.dat", "old path");
             ScratchFolder::put("data/conf/split.dat", "old divider");
             ScratchFolder::put("data/conf/restore.dat", "n");
             QVERIFY(w->startActive());
             w->click("configuracoes");
             w->area("caminho_salvar")->setText(u"new path");
             w->area("texto_divisor")->setText(u"new divider");
             w->find<QCheckBox>("restaurar")->setChecked(true);
         },
         [this] { QTest::mouseClick(w->find<QToolButton>("ok_conf"), Qt::LeftButton); },
         [this] {  // the panel closes all the same, the other files are written
             QVERIFY(!shown("panel_configuracoes"));
             QVERIFY(w->find("Panel1")->isEnabled());
             QVERIFY(w->find("TabSheet2")->isEnabled());
             QCOMPARE(stored("data/conf/path.dat"), QByteArray("new path"));
             QCOMPARE(stored("data/conf/restore.dat"), QByteArray("s"));
             QCOMPARE(DrivenWindow::text(w->area("texto_divisor")), QString("new divider"));
             w->click("configuracoes");  // so that the next OK runs
         },
         [this] {
             QVERIFY(!shown("panel_configuracoes"));
             QVERIFY(w->find("Panel1")->isEnabled());
             QCOMPARE(stored("data/conf/split.dat"), QByteArray("new divider"));
             QCOMPARE(stored("data/conf/restore.dat"), QByteArray("s"));
         }},
    };
}

QUILLMARK_WINDOW_TEST_MAIN(FaultWindowTest)
#include "fault_window_test.moc"
