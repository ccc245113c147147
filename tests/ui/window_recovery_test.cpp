// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery journals seen from the window: what a run that did not end normally left is given
// back at the next start, or kept in a copy where it must not go into its area; every change
// goes to the journal of the file it will be written to; a successful write ends that journal.
#include <chrono>
#include <functional>

#include <QLabel>
#include <QLineEdit>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "storage/codec.h"
#include "storage/journal.h"
#include "stored_file_texts.h"
#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;
namespace journal = quillmark::storage::journal;

namespace {

// Both suffixes carry the clock's 2026-03-09 09:05:03, so the tests can name the files exactly.
// This one is added to the stored file's path, as in data/3.nfl.recuperado-20260309-090503.
const QString kRecoveredCopy = ".recuperado-20260309-090503";  // the fixed clock
// Added to a journal's path instead, for a journal that is renamed and kept.
const QString kAside = ".danificado-20260309-090503";
// Long enough for any machine, however loaded: waits end as soon as their condition holds.
constexpr int kDeadline = 20000;

// Only the file name is used and its folder is dropped, so data/3.nfl gives
// data/recuperacao/3.nfl.journal, and bkp_conversor.txt, which lies outside data, has its journal
// in the same place.
QString journalOf(const QString& stored) { return "data/recuperacao/" + QFileInfo(stored).fileName() + ".journal"; }

// The one message of a start that gave areas back their unsaved text.
// Each area is written by the commands it names: the notes and the history by Salvar on the
// notes page or the close, the pad by the close.
QString recoveredMessage(const QStringList& labels) {
    QString text = "O Quillmark não foi fechado normalmente. O texto não salvo destas áreas foi recuperado: " +
                   labels.join(", ") + ".";
    const bool pad = labels.contains("Conversão de texto");
    if (labels != QStringList{"Conversão de texto"})
        text += " Ele será gravado quando você salvar na página Anotações ou sair.";
    if (pad) text += labels.size() == 1 ? " Ele será gravado quando você sair." : " O da Conversão de texto, quando você sair.";
    return text;
}

// The last field marks a record that holds the complete text. A journal with such a record can be
// replayed even when the stored file no longer matches its base; one with insertions and erasures
// alone cannot.
journal::Change whole(const QString& text) { return {0, 0, text.toStdU16String(), true}; }
// Positions count UTF-16 units, with CR and LF as one each: in "hist\r\n" the end is 6.
journal::Change insert(std::uint64_t at, const QString& text) { return {at, 0, text.toStdU16String(), false}; }
journal::Change erase(std::uint64_t at, std::uint64_t count) { return {at, count, {}, false}; }
// The mark a save puts in the journal before it writes the stored file.
journal::Change saving(const QString& text) {
    // The mark holds the identity of the text being saved and not the text, so it can tell whether
    // a stored file is the result of that save but cannot give any text back.
    journal::Change mark;
    mark.saved = true;
    mark.savedAs = journal::identify(text.toStdU16String());
    return mark;
}

// A journal as a run leaves it: a header naming `base`, then the records numbered from 1.
QByteArray journalBytes(const QString& base, const std::vector<journal::Change>& changes) {
    // The base is only identified in the header, never stored there. A test that appends a record
    // by hand has to go on with the numbering: after two changes the next record is 3.
    std::string bytes = journal::header(journal::identify(base.toStdU16String()));
    std::uint64_t number = 1;
    for (const journal::Change& change : changes) bytes += journal::record(number++, change);
    return QByteArray::fromStdString(bytes);
}
// Turns over a single bit of a copy and keeps the length, so the bytes look whole and the damage
// can be found only by checking them. The position must lie inside the array.
QByteArray flipped(QByteArray bytes, qsizetype at) {
    bytes[at] = char(bytes[at] ^ 0x04);
    return bytes;
}

// What the journal of a stored file gives, replayed onto that file's text as it is now.
QString journalText(const QString& stored) {
    // Failures come back as texts in angle brackets rather than as failed checks, because this is
    // called again and again while a test waits for the journal to appear. On a timeout the
    // comparison then shows which stage was not passed.
    QFile file(journalOf(stored));
    if (!file.exists()) return "<no journal>";
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable journal>";
    const QByteArray bytes = file.readAll();
    // The file is read anew at each call and decoded to UTF-16, the units in which the changes
    // give their positions.
    const std::u16string storedText = storage::decodeText(ScratchFolder::bytesOf(stored).toStdString());
    const journal::Replay replay = journal::replay(std::string_view(bytes.data(), std::size_t(bytes.size())), &storedText);
    if (replay.header != journal::Replay::Header::Valid || replay.damaged || !replay.text) return "<damaged journal>";
    // The replayed text counts only if the stored file is still the one the journal started from.
    // A caller that compares this result therefore also checks that the file was not written in
    // the meantime.
    if (!replay.baseMatched) return "<a journal of another text>";
    return QString::fromStdU16String(*replay.text);
}

// Sorted by name, hidden files included, and journals kept aside are listed too. A missing folder
// gives an empty list just as an empty one does, so tests that care about the folder check it
// separately.
QStringList journalFiles() { return QDir("data/recuperacao").entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// What stops the program from reading the stored file: nothing, a folder of the same name, or
// permissions taken away. The data table carries it as an int.
enum class Lock { None, Folder, Unreadable };

}  // namespace

// How a run ends in the clean-close test.
enum class Ending { ClosedAfterSwitcher, SairWithDivider, ClosedWithTextOnlyInTheEditor };

class WindowRecoveryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    // Declared after the folder, so it is destroyed first and the form never outlives the files it
    // works on.
    std::unique_ptr<DrivenWindow> w;

    // A run of the program in the folder, with its journals written and synced as `timing` says.
    // `fileTimeStep` 0: the pad and the history are read ahead however recently they changed.
    bool start(journal::JournalSet::Timing timing = {}, bool ownsFolder = true,
               std::optional<std::chrono::nanoseconds> fileTimeStep = std::nullopt) {
        w = std::make_unique<DrivenWindow>();
        Collaborators collaborators = w->collaborators();
        collaborators.ownsFolder = ownsFolder;
        collaborators.journalTiming = timing;
        if (fileTimeStep) collaborators.fileTimeStep = *fileTimeStep;
        w->form = std::make_unique<TForm1>(collaborators);
        return w->startActive();
    }
    // The program ends without its close, as a kill does; what was queued has been written, as
    // after the worker's write.
    void crash() { w->form.reset(); }

    TextArea* note(int n) const { return w->note(n); }
    TextArea* editor() const { return w->area("anotacao_max"); }
    static QString text(const TextArea* area) { return DrivenWindow::text(area); }
    // The click gives the area the focus but leaves the cursor wherever it landed, hence Ctrl+Home
    // before the typing. The keys go in one by one, so "abc" reaches the form as three changes.
    void typeAtStart(TextArea* area, const char* keys) const {
        w->clickArea(area);
        QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(area, keys);
    }
    // Unlike typeAtStart it does not click, so the caller must already have opened the editor or
    // clicked the note.
    void typeAtEnd(TextArea* area, const char* keys) const {
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(area, keys);
    }

private slots:
    // Runs before each row of each test, so no row sees the files of another. The scratch folder
    // has to come first: everything after it is written through relative paths.
    void init() {
        folder = std::make_unique<ScratchFolder>();
        QDir().mkpath("data/conf");
        ScratchFolder::put("bkp_conversor.txt", "pad");
        for (int n = 1; n <= 8; ++n) ScratchFolder::put(QString("data/%1.nfl").arg(n), "note " + QByteArray::number(n));
        // The history ends in a line break, unlike the notes, so text put at its end must go to
        // position 6, after the CR and the LF.
        ScratchFolder::put("data/hist.nfl", "hist\r\n");
        // The divider's text. In the tests that click "divide", a note's text is followed by a
        // line break, this "==", and two more line breaks.
        ScratchFolder::put("data/conf/split.dat", "==");
    }
    void cleanup() {
        // The window goes before its folder, also when a test has failed halfway with the form
        // still open.
        w.reset();
        folder.reset();
    }

    // What a start does with the journal a run left, with the pad's journal beside it; then the
    // close writes what was given back and leaves no journal.
    void startWithAJournalLeftByARun_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("lock");
        QTest::addColumn<QByteArray>("stored");   // the file's bytes when the program starts
        QTest::addColumn<QByteArray>("left");     // the journal the run left
        QTest::addColumn<bool>("padTyped");       // the pad's journal holds typing, else nothing new
        QTest::addColumn<QString>("shown");       // the area's text after start
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QByteArray>("copy");     // beside the stored file; none when empty
        QTest::addColumn<bool>("keptAside");      // the journal, renamed with its bytes as they were
        QTest::addColumn<QByteArray>("closed");   // the file's bytes after the close

        const QString note = "note 3", typed = "typed note 3";
        const QByteArray typing = journalBytes(note, {whole(note), insert(0, "typed ")});
        const QString j = "data/recuperacao/3.nfl.journal", aside = j + kAside;
        const QString copy = "data/3.nfl" + kRecoveredCopy;
        const QString padAndNote = recoveredMessage({"Conversão de texto", "Anotação 3"});
        const QString padOnly = recoveredMessage({"Conversão de texto"});
        const QString damaged = "O arquivo de recuperação \"" + j + "\" está danificado e não pôde ser usado. Ele foi "
                                "guardado como \"" + aside + "\".";
        const int none = int(Lock::None);

        QTest::newRow("the journal replays to the stored text")
            << "data/3.nfl" << none << QByteArray("note 3")
            << journalBytes(note, {whole(note), insert(0, "x"), erase(0, 1)}) << false << note << QStringList()
            << QByteArray() << false << QByteArray("note 3");
        QTest::newRow("typing recovered") << "data/3.nfl" << none << QByteArray("note 3") << typing << true << typed
                                          << QStringList{padAndNote} << QByteArray() << false << typed.toLatin1();
        QTest::newRow("typing recovered up to a record cut short")
            << "data/3.nfl" << none << QByteArray("note 3")
            << typing + QByteArray::fromStdString(journal::record(3, insert(0, "lost "))).chopped(3) << true << typed
            << QStringList{padAndNote} << QByteArray() << false << typed.toLatin1();
        QTest::newRow("typing recovered up to a damaged record")
            << "data/3.nfl" << none << QByteArray("note 3")
            << flipped(typing + QByteArray::fromStdString(journal::record(3, insert(0, "lost "))), typing.size() + 50) +
                   QByteArray::fromStdString(journal::record(4, insert(0, "after "))) << true << typed
            << QStringList{padAndNote + "\n\nUma parte do arquivo de recuperação \"" + j + "\" está danificada: o "
                           "texto foi recuperado até ela, e o arquivo foi guardado como \"" + aside + "\"."}
            << QByteArray() << true << typed.toLatin1();
        QTest::newRow("the history recovered")
            << "data/hist.nfl" << none << QByteArray("hist\r\n")
            << journalBytes("hist\r\n", {whole("hist\r\n"), insert(6, "typed")}) << true << "hist\r\ntyped"
            << QStringList{recoveredMessage({"Conversão de texto", "Histórico"})} << QByteArray() << false
            << QByteArray("hist\r\ntyped");  // as the box says: the close writes it
        QTest::newRow("the stored file changed by another program")
            << "data/3.nfl" << none << QByteArray("changed elsewhere") << typing << true << "changed elsewhere"
            << QStringList{padOnly + "\n\n\"data/3.nfl\" foi alterado por outro programa depois que o Quillmark "
                           "parou. O texto não salvo dele foi gravado em \"" + copy + "\", e \"data/3.nfl\" ficou "
                           "como estava. O arquivo de recuperação foi guardado como \"" + aside + "\"."}
            << typed.toLatin1() << true << QByteArray("changed elsewhere");
        // The same length as the text the journal starts from: only its characters tell it apart.
        QTest::newRow("the stored file changed by another program to as many characters")
            << "data/3.nfl" << none << QByteArray("NOTE 3") << typing << true << "NOTE 3"
            << QStringList{padOnly + "\n\n\"data/3.nfl\" foi alterado por outro programa depois que o Quillmark "
                           "parou. O texto não salvo dele foi gravado em \"" + copy + "\", e \"data/3.nfl\" ficou "
                           "como estava. O arquivo de recuperação foi guardado como \"" + aside + "\"."}
            << typed.toLatin1() << true << QByteArray("NOTE 3");
        QTest::newRow("the stored file changed to the journal's text by a save that just ended")
            << "data/3.nfl" << none << typed.toLatin1() << typing << false << typed << QStringList() << QByteArray()
            << false << typed.toLatin1();
        QTest::newRow("the stored file written by a save that just ended, marked in a journal of no whole text")
            << "data/3.nfl" << none << typed.toLatin1()
            << journalBytes(note, {insert(0, "typed "), saving(typed)}) << false << typed << QStringList()
            << QByteArray() << false << typed.toLatin1();
        QTest::newRow("the stored file changed, and the journal holds no whole text")
            << "data/3.nfl" << none << QByteArray("changed elsewhere")
            << journalBytes(note, {insert(0, "typed ")}) << true << "changed elsewhere"
            << QStringList{padOnly + "\n\nO arquivo de recuperação \"" + j + "\" não pôde ser usado: \"data/3.nfl\" "
                           "foi alterado por outro programa depois que o Quillmark parou. Ele foi guardado como \"" +
                           aside + "\"."}
            << QByteArray() << true << QByteArray("changed elsewhere");
        QTest::newRow("garbage for a journal")
            << "data/3.nfl" << none << QByteArray("note 3") << QByteArray("QMJOURN1 and then nothing of a journal")
            << true << note << QStringList{padOnly + "\n\n" + damaged} << QByteArray() << true << QByteArray("note 3");
        QTest::newRow("a bit of the header flipped")
            << "data/3.nfl" << none << QByteArray("note 3") << flipped(typing, 20) << true << note
            << QStringList{padOnly + "\n\n" + damaged} << QByteArray() << true << QByteArray("note 3");
        QTest::newRow("a journal made, and stopped before its first byte")
            << "data/3.nfl" << none << QByteArray("note 3") << QByteArray() << true << note << QStringList{padOnly}
            << QByteArray() << false << QByteArray("note 3");
        const QString locked = padOnly + "\n\n\"data/3.nfl\" não pôde ser lido, e o texto não salvo da área dele foi "
                                         "gravado em \"" + copy + "\". O arquivo de recuperação foi guardado como \"" +
                               aside + "\".";
        QTest::newRow("a locked area: a folder in the file's place")
            << "data/3.nfl" << int(Lock::Folder) << QByteArray() << typing << true << QString()
            << QStringList{locked} << typed.toLatin1() << true << QByteArray();
        QTest::newRow("a locked area: its file unreadable")
            << "data/3.nfl" << int(Lock::Unreadable) << QByteArray("note 3") << typing << true << QString()
            << QStringList{locked} << typed.toLatin1() << true << QByteArray("note 3");
    }
    void startWithAJournalLeftByARun() {
        QFETCH(QString, file);
        QFETCH(int, lock);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, left);
        QFETCH(bool, padTyped);
        QFETCH(QString, shown);
        QFETCH(QStringList, messages);
        QFETCH(QByteArray, copy);
        QFETCH(bool, keptAside);
        QFETCH(QByteArray, closed);
        if (lock == int(Lock::Unreadable)) QUILLMARK_NEEDS_PERMISSION_BITS();
        QDir().mkpath("data/recuperacao");
        ScratchFolder::put(journalOf(file), left);
        ScratchFolder::put(journalOf("bkp_conversor.txt"),
                           journalBytes("pad", {whole("pad"), insert(3, padTyped ? " typed" : "")}));
        if (lock == int(Lock::Folder)) {
            QFile::remove(file);
            QVERIFY(QDir().mkdir(file));
        } else {
            ScratchFolder::put(file, stored);
        }
        if (lock == int(Lock::Unreadable)) QFile::setPermissions(file, {});
        const QString area = file == "data/hist.nfl" ? "historico" : "anotacao3";
        const QString pad = padTyped ? "pad typed" : "pad";

        QVERIFY(start());
        QCOMPARE(w->dialogs->messages, messages);
        const QString reason = lock == int(Lock::Folder) ? isADirectory() : accessDenied();
        QCOMPARE(w->dialogs->errors, lock == int(Lock::None) ? QStringList()
                                                             : QStringList{cannotOpen(folder->pathOf(file), reason) +
                                                                           kUnreadableAreas});
        QCOMPARE(text(w->area(area)), shown);
        QCOMPARE(text(w->area("Memo1")), pad);
        QCOMPARE(w->area(area)->locked(), lock != int(Lock::None));
        // Nothing stored is written before the user saves or leaves.
        if (lock == int(Lock::None)) QCOMPARE(ScratchFolder::bytesOf(file), stored);
        QCOMPARE(ScratchFolder::bytesOf("bkp_conversor.txt"), QByteArray("pad"));
        if (copy.isEmpty())
            QVERIFY(!QFile::exists(file + kRecoveredCopy));
        else
            QCOMPARE(ScratchFolder::bytesOf(file + kRecoveredCopy), copy);
        if (keptAside)
            QCOMPARE(ScratchFolder::bytesOf(journalOf(file) + kAside), left);
        else
            QVERIFY(!QFile::exists(journalOf(file) + kAside));

        QVERIFY(w->form->close());
        QCOMPARE(w->dialogs->questions, QStringList());
        if (lock == int(Lock::Unreadable)) QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        if (lock == int(Lock::Folder))
            QVERIFY(QFileInfo(file).isDir());
        else
            QCOMPARE(ScratchFolder::bytesOf(file), closed);
        QCOMPARE(ScratchFolder::bytesOf("bkp_conversor.txt"), pad.toLatin1());
        QCOMPARE(journalFiles(), keptAside ? QStringList{QFileInfo(journalOf(file)).fileName() + kAside} : QStringList());
        QCOMPARE(QFileInfo::exists("data/recuperacao"), keptAside);
    }

    // Each change reaches the journal of the stored file it will be written to, while the window
    // goes on; after a crash the journals are exactly these.
    void everyChangeGoesToTheJournalOfItsStoredFile_data() {
        // An index into the scripts array of the test below: rows and scripts must stay in the
        // same order, and a new row needs its script at the same place.
        QTest::addColumn<int>("actions");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("texts");  // what each one's journal gives, in that order
        int i = 0;
        QTest::newRow("typing in note 3") << i++ << QStringList{"data/3.nfl"} << QStringList{"abcnote 3"};
        QTest::newRow("typing in the editor open on note 2")
            << i++ << QStringList{"data/2.nfl"} << QStringList{"abcnote 2"};
        QTest::newRow("the editor switched from note 2 to note 5, typed in at each")
            << i++ << QStringList{"data/2.nfl", "data/5.nfl"} << QStringList{"xnote 2", "ynote 5"};
        // Back at note 2 the editor shows "xnote 2", so z at the start gives "zxnote 2". The
        // journal of note 2 must go on from where it stood, and the one of note 5 must stay as it
        // was.
        QTest::newRow("the editor switched back to note 2 and typed in again")
            << i++ << QStringList{"data/2.nfl", "data/5.nfl"} << QStringList{"zxnote 2", "ynote 5"};
        QTest::newRow("the editor closed into its note, then the note typed in")
            << i++ << QStringList{"data/2.nfl"} << QStringList{"yxnote 2"};
        // This row and the next two reach the same text by different routes between note and
        // editor. A divider in the editor changes form when it is written back to the note, and
        // the journal must still replay to the text as it would be stored.
        QTest::newRow("a divider in note 1, then the editor opened on it and typed in")
            << i++ << QStringList{"data/1.nfl"} << QStringList{"note 1\r\n==\r\n\r\nx"};
        QTest::newRow("a divider in the editor, closed into note 1, then the note typed in")
            << i++ << QStringList{"data/1.nfl"} << QStringList{"note 1\r\n==\r\n\r\nx"};
        QTest::newRow("a divider in the editor, the note's own switcher button, then the editor typed in")
            << i++ << QStringList{"data/1.nfl"} << QStringList{"note 1\r\n==\r\n\r\nx"};
        QTest::newRow("typing in the pad") << i++ << QStringList{"bkp_conversor.txt"} << QStringList{"abcpad"};
        QTest::newRow("typing in the unlocked history")
            << i++ << QStringList{"data/hist.nfl"} << QStringList{"abchist\r\n"};
        // The settings have no journal, so the lists are empty and not even the recovery folder
        // may be made.
        QTest::newRow("the settings boxes typed in, not confirmed") << i++ << QStringList() << QStringList();
    }
    void everyChangeGoesToTheJournalOfItsStoredFile() {
        QFETCH(int, actions);
        QFETCH(QStringList, files);
        QFETCH(QStringList, texts);
        QVERIFY(start());
        const std::function<void()> scripts[] = {
            [&] { typeAtStart(note(3), "abc"); },
            [&] {
                w->doubleClickArea(note(2));
                typeAtStart(editor(), "abc");
                QCOMPARE(text(note(2)), QString("note 2"));  // not written back: the journal holds the editor's
            },
            [&] {
                w->doubleClickArea(note(2));
                typeAtStart(editor(), "x");
                w->click("a5");
                typeAtStart(editor(), "y");
            },
            [&] {
                w->doubleClickArea(note(2));
                typeAtStart(editor(), "x");
                w->click("a5");
                typeAtStart(editor(), "y");
                w->click("a2");
                typeAtStart(editor(), "z");
            },
            [&] {
                w->doubleClickArea(note(2));
                typeAtStart(editor(), "x");
                w->doubleClickArea(editor());
                typeAtStart(note(2), "y");
            },
            [&] {
                w->clickArea(note(1));
                w->click("divide");
                w->doubleClickArea(note(1));
                typeAtEnd(editor(), "x");
            },
            [&] {
                w->doubleClickArea(note(1));
                w->click("divide");
                w->doubleClickArea(editor());
                // The double click on the editor closed it into the note, and typeAtEnd does not
                // click by itself.
                w->clickArea(note(1));
                typeAtEnd(note(1), "x");
            },
            [&] {
                w->doubleClickArea(note(1));
                w->click("divide");
                w->click("a1");
                typeAtEnd(editor(), "x");
            },
            [&] {
                w->clickTab(0);
                typeAtStart(w->area("Memo1"), "abc");
            },
            [&] {
                w->clickTab(2);
                w->click("destravado");
                typeAtStart(w->area("historico"), "abc");
            },
            [&] {
                w->click("configuracoes");
                typeAtStart(w->area("texto_divisor"), "abc");
                // The answer is set before the click, which asks for the file at once.
                w->dialogs->chosenFiles = {"c.txt"};
                w->click("abrir_caminho");  // the panel left open: nothing written yet
            },
        };
        scripts[actions]();
        // A failed QCOMPARE inside a script returns only from that lambda, so the failure has to
        // be looked for here.
        if (QTest::currentTestFailed()) return;
        QCOMPARE(w->dialogs->errors, QStringList());
        // Written by the journals' own thread, the window still open.
        for (qsizetype i = 0; i < files.size(); ++i)
            QTRY_COMPARE_WITH_TIMEOUT(journalText(files[i]), texts[i], kDeadline);

        // Checked again after the end: destroying the form must neither drop a journal nor add
        // one. The names are sorted because journalFiles() lists them by name.
        crash();
        QStringList names;
        for (const QString& file : files) names << QFileInfo(journalOf(file)).fileName();
        names.sort();
        QCOMPARE(journalFiles(), names);
        for (qsizetype i = 0; i < files.size(); ++i) QCOMPARE(journalText(files[i]), texts[i]);
        if (files.isEmpty()) QVERIFY(!QFileInfo::exists("data/recuperacao"));
    }

    // A run killed after its journals were written: the next start gives everything back, and
    // journals it again at once, so that a second crash loses nothing either.
    // A pad read ahead is journaled from an identity made on its reading thread, of the text as
    // the area holds it (its lone LF rewritten): a start that reads it on the window's thread
    // and makes the identity there finds the journal its own and gives back what was typed.
    void aTextReadAheadIsJournaledAsItsAreaHoldsIt() {
        ScratchFolder::put("bkp_conversor.txt", "pad\nend");
        QVERIFY(start({}, true, std::chrono::nanoseconds(0)));
        w->clickTab(0);
        typeAtStart(w->area("Memo1"), "typed ");
        QCOMPARE(text(w->area("Memo1")), QString("typed pad\r\nend"));
        crash();  // what was queued is written

        QVERIFY(start());
        QCOMPARE(w->dialogs->messages, QStringList{recoveredMessage({"Conversão de texto"})});
        QCOMPARE(text(w->area("Memo1")), QString("typed pad\r\nend"));
        QCOMPARE(QDir().entryList({"*.recuperado-*"}, QDir::Files), QStringList());
    }

    // A run killed after its journals were written: the next start gives everything back, and
    // journals it again at once, so that a second crash loses nothing either.
    void aRunEndedWithoutItsCloseIsGivenBackByTheNextStart() {
        QVERIFY(start());
        typeAtStart(note(3), "typed ");
        w->doubleClickArea(note(6));
        typeAtEnd(editor(), " typed");
        w->clickTab(0);
        typeAtStart(w->area("Memo1"), "typed ");
        // Waiting for all three journals fixes what is on disk before the crash, so the next start
        // has a known state to work from.
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/3.nfl"), QString("typed note 3"), kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/6.nfl"), QString("note 6 typed"), kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(journalText("bkp_conversor.txt"), QString("typed pad"), kDeadline);
        crash();

        // The order is the window's, with the pad first, and not the order of typing, which was
        // note 3, note 6, pad.
        const QStringList message{recoveredMessage({"Conversão de texto", "Anotação 3", "Anotação 6"})};
        // Nothing is typed in either run. The second can show the same message and texts only if
        // the first journaled what it had recovered, as the stored files still hold the old texts.
        for (int run = 0; run < 2; ++run) {
            QVERIFY(start());
            QCOMPARE(w->dialogs->messages, message);
            QCOMPARE(w->dialogs->errors, QStringList());
            QCOMPARE(text(note(3)), QString("typed note 3"));
            QCOMPARE(text(note(6)), QString("note 6 typed"));
            QCOMPARE(text(w->area("Memo1")), QString("typed pad"));
            QCOMPARE(ScratchFolder::bytesOf("data/3.nfl"), QByteArray("note 3"));
            QCOMPARE(ScratchFolder::bytesOf("data/6.nfl"), QByteArray("note 6"));
            QCOMPARE(ScratchFolder::bytesOf("bkp_conversor.txt"), QByteArray("pad"));
            // Without this wait the crash below could come before the recovered text is in its
            // journal again.
            QTRY_COMPARE_WITH_TIMEOUT(journalText("data/3.nfl"), QString("typed note 3"), kDeadline);
            if (run == 0) crash();
        }
        QVERIFY(w->form->close());
        QCOMPARE(ScratchFolder::bytesOf("data/3.nfl"), QByteArray("typed note 3"));
        QCOMPARE(ScratchFolder::bytesOf("data/6.nfl"), QByteArray("note 6 typed"));
        QCOMPARE(ScratchFolder::bytesOf("bkp_conversor.txt"), QByteArray("typed pad"));
        QVERIFY(!QFileInfo::exists("data/recuperacao"));

        QVERIFY(start());  // a run after a clean close says nothing
        QCOMPARE(w->dialogs->messages, QStringList());
    }

    // "Substituir tudo" goes to the journal as any edit: a run killed right after it gives the
    // replaced text back, and the stored file keeps its bytes until it is written.
    void aReplaceAllIsGivenBackAfterAKill() {
        ScratchFolder::put("data/3.nfl", "uma nota, outra nota\r\nnota");
        QVERIFY(start());
        w->clickArea(note(3));
        QTest::keyClick(note(3), Qt::Key_R, Qt::ControlModifier);
        QTest::keyClicks(w->find<QLineEdit>("texto_localizar"), "NOTA");
        QTest::mouseClick(w->find<QLineEdit>("texto_substituir"), Qt::LeftButton);
        QTest::keyClicks(w->find<QLineEdit>("texto_substituir"), "ideia");
        w->click("substituir_tudo");
        const QString replaced = "uma ideia, outra ideia\r\nideia";
        QCOMPARE(text(note(3)), replaced);
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/3.nfl"), replaced, kDeadline);
        crash();

        QVERIFY(start());
        QCOMPARE(w->dialogs->messages, QStringList{recoveredMessage({"Anotação 3"})});
        QCOMPARE(text(note(3)), replaced);
        QCOMPARE(ScratchFolder::bytesOf("data/3.nfl"), QByteArray("uma nota, outra nota\r\nnota"));
        QVERIFY(w->form->close());
        QCOMPARE(ScratchFolder::bytesOf("data/3.nfl"), QByteArray("uma ideia, outra ideia\r\nideia"));
    }

    // Salvar on the notes page writes the notes, not the pad.
    void salvarEndsTheJournalsOfWhatItWrote() {
        QVERIFY(start());
        typeAtStart(note(3), "x");
        w->doubleClickArea(note(5));
        typeAtStart(editor(), "y");  // the editor stays open: written back by Salvar
        w->clickTab(0);
        typeAtStart(w->area("Memo1"), "z");
        w->clickTab(1);
        // All three must exist before the save. Otherwise the check that two of them are gone
        // could pass simply because they had not been written yet.
        for (const char* file : {"data/3.nfl", "data/5.nfl", "bkp_conversor.txt"})
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(journalOf(file)), kDeadline);

        w->click("salvar");
        QCOMPARE(ScratchFolder::bytesOf("data/3.nfl"), QByteArray("xnote 3"));
        QCOMPARE(ScratchFolder::bytesOf("data/5.nfl"), QByteArray("ynote 5"));
        // The stored files are written when the click returns, but their journals are ended by the
        // journals' thread, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(journalFiles(), QStringList{"bkp_conversor.txt.journal"}, kDeadline);
        crash();
        QCOMPARE(journalFiles(), QStringList{"bkp_conversor.txt.journal"});
        // The pad's journal still replays onto the pad's file, which shows that saving the notes
        // left both untouched.
        QCOMPARE(journalText("bkp_conversor.txt"), QString("zpad"));
    }

    // An ordinary save, more typing, a kill: the next start gives the typing back into the area
    // itself, whatever breaks the saved text holds (the file is read back with every break but
    // CR LF made CR LF, so the journal must name the text as it is read back).
    void typingAfterASaveIsRecoveredIntoItsArea_data() {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("put");      // what the area is given exactly, before its save
        QTest::addColumn<bool>("divider");     // a divider inserted at its end
        QTest::addColumn<QString>("save");     // the command that writes it
        QTest::newRow("a note with CR LF breaks, Salvar") << "anotacao1" << "um\r\ndois" << false << "salvar";
        QTest::newRow("a note with a divider, Salvar") << "anotacao1" << "um" << true << "salvar";
        QTest::newRow("a note with a lone CR, Salvar") << "anotacao1" << "um\rdois" << false << "salvar";
        QTest::newRow("a note with a lone LF, Salvar") << "anotacao1" << "um\ndois" << false << "salvar";
        QTest::newRow("a note with CR CR LF, Salvar") << "anotacao1" << "um\r\r\ndois" << false << "salvar";
        QTest::newRow("a note with an unpaired surrogate, Salvar") << "anotacao1" << "um#dois" << false << "salvar";
        // Past the size whose journal starts with the whole text: the records alone would replay
        // onto the text read back, which holds U+FFFD where the area holds the surrogate.
        QTest::newRow("a large note with an unpaired surrogate, Salvar") << "anotacao1" << "large:um#dois" << false
                                                                        << "salvar";
        QTest::newRow("the editor with a divider, Salvar") << "anotacao_max" << "um" << true << "salvar";
        QTest::newRow("the history with its separators, Salvar no histórico") << "historico" << "" << false
                                                                              << "salvar_historico";
        QTest::newRow("the history with a lone CR, locked") << "historico" << "h\rist" << false << "travado";
    }
    void typingAfterASaveIsRecoveredIntoItsArea() {
        QFETCH(QString, area);
        QFETCH(QString, put);
        QFETCH(bool, divider);
        QFETCH(QString, save);
        put.replace('#', QChar(0xD800));  // a high surrogate alone
        if (put.startsWith("large:")) put = QString(300 * 1024, u'x') + put.mid(6);
        QVERIFY(start());
        const bool history = area == "historico";
        if (area == "anotacao_max") w->doubleClickArea(note(3));
        if (history) {
            w->clickTab(2);
            w->click("destravado");
        }
        TextArea* target = w->area(area);
        if (!put.isEmpty()) target->restoreText(put.toStdU16String());
        w->clickArea(target);
        if (divider) {
            QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
            w->click("divide");
        }
        if (save == "salvar_historico") {
            w->clickTab(1);
            w->clickArea(note(4));
        }
        w->click(save);
        QVERIFY(w->dialogs->errors.isEmpty());
        if (history) {
            w->clickTab(2);
            w->click("destravado");
        }
        typeAtEnd(target, "abc");
        const QString typed = text(target);
        QVERIFY(typed.endsWith("abc"));
        crash();

        QVERIFY(start());
        const QString label = area == "historico" ? "Histórico" : area == "anotacao_max" ? "Anotação 3" : "Anotação 1";
        QCOMPARE(w->dialogs->messages, QStringList{recoveredMessage({label})});
        const TextArea* stored = area == "anotacao_max" ? note(3) : w->area(area);
        // The editor's note takes the editor's text through set text, as on its write back.
        QCOMPARE(text(stored), typed);
        QCOMPARE(QDir("data").entryList({"*.recuperado-*"}, QDir::Files), QStringList());
    }

    // What the box says of a recovered history holds: Salvar and the close write it as they write
    // the notes, and so does its lock; a close that cannot write it leaves its journal.
    void recoveredHistoryIsWrittenAsTheBoxSays_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("writable");
        QTest::newRow("Sair") << "sair" << true;
        QTest::newRow("Salvar") << "salvar" << true;
        QTest::newRow("locking it") << "travado" << true;
        QTest::newRow("Sair, the history not writable") << "sair" << false;
    }
    void recoveredHistoryIsWrittenAsTheBoxSays() {
        QFETCH(QString, command);
        QFETCH(bool, writable);
        if (!writable) QUILLMARK_NEEDS_PERMISSION_BITS();
        QVERIFY(start());
        w->clickTab(2);
        w->click("destravado");
        typeAtStart(w->area("historico"), "x");
        crash();
        QVERIFY(start());
        QCOMPARE(w->dialogs->messages, QStringList{recoveredMessage({"Histórico"})});
        QCOMPARE(text(w->area("historico")), QString("xhist\r\n"));
        if (!writable) QFile::setPermissions("data/hist.nfl", QFile::ReadOwner);
        if (command == "travado") {
            w->clickTab(2);
            w->click("destravado");
        }
        if (!writable) w->dialogs->answers = {true};  // "Deseja sair mesmo assim?": yes
        w->click(command);
        if (writable) {
            QCOMPARE(w->dialogs->errors, QStringList());
            QCOMPARE(ScratchFolder::bytesOf("data/hist.nfl"), QByteArray("xhist\r\n"));
            if (command == "sair") QCOMPARE(journalFiles(), QStringList());
            return;
        }
        QCOMPARE(w->dialogs->errors.size(), 1);
        QVERIFY2(w->dialogs->errors[0].contains("data/hist.nfl"), qPrintable(w->dialogs->errors[0]));
        QCOMPARE(w->dialogs->questions.size(), 1);
        QCOMPARE(ScratchFolder::bytesOf("data/hist.nfl"), QByteArray("hist\r\n"));
        QCOMPARE(journalFiles(), QStringList{"hist.nfl.journal"});
        w.reset();
        QFile::setPermissions("data/hist.nfl", QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(start());
        QCOMPARE(text(w->area("historico")), QString("xhist\r\n"));
    }

    void savingTheHistoryEndsItsJournal_data() {
        QTest::addColumn<bool>("byLocking");
        QTest::newRow("Salvar no histórico") << false;
        QTest::newRow("locking it") << true;
    }
    void savingTheHistoryEndsItsJournal() {
        QFETCH(bool, byLocking);
        QVERIFY(start());
        w->clickTab(2);
        w->click("destravado");
        typeAtStart(w->area("historico"), "x");
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/hist.nfl"), QString("xhist\r\n"), kDeadline);
        if (byLocking) {
            w->click("travado");
        } else {
            w->clickTab(1);
            w->clickArea(note(4));
            w->click("salvar_historico");
        }
        // Seven bytes are the x, "hist", CR and LF. Saving a note into the history may put more
        // after them, so only this common beginning is compared.
        QCOMPARE(ScratchFolder::bytesOf("data/hist.nfl").left(7), QByteArray("xhist\r\n"));
        // The history's journal was the only one, so the folder must go with it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("data/recuperacao"), kDeadline);
        crash();
        QVERIFY(!QFileInfo::exists("data/recuperacao"));
    }

    // Everything written, and the unlocked history's edits end with the run, as ever.
    void cleanCloseLeavesNoRecoveryFolder_data() {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("the window closed, the editor's note written back by the switcher")
            << Ending::ClosedAfterSwitcher;
        QTest::newRow("Sair with a divider in the editor") << Ending::SairWithDivider;
        // The close takes nothing from the editor: that text ends with the run, as ever.
        QTest::newRow("the window closed with text only in the editor") << Ending::ClosedWithTextOnlyInTheEditor;
    }
    void cleanCloseLeavesNoRecoveryFolder() {
        QFETCH(Ending, ending);
        const bool bySair = ending == Ending::SairWithDivider;
        QVERIFY(start());
        w->clickTab(0);
        typeAtStart(w->area("Memo1"), "p");
        w->clickTab(2);
        w->click("destravado");
        typeAtStart(w->area("historico"), "h");
        w->clickTab(1);
        typeAtStart(note(1), "1");
        w->doubleClickArea(note(2));
        typeAtStart(editor(), "2");
        if (ending == Ending::SairWithDivider)
            w->click("divide");  // a lone CR in the editor, a line break once written back
        else if (ending == Ending::ClosedAfterSwitcher)
            w->click("a3");
        // One journal each for the pad, the history, note 1 and note 2, whose text was typed in
        // the editor. Switching to note 3 changes nothing in it, so there is no fifth.
        QTRY_COMPARE_WITH_TIMEOUT(journalFiles().size(), 4, kDeadline);

        if (bySair)
            w->click("sair");
        else
            QVERIFY(w->form->close());
        // The click on "sair" returns no result, so this is what shows that the window really
        // closed.
        QVERIFY(!w->form->isVisible());
        QCOMPARE(w->dialogs->errors, QStringList());
        QCOMPARE(ScratchFolder::bytesOf("bkp_conversor.txt"), QByteArray("ppad"));
        QCOMPARE(ScratchFolder::bytesOf("data/1.nfl"), QByteArray("1note 1"));
        // Sair writes the editor's text back first, divider included. A plain close does not, so
        // note 2 has the typed 2 only if the switcher had already written it back.
        QCOMPARE(ScratchFolder::bytesOf("data/2.nfl"),
                 QByteArray(bySair                                                  ? "2note 2\r\n==\r\n\r\n"
                            : ending == Ending::ClosedWithTextOnlyInTheEditor ? "note 2"
                                                                                : "2note 2"));
        QCOMPARE(ScratchFolder::bytesOf("data/hist.nfl"), QByteArray("hist\r\n"));
        // The shortened word matches both the folder "recuperacao" and a copy named
        // ".recuperado-...", so neither may be left.
        QCOMPARE(ScratchFolder::entries().filter("recupera"), QStringList());

        // The history's "h" was never stored. No message here means that its journal was ended by
        // the close and is not taken for a crash.
        QVERIFY(start());
        QCOMPARE(w->dialogs->messages, QStringList());
    }

    // The user leaves though one note could not be written: its journal alone stays, and the
    // next start gives it back.
    void leavingAnywayKeepsTheJournalOfTheNoteNotWritten() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        QFile::setPermissions("data/2.nfl", QFile::ReadOwner);  // read-only: it cannot be written
        QVERIFY(start());
        typeAtStart(note(2), "two ");
        typeAtStart(note(3), "three ");
        // The answer to the one question asked after the failed write: leave all the same.
        w->dialogs->answers = {true};
        QVERIFY(w->form->close());
        QCOMPARE(w->dialogs->errors, QStringList{cannotCreate(folder->pathOf("data/2.nfl"), accessDenied())});
        QCOMPARE(w->dialogs->questions.size(), 1);
        QCOMPARE(ScratchFolder::bytesOf("data/2.nfl"), QByteArray("note 2"));
        QCOMPARE(ScratchFolder::bytesOf("data/3.nfl"), QByteArray("three note 3"));
        // Note 3 was written, so its journal ended; the failure of note 2 must not keep it. No
        // wait is needed, as the journals are settled once close() has returned.
        QCOMPARE(journalFiles(), QStringList{"2.nfl.journal"});
        QCOMPARE(journalText("data/2.nfl"), QString("two note 2"));

        QFile::setPermissions("data/2.nfl", QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(start());
        QCOMPARE(w->dialogs->messages, QStringList{recoveredMessage({"Anotação 2"})});
        QCOMPARE(text(note(2)), QString("two note 2"));
        // This text comes from the stored file and not from a journal, which is why the message
        // names note 2 alone.
        QCOMPARE(text(note(3)), QString("three note 3"));
        QVERIFY(w->form->close());
        QCOMPARE(ScratchFolder::bytesOf("data/2.nfl"), QByteArray("two note 2"));
        QVERIFY(!QFileInfo::exists("data/recuperacao"));
    }

    // A link (to a file elsewhere, to a FIFO, to a folder) at a journal's name, put there before
    // the start, after a Salvar or while the program runs, is never written through: what it names
    // keeps its bytes and its rights, and what was typed is recovered after a kill.
    void aLinkAtAJournalsNameIsNeverWrittenThrough_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("target");
        for (const char* when : {"before the start", "after a Salvar", "while typing"})
            for (const char* target : {"a file", "a FIFO", "a folder"})
                QTest::newRow(qPrintable(QString("%1, to %2").arg(when, target))) << when << target;
    }
    void aLinkAtAJournalsNameIsNeverWrittenThrough() {
#ifdef _WIN32
        QSKIP("links need a right that Windows gives administrators alone");
#else
        QFETCH(QString, when);
        QFETCH(QString, target);
        const QString outside = folder->pathOf("outside");
        if (target == "a file") {
            ScratchFolder::put(outside, "outside");
            QFile::setPermissions(outside, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        } else if (target == "a FIFO") {
            QVERIFY(::mkfifo(qPrintable(outside), 0644) == 0);
        } else {
            QVERIFY(QDir().mkpath(outside));
        }
        const QString link = journalOf("data/1.nfl");
        const auto makeLink = [&] {
            QDir().mkpath("data/recuperacao");
            // Put over the journal in one step, as the program may write it again at any time.
            const QString made = folder->pathOf("link");
            QVERIFY(QFile::link(outside, made));
            QVERIFY(::rename(qPrintable(made), qPrintable(link)) == 0);
        };
        if (when == "before the start") makeLink();
        QVERIFY(start());
        if (when == "after a Salvar") {
            typeAtStart(note(1), "x");
            w->click("salvar");
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("data/recuperacao"), kDeadline);
            makeLink();
        }
        typeAtStart(note(1), "a");
        if (when == "while typing") {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isFile() && !QFileInfo(link).isSymLink(), kDeadline);
            QTRY_COMPARE_WITH_TIMEOUT(journalText("data/1.nfl"), text(note(1)), kDeadline);
            makeLink();
            typeAtEnd(note(1), "b");
        }
        const QString typed = text(note(1));
        // Read once it is no link: a FIFO would hold the reader.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isFile() && !QFileInfo(link).isSymLink(), kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/1.nfl"), typed, kDeadline);
        crash();
        if (target == "a file") {
            QCOMPARE(ScratchFolder::bytesOf(outside), QByteArray("outside"));
            QCOMPARE(QFile::permissions(outside),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup |
                         QFile::ReadOther);
        } else if (target == "a folder") {
            QCOMPARE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
        }
        QVERIFY(QFileInfo(link).isFile() && !QFileInfo(link).isSymLink());
        QVERIFY(start());
        QCOMPARE(text(note(1)), typed);
#endif
    }

    // While a journal cannot be written the page says so, naming the area and the reason, and
    // the notice goes once a write succeeds again, with the text whole in the journal.
    void aJournalThatCannotBeWrittenIsShownUntilItCanBe() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        QVERIFY(start());
        typeAtStart(note(3), "a");
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/3.nfl"), QString("anote 3"), kDeadline);
        const QWidget* notice = w->find("aviso_recuperacao");
        QVERIFY(notice->isHidden());
        // Its file can no longer be replaced, nor a new one made beside it.
        QFile::setPermissions("data/recuperacao", QFile::ReadOwner | QFile::ExeOwner);
        w->click("limpar");  // a whole text: a new file, which the folder no longer takes
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kDeadline);
        QCOMPARE(w->find<QLabel>("aviso_recuperacao")->text(),
                 QString("A recuperação da Anotação 3 não pode ser gravada (sem permissão). Salve para não perder o "
                         "texto."));
        QVERIFY(w->dialogs->errors.isEmpty() && w->dialogs->messages.isEmpty());
        typeAtEnd(note(3), "b");
        QFile::setPermissions("data/recuperacao", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/3.nfl"), text(note(3)), kDeadline);
    }

    // A journal, or its folder, removed while the program runs: the next write notices, and the
    // journal is written again whole, so that a kill loses nothing typed after the removal.
    void aJournalRemovedWhileTypingIsWrittenAgain_data() {
        QTest::addColumn<bool>("wholeFolder");
        QTest::newRow("the journal") << false;
        QTest::newRow("its folder") << true;
    }
    void aJournalRemovedWhileTypingIsWrittenAgain() {
#ifdef _WIN32
        QSKIP("Windows lets no other program remove a journal while it is open");
#endif
        QFETCH(bool, wholeFolder);
        ScratchFolder::put("data/3.nfl", QByteArray(300 * 1024, 'n'));  // large: records alone hold no whole text
        QVERIFY(start());
        typeAtStart(note(3), "a");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(journalOf("data/3.nfl")), kDeadline);
        if (wholeFolder)
            QDir("data/recuperacao").removeRecursively();
        else
            QFile::remove(journalOf("data/3.nfl"));
        typeAtEnd(note(3), "b");
        const QString typed = text(note(3));
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/3.nfl"), typed, kDeadline);
        crash();
        QVERIFY(start());
        QCOMPARE(text(note(3)), typed);
    }

    // Before a save writes a stored file, its journal says so on the disk, even with writes put
    // off: a stop during the write then leaves a journal the next start knows to be used up.
    void aSaveMarksTheJournalOnTheDiskBeforeItWrites() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        QVERIFY(start({std::chrono::hours(1), std::chrono::hours(1)}));
        typeAtStart(note(3), "x");
        QVERIFY(!QFile::exists(journalOf("data/3.nfl")));  // nothing written yet
        QFile::setPermissions("data/3.nfl", QFile::ReadOwner);  // the write itself fails
        w->click("salvar");
        QCOMPARE(w->dialogs->errors.size(), 1);
        const QByteArray bytes = ScratchFolder::bytesOf(journalOf("data/3.nfl"));
        const journal::Replay replayed = journal::replay(std::string_view(bytes.data(), std::size_t(bytes.size())), nullptr);
        QVERIFY(replayed.savedAs);
        QVERIFY(*replayed.savedAs == journal::identify(u"xnote 3"));
    }

    // A file at a journal's name larger than any journal of a full area is kept aside unread.
    void aJournalTooLargeToBeOneIsKeptAsideUnread() {
        QDir().mkpath("data/recuperacao");
        QFile huge(journalOf("data/3.nfl"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(1) << 30));  // sparse: nothing is written
        huge.close();
        QVERIFY(start());
        QCOMPARE(w->dialogs->messages,
                 QStringList{"O arquivo de recuperação \"data/recuperacao/3.nfl.journal\" é maior do que um arquivo de "
                             "recuperação pode ser e não foi lido. Ele foi guardado como \"data/recuperacao/"
                             "3.nfl.journal" + kAside + "\"."});
        QCOMPARE(text(note(3)), QString("note 3"));
        QCOMPARE(QFileInfo("data/recuperacao/3.nfl.journal" + kAside).size(), qint64(1) << 30);
    }

    // Files of the journals' folder that the program did not make are named, and left alone.
    void filesTheProgramDidNotMakeAreNamedAndLeftAlone() {
        QDir().mkpath("data/recuperacao");
        ScratchFolder::put("data/recuperacao/notas.txt", "minhas");
        ScratchFolder::put("data/recuperacao/3.nfl.journal.danificado-20260101-000000", "kept aside before");
        QVERIFY(start());
        QCOMPARE(w->dialogs->messages, QStringList{"A pasta \"data/recuperacao\" tem arquivos que o Quillmark não fez, e "
                                                   "que ele deixou como estão: notas.txt."});
        typeAtStart(note(3), "x");
        w->click("salvar");
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journalOf("data/3.nfl")), kDeadline);
        crash();
        QCOMPARE(ScratchFolder::bytesOf("data/recuperacao/notas.txt"), QByteArray("minhas"));
    }

    // With writes put off for an hour, only leaving the window writes what was typed.
    void leavingTheWindowWritesTheJournalAtOnce_data() {
        QTest::addColumn<bool>("minimizing");
        QTest::newRow("another window activated") << false;
        QTest::newRow("the window minimized") << true;
    }
    void leavingTheWindowWritesTheJournalAtOnce() {
        QFETCH(bool, minimizing);
        QVERIFY(start({std::chrono::hours(1), std::chrono::hours(1)}));
        typeAtStart(note(3), "typed ");
        QWidget other;
        if (minimizing) {
            w->click("minimizar");
        } else {
            other.show();
            other.activateWindow();
            // The form loses its active state only once the other window has really become active,
            // which the window system does in its own time.
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        // The deadline is 20 seconds against a delay of one hour, so the text can be there only
        // because leaving the window forced the write.
        QTRY_COMPARE_WITH_TIMEOUT(journalText("data/3.nfl"), QString("typed note 3"), kDeadline);
    }

    // A second program in the folder neither recovers nor journals: the journals are the owner's.
    void aProgramThatDoesNotOwnTheFolderLeavesTheJournalsAlone() {
        QDir().mkpath("data/recuperacao");
        const QByteArray left = journalBytes("note 3", {whole("note 3"), insert(0, "typed ")});
        ScratchFolder::put(journalOf("data/3.nfl"), left);
        QVERIFY(start({}, false));
        QCOMPARE(w->dialogs->messages, QStringList());
        QCOMPARE(text(note(3)), QString("note 3"));
        typeAtStart(note(3), "x");
        // Note 4 has no journal yet, so this would show a new one being made, while the typing in
        // note 3 would show the existing one being changed.
        typeAtStart(note(4), "y");
        crash();
        QCOMPARE(journalFiles(), QStringList{"3.nfl.journal"});
        // Compared byte for byte: the owner's journal must be neither replayed and ended nor
        // appended to.
        QCOMPARE(ScratchFolder::bytesOf(journalOf("data/3.nfl")), left);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the code moc generates for it is included
// after it.
QUILLMARK_WINDOW_TEST_MAIN(WindowRecoveryTest)
#include "window_recovery_test.moc"
