// SPDX-License-Identifier: GPL-3.0-or-later
// The real file dialogs, driven by keys: they take any name, of a file that is there or not,
// and leave the working directory as it was. Offscreen there is no native dialog, so Qt's own
// shows, with the options the native one gets.
#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTimer>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

enum class Which { Open, Choose };

// What the user saw and got.
struct Answer {
    // What the dialog was asked for, seen while it was up.
    QFileDialog::FileMode fileMode = QFileDialog::Directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
    QFileDialog::Options options;
    QStringList nameFilters;
    QString directory;  // the folder it showed
    QString shownName;
    bool shown = false;
    bool refused = false;  // still up after the key: it would not take the name
    QString chosen;
};

// Shows the dialog; once it is up, types `typed` into its name box and presses `key`. A dialog
// still up after that is closed, with any box it opened.
Answer answer(Which which, const QString& initial, const QString& typed, Qt::Key key) {
    Answer answer;
    bool pressed = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (pressed) {
            answer.refused = true;
            if (auto* box = qobject_cast<QDialog*>(modal)) box->reject();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || answer.shown) return;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        answer.shown = true;
        answer.fileMode = dialog->fileMode();
        answer.acceptMode = dialog->acceptMode();
        answer.options = dialog->options();
        answer.nameFilters = dialog->nameFilters();
        answer.directory = dialog->directory().absolutePath();
        answer.shownName = name->text();
        QTest::keyClicks(name, typed);
        // Pressed outside this timer's handler, which does not run again while it runs.
        QTimer::singleShot(0, name, [name, key, &pressed] {
            pressed = true;
            QTest::keyClick(name, key);
        });
    });
    poll.start();
    SystemDialogs dialogs;
    answer.chosen = which == Which::Open ? dialogs.openFile(nullptr) : dialogs.chooseFile(nullptr, initial);
    return answer;
}

}  // namespace

Q_DECLARE_METATYPE(Which)

class DialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;

    QTemporaryDir home;  // the user's settings folder, as the dialogs see it
    QVariantMap settingsBefore;

    // What Qt's file dialogs keep in the user's settings (the registry on Windows), key by key.
    static QVariantMap qtDialogSettings() {
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        QVariantMap found;
        for (const QString& key : settings.allKeys())
            if (key.startsWith("FileDialog/")) found.insert(key, settings.value(key));
        return found;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        settingsBefore = qtDialogSettings();
    }
    void init() { folder = std::make_unique<ScratchFolder>(); }
    void cleanup() { folder.reset(); }

    void dialogTakesAnyNameAndKeepsTheWorkingDirectory_data() {
        QTest::addColumn<Which>("which");
        QTest::addColumn<QString>("initial");  // @ is the working directory
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("chosen");  // in the folder the dialog shows; empty: cancelled
        const int enter = Qt::Key_Return, escape = Qt::Key_Escape;
        QTest::newRow("open: a file that is not there") << Which::Open << "" << "missing.txt" << enter << "missing.txt";
        QTest::newRow("open: a folder that is not there")
            << Which::Open << "" << "nowhere/missing.txt" << enter << "nowhere/missing.txt";
        QTest::newRow("open: cancelled") << Which::Open << "" << "missing.txt" << escape << "";
        QTest::newRow("path: a new name") << Which::Choose << "" << "saida.txt" << enter << "saida.txt";
        QTest::newRow("path: the last name confirmed") << Which::Choose << "@/last.txt" << "" << enter << "@/last.txt";
        QTest::newRow("path: cancelled") << Which::Choose << "" << "saida.txt" << escape << "";
    }
    void dialogTakesAnyNameAndKeepsTheWorkingDirectory() {
        QFETCH(Which, which);
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, chosen);
        const QString here = QDir::currentPath();
        initial.replace("@", here);
        chosen.replace("@", here);
        const Answer got = answer(which, initial, typed, Qt::Key(key));
        QVERIFY(got.shown);
        QVERIFY2(!got.refused, "the dialog would not take the name");
        // A name is taken in the folder the dialog shows: the working directory at first, the
        // folder last visited afterwards.
        QCOMPARE(got.chosen, chosen.isEmpty() ? QString() : QDir(got.directory).absoluteFilePath(chosen));
        QCOMPARE(QDir::currentPath(), here);
        // Not told to insist that the file or its folder exists; no filter, no options.
        QCOMPARE(got.fileMode, QFileDialog::AnyFile);
        QCOMPARE(got.acceptMode, QFileDialog::AcceptOpen);
        QCOMPARE(got.options, QFileDialog::Options());
        QVERIFY2(got.nameFilters.isEmpty() || got.nameFilters == QStringList{QFileDialog::tr("All Files (*)")},
                 qPrintable(got.nameFilters.join(", ")));
        QCOMPARE(got.shownName, initial.isEmpty() ? QString() : QString("last.txt"));
        // Nothing of the dialog's is kept where the user's settings are.
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
        QCOMPARE(qtDialogSettings(), settingsBefore);
    }
};

QUILLMARK_WINDOW_TEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
