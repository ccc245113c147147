// SPDX-License-Identifier: GPL-3.0-or-later
// Stored files that are damaged, too large or out of reach at start: the window says so; a
// damaged file's bytes are kept in a copy, and a file that could not be read is still exactly
// what it was after close.
#include <filesystem>

#include "../ui/stored_file_texts.h"
#include "../ui/window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

struct FileState {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    QByteArray head, tail;  // the first and the last bytes
    friend bool operator==(const FileState&, const FileState&) = default;
};

// A file's size, time and ends, read without reading it all.
FileState stateOf(const char* name) {
    FileState state;
    std::error_code ec;
    state.size = std::filesystem::file_size(name, ec);
    state.modified = std::filesystem::last_write_time(name, ec);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return state;
    state.head = file.read(16);
    file.seek(std::max<qint64>(0, qint64(state.size) - 16));
    state.tail = file.read(16);
    return state;
}

}  // namespace

class BadInputWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<DrivenWindow> w;

    static QByteArray stored(const QString& name) { return ScratchFolder::bytesOf(name); }

private slots:
    void init() {
        folder = std::make_unique<ScratchFolder>();
        w = std::make_unique<DrivenWindow>();
        QDir().mkpath("data/conf");
        for (int n = 1; n <= 8; ++n) ScratchFolder::put(QString("data/%1.nfl").arg(n), "old");
    }
    void cleanup() {
        w.reset();
        folder.reset();
    }

    void damagedNoteIsCopiedAsideThenAnOrdinaryNote_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("written");  // after typing "!" at its start
        QTest::newRow("bad UTF-8 after the mark")
            << QByteArray("\xEF\xBB\xBF" "caf\xE9 com a\xE7\xFA" "car") << q(u"caf\uFFFD com a\uFFFD\uFFFDcar")
            << QByteArray("\xEF\xBB\xBF!caf\xEF\xBF\xBD com a\xEF\xBF\xBD\xEF\xBF\xBD" "car");
        QTest::newRow("NUL bytes") << QByteArray("a\0\0b", 4) << q(u"a\uFFFD\uFFFDb")
                                   << QByteArray("\xEF\xBB\xBF!a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
        QTest::newRow("unpaired surrogate after a UTF-16 mark")
            << QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6) << q(u"\uFFFDA") << QByteArray("\xEF\xBB\xBF!\xEF\xBF\xBD" "A");
    }
    void damagedNoteIsCopiedAsideThenAnOrdinaryNote() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QByteArray, written);
        ScratchFolder::put("data/2.nfl", bytes);
        QVERIFY(w->startActive());
        QCOMPARE(DrivenWindow::text(w->note(2)), shown);
        const QString copy = "data/2.nfl.danificado-20260309-090503";  // the fixed clock
        QCOMPARE(w->dialogs->messages, QStringList{damagedCopied("data/2.nfl", copy)});
        QCOMPARE(w->dialogs->errors, QStringList());
        QCOMPARE(stored(copy), bytes);
        QVERIFY(!w->note(2)->isReadOnly());

        w->clickArea(w->note(2));
        QTest::keyClick(w->note(2), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(w->note(2), "!");
        w->click("salvar");
        QCOMPARE(w->dialogs->errors, QStringList());
        QCOMPARE(stored("data/2.nfl"), written);
        QVERIFY(w->form->close());
        QCOMPARE(w->dialogs->errors, QStringList());
        QCOMPARE(stored("data/2.nfl"), written);
        QCOMPARE(stored(copy), bytes);
        QCOMPARE(stored("data/3.nfl"), QByteArray("old"));
    }

    // A second start within the same second keeps the first copy, which may hold other bytes.
    void damagedCopyNeverReplacesAnEarlierOne() {
        ScratchFolder::put("data/2.nfl.danificado-20260309-090503", "earlier");
        ScratchFolder::put("data/2.nfl", QByteArray("a\0b", 3));
        QVERIFY(w->startActive());
        QCOMPARE(w->dialogs->messages,
                 QStringList{damagedCopied("data/2.nfl", "data/2.nfl.danificado-20260309-090503-2")});
        QCOMPARE(stored("data/2.nfl.danificado-20260309-090503"), QByteArray("earlier"));
        QCOMPARE(stored("data/2.nfl.danificado-20260309-090503-2"), QByteArray("a\0b", 3));
    }

    // Without the copy the area would be written back with U+FFFD: it is locked instead.
    void damagedNoteWhoseCopyCannotBeWrittenIsLocked() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        ScratchFolder::put("data/2.nfl", QByteArray("a\0b", 3));
        QFile::setPermissions("data", QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(w->startActive());
        QCOMPARE(w->dialogs->messages, QStringList());
        QCOMPARE(w->dialogs->errors,
                 QStringList{q(u"O arquivo \"data/2.nfl\" está danificado, e não foi possível guardar uma cópia "
                               u"dele: Cannot create file \"") +
                             folder->pathOf("data/2.nfl.danificado-20260309-090503") + "\". Permission denied." +
                             kUnreadableAreas});
        QVERIFY(w->note(2)->text().empty());
        QVERIFY(w->note(2)->isReadOnly());
        QFile::setPermissions("data", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        w->note(1)->setText(u"new");
        QVERIFY(w->form->close());
        QCOMPARE(stored("data/2.nfl"), QByteArray("a\0b", 3));
        QCOMPARE(stored("data/1.nfl"), QByteArray("new"));
    }

    // The odd last byte after a UTF-16 mark is ignored, as the format says: nothing was replaced.
    void utf16WithAnOddLastByteIsAnOrdinaryFile() {
        ScratchFolder::put("data/2.nfl", QByteArray("\xFF\xFE" "a\0b\0c", 7));
        QVERIFY(w->startActive());
        QCOMPARE(DrivenWindow::text(w->note(2)), QString("ab"));
        QCOMPARE(w->dialogs->messages, QStringList());
        QCOMPARE(w->dialogs->errors, QStringList());
        QVERIFY(!w->note(2)->isReadOnly());
        QVERIFY(w->form->close());
        QCOMPARE(stored("data/2.nfl"), QByteArray("ab"));
        QCOMPARE(ScratchFolder::entries().filter("danificado"), QStringList());
    }

    void hugeNoteIsNotLoadedAndItsFileKept_data() {
        QTest::addColumn<qint64>("size");
        // One character more than an area holds; and more bytes than any text an area holds.
        QTest::newRow("just over the capacity") << qint64(TextArea::kCapacity + 1);
        QTest::newRow("over the largest file read") << qint64(3 * TextArea::kCapacity + 4);
    }
    void hugeNoteIsNotLoadedAndItsFileKept() {
        QFETCH(qint64, size);
        {  // sparse: a few letters at each end
            QFile file("data/3.nfl");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("start");
            QVERIFY(file.resize(size));
            file.seek(size - 3);
            file.write("end");
        }
        const FileState before = stateOf("data/3.nfl");
        QVERIFY(w->startActive());
        QCOMPARE(w->dialogs->errors, QStringList{"\"data/3.nfl\": Text exceeds memo capacity." + kUnreadableAreas});
        QVERIFY(w->note(3)->text().empty());
        QVERIFY(w->note(3)->isReadOnly());
        QCOMPARE(DrivenWindow::text(w->note(4)), QString("old"));  // the files after it are read

        w->note(1)->setText(u"new");
        QVERIFY(w->form->close());
        QVERIFY(stateOf("data/3.nfl") == before);
        QCOMPARE(stored("data/1.nfl"), QByteArray("new"));
    }

    void unreadableDataFolderIsReportedAndNothingInItWritten() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        ScratchFolder::put("data/hist.nfl", "history");
        ScratchFolder::put("data/conf/restore.dat", "s");
        QFile::setPermissions("data", {});
        QVERIFY(w->startActive());
        QVERIFY(w->dialogs->messages.isEmpty());  // no folder was created
        QCOMPARE(w->dialogs->errors.size(), 1);     // one box for every file
        QStringList lines;
        for (const char* name : {"data/conf/split.dat", "data/1.nfl", "data/2.nfl", "data/3.nfl", "data/4.nfl",
                                 "data/5.nfl", "data/6.nfl", "data/7.nfl", "data/8.nfl", "data/hist.nfl",
                                 "data/conf/path.dat", "data/conf/restore.dat", "data/conf/ortografia.dat",
                                 "data/conf/dicionario.txt"})
            lines << cannotOpen(folder->pathOf(name), accessDenied());
        QCOMPARE(w->dialogs->errors.first(), lines.join('\n') + kUnreadableAreas);
        for (int n = 1; n <= 8; ++n) QVERIFY(w->note(n)->isReadOnly());

        w->area("Memo1")->setText(u"pad");
        QVERIFY(w->form->close());
        QCOMPARE(stored("bkp_conversor.txt"), QByteArray("pad"));
        QFile::setPermissions("data", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (int n = 1; n <= 8; ++n) QCOMPARE(stored(QString("data/%1.nfl").arg(n)), QByteArray("old"));
        QCOMPARE(stored("data/hist.nfl"), QByteArray("history"));
        QCOMPARE(stored("data/conf/restore.dat"), QByteArray("s"));
        QCOMPARE(ScratchFolder::entries().filter(QRegularExpression("\\.tmp$")), QStringList());
    }

    // A write killed midway leaves its temporary file beside the stored one; nothing reads it.
    void staleTemporaryFilesAreRemovedAtStart() {
        ScratchFolder::put("data/.1.nfl.123456.tmp", "half a wri");
        ScratchFolder::put(".bkp_conversor.txt.42.tmp", "");
        ScratchFolder::put("data/.notes.txt.7.tmp", "not ours");
        ScratchFolder::put("data/.1.nfl.tmp", "not a temporary file of ours");
        // A damaged file's copy, interrupted, and one that was made.
        ScratchFolder::put("data/.hist.nfl.danificado-20261215-093000-2.77.tmp", "half a co");
        ScratchFolder::put("data/.notes.txt.danificado-20261215-093000.8.tmp", "not ours");
        ScratchFolder::put("data/hist.nfl.danificado-20261215-093000", "a copy");
        ScratchFolder::put("data/1.nfl", "kept");
        QVERIFY(w->startActive());
        QVERIFY(!QFile::exists("data/.1.nfl.123456.tmp"));
        QVERIFY(!QFile::exists(".bkp_conversor.txt.42.tmp"));
        QVERIFY(QFile::exists("data/.notes.txt.7.tmp"));
        QVERIFY(QFile::exists("data/.1.nfl.tmp"));
        QVERIFY(!QFile::exists("data/.hist.nfl.danificado-20261215-093000-2.77.tmp"));
        QVERIFY(QFile::exists("data/.notes.txt.danificado-20261215-093000.8.tmp"));
        QCOMPARE(stored("data/hist.nfl.danificado-20261215-093000"), QByteArray("a copy"));
        QCOMPARE(DrivenWindow::text(w->note(1)), QString("kept"));
        QVERIFY(w->area("Memo1")->text().empty());
        w->note(1)->setText(u"new");
        QVERIFY(w->form->close());
        QCOMPARE(w->dialogs->errors, QStringList());
        QCOMPARE(stored("data/1.nfl"), QByteArray("new"));
        QCOMPARE(stored("bkp_conversor.txt"), QByteArray());
    }
};

QUILLMARK_WINDOW_TEST_MAIN(BadInputWindowTest)
#include "badinput_window_test.moc"
