// SPDX-License-Identifier: GPL-3.0-or-later
// Two programs started in one working folder: the second is refused without touching a file and
// asks the first for its window; a program that was killed leaves a lock that the next start
// takes over; only the folder's owner removes what interrupted writes left behind.
#include <QProcess>
#include <QSignalSpy>

#include "../ui/window_fixture.h"
#include "ui/single_instance.h"

namespace quillmark::testing {
namespace {

const QString kLock = QStringLiteral("data/quillmark.lock");

// The process id written into the lock file; 0 while there is none.
qint64 lockHolder() {
    const QList<QByteArray> lines = ScratchFolder::bytesOf(kLock).split('\n');
    return lines.isEmpty() ? 0 : lines.first().toLongLong();
}

// Every file below the working folder with its bytes.
QMap<QString, QByteArray> snapshot() {
    QMap<QString, QByteArray> files;
    for (const QString& name : ScratchFolder::entries())
        if (QFileInfo(name).isFile()) files.insert(name, ScratchFolder::bytesOf(name));
    return files;
}

// The real program, started in the working folder without a screen.
class Program {
public:
    Program() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(QUILLMARK_PROGRAM), {});
    }
    ~Program() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }
    bool started() { return process_.waitForStarted(); }
    qint64 id() const { return process_.processId(); }
    // SIGKILL: nothing of the program runs afterwards.
    void kill() {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

}  // namespace

class TwoProgramsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;

private slots:
    void init() {
        folder = std::make_unique<ScratchFolder>();
        QDir().mkpath("data/conf");
        ScratchFolder::put("data/1.nfl", "first program's note");
        ScratchFolder::put("data/.1.nfl.4242.tmp", "a write under way");
    }
    void cleanup() { folder.reset(); }

    void secondStartIsRefusedWithoutTouchingAFileAndAsksTheFirstForItsWindow_data() {
        QTest::addColumn<QString>("secondPath");
        QTest::newRow("same path") << QString(".");
        QTest::newRow("through a link to the folder") << QString("link");
    }
    void secondStartIsRefusedWithoutTouchingAFileAndAsksTheFirstForItsWindow() {
        QFETCH(QString, secondPath);
        QVERIFY(QFile::link(QDir::currentPath(), folder->pathOf("link")));
        SingleInstance first(QDir::currentPath());
        QCOMPARE(first.claim(), SingleInstance::Claim::Owned);
        QSignalSpy shows(&first, &SingleInstance::showRequested);
        const QMap<QString, QByteArray> before = snapshot();

        SingleInstance second(folder->pathOf(secondPath));
        QCOMPARE(second.claim(), SingleInstance::Claim::Elsewhere);
        ScriptedDialogs dialogs;
        second.refuse(dialogs);

        QCOMPARE(dialogs.messages,
                 QStringList{QStringLiteral("O Quillmark já está aberto nesta pasta (\"%1\"). Continue na "
                                            "janela que já está aberta.")
                                 .arg(QDir(QDir::currentPath()).canonicalPath())});
        QTRY_COMPARE(shows.count(), 1);
        QCOMPARE(snapshot(), before);
    }

    void aFolderLetGoOfIsOwnedByTheNextStart() {
        { SingleInstance first(QDir::currentPath()); }
        SingleInstance next(QDir::currentPath());
        QCOMPARE(next.claim(), SingleInstance::Claim::Owned);
    }

    // A lock that names no program is what a power cut right after a start can leave: the next
    // start takes it over, and a start after that is refused as usual.
    void lockThatNamesNoProgramIsTakenOver_data() {
        QTest::addColumn<QByteArray>("lock");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a lock") << QByteArray("\x89PNG\r\n\x1a\n\x00\x01\xfe garbage\nmore\n", 24);
        QTest::newRow("no number") << QByteArray("quillmark\nhost\n\n");
    }
    void lockThatNamesNoProgramIsTakenOver() {
        QFETCH(QByteArray, lock);
        ScratchFolder::put(kLock, lock);
        SingleInstance first(QDir::currentPath());
        QCOMPARE(first.claim(), SingleInstance::Claim::Owned);
        QCOMPARE(lockHolder(), QCoreApplication::applicationPid());
        SingleInstance second(QDir::currentPath());
        QCOMPARE(second.claim(), SingleInstance::Claim::Elsewhere);
    }

    // Where the data folder cannot hold the lock, the working folder holds it, so that a second
    // program is still refused; what is in the way is left as it is.
    void lockIsHeldInTheFolderWhereTheDataFolderCannotHoldIt_data() {
        QTest::addColumn<bool>("dataIsAFile");
        QTest::newRow("a folder where the lock belongs") << false;
        QTest::newRow("a file named data") << true;
    }
    void lockIsHeldInTheFolderWhereTheDataFolderCannotHoldIt() {
        QFETCH(bool, dataIsAFile);
        if (dataIsAFile) {
            QVERIFY(QDir("data").removeRecursively());
            ScratchFolder::put("data", "a file");
        } else {
            QVERIFY(QDir().mkpath(kLock + "/inside"));
        }
        SingleInstance first(QDir::currentPath());
        QCOMPARE(first.claim(), SingleInstance::Claim::Owned);
        QVERIFY(QFileInfo("quillmark.lock").isFile());
        SingleInstance second(QDir::currentPath());
        QCOMPARE(second.claim(), SingleInstance::Claim::Elsewhere);

        ScriptedDialogs dialogs;
        first.reportInTheWay(dialogs);
        if (dataIsAFile) {
            QCOMPARE(ScratchFolder::bytesOf("data"), QByteArray("a file"));
            QVERIFY(dialogs.messages.isEmpty());  // the window's start says what "data" is
        } else {
            QVERIFY(QFileInfo(kLock + "/inside").isDir());
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY(dialogs.messages[0].contains(QDir::toNativeSeparators(folder->pathOf(kLock))));
        }
    }

    void windowAskedForComesBackFromMinimized() {
        WindowUnderTest window;
        QVERIFY(window.start());
        window.form->showMinimized();
        QTRY_VERIFY(window.form->isMinimized());
        window.form->bringToFront();
        QTRY_VERIFY(!window.form->isMinimized());
        QVERIFY(window.form->isVisible());
    }

    // Another program may be writing it: only the folder's owner takes it for left over.
    void startThatDoesNotOwnTheFolderLeavesTemporaryFilesAlone() {
        WindowUnderTest window;
        Collaborators collaborators = window.collaborators();
        collaborators.ownsFolder = false;
        window.form = std::make_unique<TForm1>(collaborators);
        QVERIFY(window.start());
        QCOMPARE(ScratchFolder::bytesOf("data/.1.nfl.4242.tmp"), QByteArray("a write under way"));
    }

    // The real program, twice: killed, it leaves its lock file behind, and the next start in
    // the folder owns it all the same and removes what the killed one left half written.
    void lockOfAKilledProgramDoesNotStopTheNextStart() {
        Program killed;
        QVERIFY(killed.started());
        QTRY_VERIFY_WITH_TIMEOUT(lockHolder() == killed.id(), 30000);
        const qint64 killedId = killed.id();
        killed.kill();
        QCOMPARE(lockHolder(), killedId);
        ScratchFolder::put("data/.1.nfl.4242.tmp", "what the killed program was writing");

        Program next;
        QVERIFY(next.started());
        QTRY_VERIFY_WITH_TIMEOUT(lockHolder() == next.id(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists("data/.1.nfl.4242.tmp"), 30000);
        QCOMPARE(ScratchFolder::bytesOf("data/1.nfl"), QByteArray("first program's note"));
    }
};

}  // namespace quillmark::testing

QUILLMARK_WINDOW_TEST_MAIN(quillmark::testing::TwoProgramsTest)
#include "two_programs_test.moc"
