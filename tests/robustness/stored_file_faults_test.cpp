// SPDX-License-Identifier: GPL-3.0-or-later
// Every stored file with every kind of fault, through one session of every command that reads or
// writes stored files: what the user is told at each step, and the exact bytes of every file at
// the end. A damaged file is copied aside and then ordinary; one that cannot be read locks its
// area, is never written, and keeps no command (and no way out) from working.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QToolButton>

#include "../ui/stored_file_texts.h"
#include "../ui/window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

// What stands at a stored file's name when the window starts. Damaged can still be read and later
// written over; the other four cannot be read as a file and lock their area.
enum class Fault { Damaged, Unreadable, Folder, Fifo, Device };

// The stored files, the areas they fill, and what each holds before the session.
struct Stored {
    const char* file;
    const char* area;
    QString before;
};
// The position in this table matters: the data rows pick files by index (0, 2, 9, 10, 11, 12), and
// the history's expected text takes note 2 from kStored[2]. The texts are plain ASCII, so
// toLatin1() gives their exact bytes.
const Stored kStored[] = {
    {"bkp_conversor.txt", "Memo1", "pad"},
    {"data/1.nfl", "anotacao1", "note 1"},
    {"data/2.nfl", "anotacao2", "note 2"},
    {"data/3.nfl", "anotacao3", "note 3"},
    {"data/4.nfl", "anotacao4", "note 4"},
    {"data/5.nfl", "anotacao5", "note 5"},
    {"data/6.nfl", "anotacao6", "note 6"},
    {"data/7.nfl", "anotacao7", "note 7"},
    {"data/8.nfl", "anotacao8", "note 8"},
    {"data/hist.nfl", "historico", "hist\r\n"},
    {"data/conf/split.dat", "texto_divisor", "=="},
    {"data/conf/path.dat", "caminho_salvar", "p.txt"},
    {"data/conf/restore.dat", "restaurar_aux", "n"},
};

const QByteArray kDamaged("\xEF\xBB\xBF" "x\xFF");  // bad UTF-8 after the mark
// 0xFF can occur nowhere in UTF-8, so it is read as the replacement character while the x before
// it survives. Saving this text gives EF BB BF 78 EF BF BD, which differs from kDamaged, so a
// write to the damaged file shows in its bytes.
const QString kDamagedShown = QString::fromUtf16(u"x\uFFFD");
const QString kCopySuffix = ".danificado-20260309-090503";  // the fixed clock
// The same moment as in kCopySuffix, written as the history shows it; the two change together.
const QString kStamp = "09/03/2026 - 09:05:03";

// How the program stores a text: the code page when it holds it, else UTF-8 behind its mark.
QByteArray storedForm(const QString& text) {
    // One character above 0x7F turns the whole text to UTF-8. In these tests that is only the
    // replacement character, in an area filled from a damaged file.
    for (const QChar c : text)
        if (c.unicode() > 0x7F) return "\xEF\xBB\xBF" + text.toUtf8();
    return text.toLatin1();
}

// The history's append line: after a line break the line and a break, else a break and the line.
void appendLine(QString& history, const QString& line) {
    // An empty history counts as one that ends in a break. "hist\r\n" plus "a" gives
    // "hist\r\na\r\n", while "x" plus "a" gives "x\r\na", which has no break at its end, so the
    // next line takes the second branch again.
    if (history.isEmpty() || history.endsWith("\r\n"))
        history += line + "\r\n";
    else
        history += "\r\n" + line;
}

}  // namespace

// Drives a whole window over real files in a scratch folder. A test spoils its files first, starts
// the window, works it by clicks and keys, and compares the boxes shown and the bytes left. The
// scripted answers in w->dialogs have to be set before the click that opens the dialog.
class StoredFileFaultsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    // Declared after folder so that, even without cleanup(), the window is destroyed before the
    // folder it works in.
    std::unique_ptr<DrivenWindow> w;

    // The boxes shown since the last look, errors first.
    QStringList seen() {
        // Looking also empties both lists, so a comparison covers just the boxes since the
        // previous one, and an unexpected box fails the next look. The order between an error and
        // a message is lost here.
        QStringList boxes = w->dialogs->errors + w->dialogs->messages;
        w->dialogs->errors.clear();
        w->dialogs->messages.clear();
        return boxes;
    }
    // The click gives the area the focus and Ctrl+Home moves the caret to the start, so "note 2"
    // becomes "Tnote 2" wherever the click landed. In a locked area the keys must change nothing.
    void typeAtStart(TextArea* area, const char* keys) const {
        w->clickArea(area);
        QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(area, keys);
    }

private slots:
    void init() {
        folder = std::make_unique<ScratchFolder>();
        // The window is only built here. It reads the stored files in start() or startActive(),
        // which leaves a test time to put its fault in place.
        w = std::make_unique<DrivenWindow>();
        QDir().mkpath("data/conf");
        for (const Stored& s : kStored) ScratchFolder::put(s.file, s.before.toLatin1());
    }
    void cleanup() {
        // The window goes first, while its folder still exists. Qt Test calls cleanup() after a
        // failed test too.
        w.reset();
        folder.reset();
    }

    void everyFaultOfEveryStoredFileThroughEveryCommand_data() {
        QTest::addColumn<int>("faulty");  // index in kStored
        QTest::addColumn<int>("faultIndex");
        const std::pair<Fault, const char*> faults[] = {
            {Fault::Damaged, "damaged"}, {Fault::Unreadable, "unreadable"}, {Fault::Folder, "a folder"},
            {Fault::Fifo, "a FIFO"},     {Fault::Device, "a link to a device"},
        };
        // Six files with five faults make 30 rows, named like "data/2.nfl is a FIFO". Note 2
        // stands for the notes because it is the one the session types into and sends to the
        // history.
        for (int i : {0, 2, 9, 10, 11, 12})  // the pad, a note, the history, each settings file
            for (const auto& [fault, name] : faults)
                QTest::addRow("%s is %s", kStored[i].file, name) << i << int(fault);
    }
    void everyFaultOfEveryStoredFileThroughEveryCommand() {
        QFETCH(int, faulty);
        QFETCH(int, faultIndex);
        const auto fault = Fault(faultIndex);
        const QString file = kStored[faulty].file;
        const bool damaged = fault == Fault::Damaged;
        const bool locked = !damaged;
        switch (fault) {
            case Fault::Damaged: ScratchFolder::put(file, kDamaged); break;
            // Taking away the permission bits does not stop root from reading, so these rows need
            // an ordinary user.
            case Fault::Unreadable: QFile::setPermissions(file, {}); break;
            case Fault::Folder:
                QFile::remove(file);
                QVERIFY(QDir().mkdir(file));
                break;
            case Fault::Fifo:
                QFile::remove(file);
                // Opening a FIFO for reading normally waits until someone opens it for writing,
                // and nobody does here: a program that did not check the kind of file first would
                // hang at start.
                QCOMPARE(::mkfifo(file.toLocal8Bit(), 0600), 0);
                break;
            case Fault::Device:
                QFile::remove(file);
                // /dev/zero never comes to an end, so reading it whole would not finish. The link
                // also tests that the kind is judged by what the link leads to.
                QVERIFY(QFile::link("/dev/zero", file));
                break;
        }
        // True only when the named file is the faulty one and is locked. In the Damaged rows it is
        // false for any name, so those rows expect the same boxes as a sound file from the start
        // box on.
        const auto is = [&](const char* name) { return locked && file == name; };

        // Every file after each step: its bytes as they were until the step that writes it, then
        // the stored form of its area's text. The locked file is looked at once at the end.
        enum Step { Started, SentToHistory, SavedNotes, LockedHistory, SettingsOk, Closed };
        // Steps are compared by their order in the enum, so the check catches a file written too
        // early as well as one not written in time.
        const auto checkFiles = [&](Step step) {
            for (int i = 0; i < int(std::size(kStored)); ++i) {
                const QString name = kStored[i].file;
                if (i == faulty && locked) continue;
                // The area's text and the file's bytes part ways for a damaged file: the area
                // shows the replacement character at once, but the file keeps its bad bytes until
                // the step that saves it.
                const QString start = i == faulty ? kDamagedShown : kStored[i].before;
                const QByteArray original = i == faulty ? kDamaged : kStored[i].before.toLatin1();
                QString text = start;
                Step writtenAt = Closed;
                if (name == "data/hist.nfl") {
                    // A locked note 2 is empty, so nothing is sent and the history gains no lines.
                    if (!is("data/2.nfl")) {
                        // Traced from "hist\r\n": the divider gives 71 underscores and "\r\r\n",
                        // then the stamp and the note follow, each ending in "\r\n". From the
                        // damaged text, which ends in no break, each of the three lines is put
                        // behind "\r\n", and the divider's own "\r" is not taken for a full break.
                        appendLine(text, QString(71, '_') + '\r');
                        appendLine(text, kStamp);
                        // Note 2 already has its T here, though it is not saved until the next
                        // step: what is sent is the area's text, not the file's.
                        appendLine(text, "T" + (faulty == 2 ? kDamagedShown : kStored[2].before));
                    }
                    if (step >= LockedHistory) text = "T" + text;
                    // Sending the note writes the history at once. When nothing was sent, the
                    // first write comes when the history is locked again with the T typed into it.
                    writtenAt = is("data/2.nfl") ? LockedHistory : SentToHistory;
                } else if (name.startsWith("data/") && name.endsWith(".nfl")) {
                    if (name == "data/2.nfl") text = "T" + text;
                    // Salvar covers the eight notes, but only note 2 was typed into. For the
                    // others the old and new bytes are equal, so the check shows that they are
                    // unharmed.
                    writtenAt = SavedNotes;
                } else if (name.startsWith("data/conf/")) {
                    // The divider gets its T, the path is replaced whole by the chosen file, and
                    // the option goes from "n" to "s", whatever the damaged file held before.
                    text = name.endsWith("split.dat") ? "T" + text : name.endsWith("path.dat") ? "c.txt" : "s";
                    writtenAt = SettingsOk;
                } else {
                    text = "T" + text;  // the pad, written on close only
                }
                // Percent encoding keeps line breaks and bytes that are not valid UTF-8 readable
                // in the failure message.
                QVERIFY2(ScratchFolder::bytesOf(name) == (step >= writtenAt ? storedForm(text) : original),
                         qPrintable(name + " after step " + QString::number(step) + ": " +
                                    ScratchFolder::bytesOf(name).toPercentEncoding()));
            }
        };

        // Start: one box for what happened to the file.
        QVERIFY(w->startActive());
        // The first two reasons are the system's own error texts; a FIFO and a device share the
        // program's text for what is no regular file.
        const char* reason = fault == Fault::Unreadable ? "Permission denied"
                             : fault == Fault::Folder   ? "Is a directory"
                                                        : "Não é um arquivo comum";
        TextArea* area = w->area(kStored[faulty].area);
        if (damaged) {
            QCOMPARE(seen(), QStringList{damagedCopied(file, file + kCopySuffix)});
            // The bad bytes are already safe in the copy at start, before a later save can write
            // over them.
            QCOMPARE(ScratchFolder::bytesOf(file + kCopySuffix), kDamaged);
            QCOMPARE(DrivenWindow::text(area), kDamagedShown);
        } else {
            QCOMPARE(seen(), QStringList{"Cannot open file \"" + folder->pathOf(file) + "\". " + reason + "." +
                                         kUnreadableAreas});
            // The area stays empty and read-only, with the reason in its placeholder, so that
            // nobody takes the emptiness for the file's content.
            QVERIFY(area->text().empty());
            QVERIFY(area->isReadOnly());
            QCOMPARE(area->placeholderText(), kLockReason.arg(file));
        }
        checkFiles(Started);

        // Typing into the pad and a note, the note to the history, Salvar on the notes page.
        w->clickTab(0);
        // The same keys are typed whichever file is locked. Where the pad or note 2 is, they have
        // no effect and the later expectations allow for it.
        typeAtStart(w->area("Memo1"), "T");
        w->clickTab(1);
        typeAtStart(w->note(2), "T");
        w->click("salvar_historico");
        // A locked note is empty, so there is nothing to send; a locked history refuses the line;
        // otherwise the step is silent.
        QCOMPARE(seen(), is("data/2.nfl")      ? QStringList{"Nenhuma anotação para salvar!"}
                         : is("data/hist.nfl") ? QStringList{kLockReason.arg(file)}
                                               : QStringList());
        checkFiles(SentToHistory);
        w->click("salvar");
        QCOMPARE(seen(), is("data/2.nfl") ? QStringList{kLeftAlone.arg(file)} : QStringList());
        // The saved panel appears even when note 2 was left alone, because the other notes were
        // written.
        QVERIFY(shown("panel_salvo"));
        checkFiles(SavedNotes);

        // The history unlocked, typed into and locked.
        w->clickTab(2);
        w->click("destravado");
        if (is("data/hist.nfl")) {
            QCOMPARE(seen(), QStringList{kLockReason.arg(file)});
            // The unlock was refused, so neither the button that locks again nor the history's
            // alert may appear.
            QVERIFY(!shown("travado"));
            QVERIFY(!shown("alerta_hist"));
        } else {
            typeAtStart(w->area("historico"), "T");
            w->click("travado");
            QCOMPARE(seen(), QStringList());
        }
        QVERIFY(w->area("historico")->isReadOnly());
        checkFiles(LockedHistory);

        // Settings: a path chosen, the divider typed into, the option checked, OK.
        w->click("configuracoes");
        w->dialogs->chosenFiles = {"c.txt"};
        w->click("abrir_caminho");
        QCOMPARE(seen(), is("data/conf/path.dat") ? QStringList{kLockReason.arg(file)} : QStringList());
        typeAtStart(w->area("texto_divisor"), "T");
        // A click near the left edge hits the box itself. The default, the widget's middle, can
        // fall beyond the box and its label, where a QCheckBox ignores it.
        QTest::mouseClick(w->find<QCheckBox>("restaurar"), Qt::LeftButton, {}, QPoint(6, 8));
        QTest::mouseClick(w->find<QToolButton>("ok_conf"), Qt::LeftButton);
        // A locked divider or path could not be changed, so OK has nothing to report for them. The
        // option was changed by the click, and its file is named because the choice is not stored.
        QCOMPARE(seen(), is("data/conf/restore.dat") ? QStringList{kLeftAlone.arg(file)} : QStringList());
        QVERIFY(!shown("panel_configuracoes"));
        QVERIFY(w->find("Panel1")->isEnabled());
        // Leaving the settings makes the window usable again, but must not make a locked pad
        // editable on the way.
        QCOMPARE(w->area("Memo1")->isReadOnly(), is("bkp_conversor.txt"));
        checkFiles(SettingsOk);

        // Close: never a question, since nothing failed; the locked file is named, once a run
        // (note 2's was named by Salvar).
        QVERIFY(w->form->close());
        QCOMPARE(w->dialogs->questions, QStringList());
        QStringList leftAlone;
        if (is("bkp_conversor.txt")) leftAlone << kLeftAlone.arg(file);
        QCOMPARE(seen(), leftAlone);
        checkFiles(Closed);

        struct stat st {};
        // lstat() looks at the name itself without following a link, and fails if the name is
        // gone. A save that renamed a new file over a FIFO or folder would show in the mode below.
        QCOMPARE(::lstat(file.toLocal8Bit(), &st), 0);
        switch (fault) {
            case Fault::Damaged: QCOMPARE(ScratchFolder::bytesOf(file + kCopySuffix), kDamaged); break;
            case Fault::Unreadable:
                // The owner may change the bits of a file he cannot read; without this the bytes
                // could not be compared.
                QFile::setPermissions(file, QFile::ReadOwner);
                QCOMPARE(ScratchFolder::bytesOf(file), kStored[faulty].before.toLatin1());
                break;
            case Fault::Folder: QVERIFY(S_ISDIR(st.st_mode)); break;
            case Fault::Fifo: QVERIFY(S_ISFIFO(st.st_mode)); break;
            case Fault::Device: QCOMPARE(QFile::symLinkTarget(file), QString("/dev/zero")); break;
        }
        // No temporary file may remain, and a copy set aside exists only for the damaged file, and
        // just once.
        const QStringList left = ScratchFolder::entries().filter(QRegularExpression("\\.tmp$|danificado"));
        QCOMPARE(left, damaged ? QStringList{file + kCopySuffix} : QStringList());
    }

    // Every command that could change a locked area, make it editable or write its file: none
    // does, each says why where it refuses, and the window goes on.
    void noCommandChangesOrWritesALockedArea_data() {
        QTest::addColumn<QString>("file");
        // The index into the commands array of the test. i++ numbers the rows from 0 in the order
        // written, so a new row and its command have to go in at the same place in both lists.
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("boxes");
        const QString pad = "bkp_conversor.txt", note = "data/3.nfl";
        const QStringList none, refused{kLockReason.arg(note)}, padRefused{kLockReason.arg(pad)};
        int i = 0;
        QTest::newRow("typing into the note") << note << i++ << none;
        QTest::newRow("paste into the note") << note << i++ << refused;
        QTest::newRow("divider into the note") << note << i++ << refused;
        QTest::newRow("topic into the note") << note << i++ << refused;
        QTest::newRow("clear the note") << note << i++ << none;  // nothing to change
        QTest::newRow("cut from the note") << note << i++ << QStringList{"Não há texto para recortar!"};
        QTest::newRow("the editor on the note, typed into, Salvar")
            << note << i++ << QStringList{kLeftAlone.arg(note)};
        QTest::newRow("the editor's switcher to the note and back") << note << i++ << none;
        QTest::newRow("divider into the editor on the note") << note << i++ << refused;
        QTest::newRow("Sair with the editor on the note")
            << note << i++ << QStringList{kLeftAlone.arg(note)};
        QTest::newRow("open a file into the pad") << pad << i++ << padRefused;
        QTest::newRow("save the pad to a file") << pad << i++ << padRefused;
        QTest::newRow("paste into the pad") << pad << i++ << padRefused;
        QTest::newRow("upper case of the pad") << pad << i++ << none;
        QTest::newRow("settings OK with the pad locked") << pad << i++ << none;
        QTest::newRow("the desktop's session ends with the note locked") << note << i++ << none;
    }
    void noCommandChangesOrWritesALockedArea() {
        QFETCH(QString, file);
        QFETCH(int, command);
        QFETCH(QStringList, boxes);
        QFile::setPermissions(file, {});
        QVERIFY(w->startActive());
        // Throws away the box about the unreadable file shown at start, so that only the command's
        // own boxes are compared.
        seen();
        TextArea* locked = file == "data/3.nfl" ? w->note(3) : w->area("Memo1");
        TextArea* editor = w->area("anotacao_max");
        // With a file to open and text to paste at hand, an area that is still empty afterwards
        // was protected, and not merely given nothing.
        ScratchFolder::put("in.txt", "opened");
        QApplication::clipboard()->setText("clip");
        const std::function<void()> commands[] = {
            [&] { typeAtStart(locked, "x"); },
            [&] { w->clickArea(locked), w->click("colar"); },
            [&] { w->clickArea(locked), w->click("divide"); },
            [&] { w->clickArea(locked), w->click("topico"); },
            [&] { w->clickArea(locked), w->click("limpar"); },
            [&] { w->clickArea(locked), w->click("recortar"); },
            [&] {
                w->doubleClickArea(locked);
                // The large editor takes over the lock and the reason of the note it shows,
                // otherwise it would be a way round the note's own lock.
                QVERIFY(editor->isReadOnly());
                QCOMPARE(editor->placeholderText(), kLockReason.arg(file));
                typeAtStart(editor, "x");
                w->click("salvar");
                w->doubleClickArea(editor);  // closes the editor, writing it back
            },
            [&] {
                // The lock has to follow the note shown: the editor begins editable on note 1, is
                // locked and empty on note 3, and is editable again on note 1, with the x typed
                // before the switch still there.
                w->doubleClickArea(w->note(1));
                typeAtStart(editor, "x");
                w->click("a3");
                QVERIFY(editor->isReadOnly());
                QVERIFY(editor->text().empty());
                w->click("a1");
                QVERIFY(!editor->isReadOnly());
                QCOMPARE(DrivenWindow::text(editor), QString("xnote 1"));
            },
            [&] {
                w->doubleClickArea(locked);
                w->click("divide");
            },
            [&] {
                w->doubleClickArea(locked);
                w->click("sair");
                // A note that cannot be written must not keep the window open.
                QVERIFY(!w->form->isVisible());
            },
            [&] {
                w->clickTab(0);
                w->dialogs->openedFiles = {folder->pathOf("in.txt")};
                w->doubleClickArea(locked);
            },
            [&] {
                w->clickTab(0);
                w->click("salvar");
                QVERIFY(!QFile::exists("texto.txt"));
            },
            [&] {
                w->clickTab(0);
                w->click("colar");
            },
            [&] {
                w->clickTab(0);
                w->click("maiusculo");
            },
            [&] {
                w->click("configuracoes");
                QTest::mouseClick(w->find<QToolButton>("ok_conf"), Qt::LeftButton);
                QVERIFY(w->find("Panel1")->isEnabled());
            },
            [&] {
                w->form->saveOnSessionEnd();
                QVERIFY(!QFile::exists("data/aviso.txt"));  // a file left alone is no failure
            },
        };
        commands[command]();
        // A failed check inside a command returns from the lambda only, so the failure has to be
        // asked for here to end the test.
        if (QTest::currentTestFailed()) return;
        QCOMPARE(seen(), boxes);
        QVERIFY(locked->text().empty());
        QVERIFY(locked->isReadOnly());
        QCOMPARE(locked->placeholderText(), kLockReason.arg(file));

        // Closing saves what is open to saving, so the bytes below also prove that the locked file
        // was passed over then. For the Sair row the window is already closed.
        w->form->close();
        QFile::setPermissions(file, QFile::ReadOwner);
        QCOMPARE(ScratchFolder::bytesOf(file), QByteArray(file == "data/3.nfl" ? "note 3" : "pad"));
        // Only command 7, the editor's switcher, types into note 1. Its x reaches the disk, so one
        // locked note does not hold back its neighbours.
        QCOMPARE(ScratchFolder::bytesOf("data/1.nfl"), QByteArray(command == 7 ? "xnote 1" : "note 1"));
    }

    // The areas start as if their files were missing; writes there fail as usual; leaving works.
    void dataThatIsNotAFolderIsSaidOnceAndLeavingStillWorks_data() {
        QTest::addColumn<QString>("notAFolder");
        QTest::newRow("data") << "data";
        QTest::newRow("data/conf") << "data/conf";
    }
    void dataThatIsNotAFolderIsSaidOnceAndLeavingStillWorks() {
        QFETCH(QString, notAFolder);
        // The folder has to go before a file can take its name. For "data" the settings folder
        // goes with it, so both rows lose the settings but only that one loses the notes.
        QVERIFY(QDir(notAFolder).removeRecursively());
        ScratchFolder::put(notAFolder, "a file");
        QVERIFY(w->start());
        const QString full = folder->pathOf(notAFolder);
        QCOMPARE(seen(), QStringList{"O Quillmark guarda o que você escreve na pasta \"" + full +
                                     "\", mas já existe ali algo que não é uma pasta. Nada foi lido de lá, e o que "
                                     "for salvo lá não poderá ser gravado. Renomeie ou mova \"" + full +
                                     "\" e abra o Quillmark de novo."});
        const bool notes = notAFolder == "data";
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(w->note(n)->text().empty(), notes);
            // Missing is not locked: there is no content that a save could destroy, so the notes
            // stay editable.
            QVERIFY(!w->note(n)->isReadOnly());
        }
        QCOMPARE(DrivenWindow::text(w->area("Memo1")), QString("pad"));
        QCOMPARE(DrivenWindow::text(w->area("texto_divisor")), QString());

        w->click("configuracoes");
        QTest::mouseClick(w->find<QToolButton>("ok_conf"), Qt::LeftButton);
        const QString conf = folder->pathOf("data/conf/restore.dat");
        QCOMPARE(seen(), QStringList{"Cannot create file \"" + conf + "\". Not a directory."});
        QVERIFY(w->find("Panel1")->isEnabled());

        w->area("Memo1")->setText(u"new pad");
        // The first question is answered no, which keeps the window open, and the second yes. In
        // the data/conf row the close succeeds at once and no answer is used.
        w->dialogs->answers = {false, true};
        QCOMPARE(w->form->close(), !notes);
        if (notes) {
            // The eight failed notes are told in a single box, one line for each, not in eight
            // boxes.
            QStringList failed;
            for (int n = 1; n <= 8; ++n)
                failed << "Cannot create file \"" + folder->pathOf(QString("data/%1.nfl").arg(n)) +
                              "\". Not a directory.";
            QCOMPARE(seen(), QStringList{failed.join('\n')});
            QCOMPARE(w->dialogs->questions.size(), 1);
            QVERIFY(w->form->close());  // "Sim"
        }
        QVERIFY(!w->form->isVisible());
        // The pad lies outside the data folder, so its new text is saved even though the notes
        // could not be.
        QCOMPARE(ScratchFolder::bytesOf("bkp_conversor.txt"), QByteArray("new pad"));
        QCOMPARE(ScratchFolder::bytesOf(notAFolder), QByteArray("a file"));
    }

    // Choosing a FIFO or a device in the pad's open dialog is refused at once; the pad keeps its text.
    void padOpensOnlyRegularFiles_data() {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a device") << "/dev/zero";
    }
    void padOpensOnlyRegularFiles() {
        QFETCH(QString, chosen);
        QCOMPARE(::mkfifo("fifo", 0600), 0);
        QVERIFY(w->startActive());
        w->clickTab(0);
        w->dialogs->openedFiles = {chosen};
        w->doubleClickArea(w->area("Memo1"));
        // The error gives the full path, so the relative name is completed while the device's is
        // already absolute.
        const QString full = chosen.startsWith('/') ? chosen : folder->pathOf(chosen);
        QCOMPARE(w->dialogs->errors, QStringList{"Cannot open file \"" + full + "\". Não é um arquivo comum."});
        QCOMPARE(DrivenWindow::text(w->area("Memo1")), QString("pad"));
        QVERIFY(!w->area("Memo1")->isReadOnly());
    }

    // A note kept through a link: Salvar writes the file the link names, with its permission
    // bits, and the link stays a link.
    void storedNoteThroughALinkKeepsTheLink() {
        ScratchFolder::put("elsewhere.txt", "old");
        // 0640 differs from the 0644 that a new file commonly gets, so a save that made a fresh
        // file without copying the bits would be noticed.
        QCOMPARE(::chmod("elsewhere.txt", 0640), 0);
        QVERIFY(QDir().mkpath("data"));
        QFile::remove("data/3.nfl");
        // A relative link target is resolved from the folder of the link, here data/, hence the
        // "../".
        QCOMPARE(::symlink("../elsewhere.txt", "data/3.nfl"), 0);
        QVERIFY(w->startActive());
        w->clickTab(1);
        QCOMPARE(DrivenWindow::text(w->note(3)), QString("old"));
        typeAtStart(w->note(3), "T");
        w->click("salvar");
        QCOMPARE(w->dialogs->errors, QStringList());
        // A rename onto the link's own name would have put a regular file in its place and left
        // elsewhere.txt with the old text.
        QVERIFY(QFileInfo("data/3.nfl").isSymLink());
        QCOMPARE(ScratchFolder::bytesOf("elsewhere.txt"), QByteArray("Told"));
        struct stat st {};
        QCOMPARE(::stat("elsewhere.txt", &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
    }

    // Salvar to a FIFO, or to a link to one, says why and leaves both as they were.
    void padSavesOnlyToRegularFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to a FIFO") << "link";
    }
    void padSavesOnlyToRegularFiles() {
        QFETCH(QString, path);
        QCOMPARE(::mkfifo("fifo", 0600), 0);
        QVERIFY(QFile::link("fifo", "link"));
        QVERIFY(w->startActive());
        w->clickTab(0);
        // The pad's Salvar takes its target from this area, so setting its text chooses the file
        // without a dialog.
        w->area("caminho_salvar")->setText(folder->pathOf(path).toStdU16String());
        w->click("salvar");
        // The error names the path as the user gave it, the link and not the FIFO behind it.
        QCOMPARE(w->dialogs->errors,
                 QStringList{"Cannot create file \"" + folder->pathOf(path) + "\". Não é um arquivo comum."});
        QCOMPARE(w->dialogs->messages, QStringList());  // no "Arquivo salvo em"
        QVERIFY(QFileInfo("link").isSymLink());
        QCOMPARE(QFileInfo("fifo").isFile(), false);
        struct stat st {};
        QCOMPARE(::lstat("fifo", &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

private:
    // isHidden() tells only whether the widget itself was hidden. isVisible() would also be false
    // for a widget whose parent is not on screen.
    bool shown(const char* name) const { return !w->find(name)->isHidden(); }
};

// Supplies main(). The moc output is included after it because a class with Q_OBJECT is defined in
// this source and not in a header.
QUILLMARK_WINDOW_TEST_MAIN(StoredFileFaultsTest)
#include "stored_file_faults_test.moc"
