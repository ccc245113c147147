// SPDX-License-Identifier: GPL-3.0-or-later
// The history log: entries stamped from the regional settings, the repeat refusal, the file
// written byte for byte, lock and unlock.
#include <QApplication>
#include <QLabel>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

// The trailing CR belongs to the separator itself. Entries put CR LF after it, so the file holds
// 71 underscores and then CR CR LF.
const QByteArray kSeparator = QByteArray(71, '_') + '\r';
// The same instant reads 3/9/2026 in the regional settings test, which swaps day and month and
// drops the leading zeros.
const QByteArray kStamp = "09/03/2026 - 09:05:03";  // the fixed clock, dd/MM/yyyy, 24 hours

// Builds the QString from UTF-16 units as they stand, so a CR or CR LF in a literal reaches the
// area unchanged.
QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. The log lives in two places, the "historico" area and data/hist.nfl, so the tests
// compare both: after a successful add they must match, while hand edits stay in the area alone
// until the lock button writes them.
class WindowHistoryTest : public DrivenWindowTest {
    Q_OBJECT

    TextArea* history() const { return w->area("historico"); }
    static QByteArray historyFile() { return ScratchFolder::bytesOf("data/hist.nfl"); }
    // The click on the note comes first because the button saves whichever note is active. Saving
    // the same n twice in a row therefore meets the repeat refusal.
    void saveToHistory(int n) {
        w->clickArea(note(n));
        w->click("salvar_historico");
    }

private slots:
    void entryIsTheSeparatorTheStampAndTheNotesLines_data() {
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("inner empty line kept") << q(u"a\r\n\r\nb") << QByteArray("a\r\n\r\nb\r\n");
        // A final CR LF ends the line "a" and opens no further one. The expected text is "a\r\n",
        // not "a\r\n\r\n".
        QTest::newRow("final empty line dropped") << q(u"a\r\n") << QByteArray("a\r\n");
        // A note of spaces counts as content and is logged, unlike the empty note, which is turned
        // away with a message.
        QTest::newRow("only spaces") << "   " << QByteArray("   \r\n");
    }
    void entryIsTheSeparatorTheStampAndTheNotesLines() {
        QFETCH(QString, noteText);
        QFETCH(QByteArray, lines);
        note(2)->setText(noteText.toStdU16String());
        saveToHistory(2);
        const QByteArray entry = kSeparator + "\r\n" + kStamp + "\r\n" + lines;
        QCOMPARE(historyFile(), entry);
        // The area must hold the same bytes as the file, including the lone CR of the separator.
        // Latin-1 is enough because the texts in these rows are ASCII.
        QCOMPARE(DrivenWindow::text(history()).toLatin1(), entry);
        QVERIFY(shown("panel_hist"));
        QVERIFY(w->dialogs->messages.isEmpty());
        // The confirmation panel goes away by itself, so its presence is checked first and its
        // disappearance is awaited for up to two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!shown("panel_hist"), 2000);
    }

    // No note is clicked here: the button has to fall back on note one, the active area at start.
    void rightAfterStartTheButtonAppendsNoteOne() {
        note(1)->setText(u"first");
        w->click("salvar_historico");
        QCOMPARE(historyFile(), kSeparator + "\r\n" + kStamp + "\r\nfirst\r\n");
    }

    // The refusal goes by which note was saved last, not by its text. Had the second save gone
    // through, "one, changed" would have raised the count of "one" to 2.
    void sameNoteTwiceInARowIsRefusedEvenWhenChanged() {
        note(1)->setText(u"one");
        saveToHistory(1);
        note(1)->setText(u"one, changed");
        saveToHistory(1);
        QCOMPARE(w->dialogs->messages,
                 QStringList{"Esta anotação foi a última a ser salva, portanto não será salva novamente."});
        QCOMPARE(historyFile().count("one"), 1);
    }

    // Only the latest saved note is remembered. Saving 1, 2, 1 gives three entries, since note two
    // has replaced note one in the guard by the third save.
    void anotherNoteInBetweenLetsItBeAppendedAgain() {
        note(1)->setText(u"one");
        note(2)->setText(u"two");
        saveToHistory(1);
        saveToHistory(2);
        saveToHistory(1);
        QVERIFY(w->dialogs->messages.isEmpty());
        QCOMPARE(historyFile().count(kSeparator), 3);
        QVERIFY(historyFile().endsWith("one\r\n"));
    }

    void emptyNoteIsNotAppended() {
        saveToHistory(4);
        QCOMPARE(w->dialogs->messages, QStringList{"Nenhuma anotação para salvar!"});
        // The refusal comes before the file is touched, so a history that never existed is not
        // created empty.
        QVERIFY(!QFile::exists("data/hist.nfl"));
    }

    // The window must take up the new settings while it runs. The fixed clock's 09/03/2026 -
    // 09:05:03 becomes 3/9/2026 - 9:05:03 AM: the hour loses its zero, minutes and seconds keep
    // theirs.
    void stampFollowsTheRegionalSettings() {
        w->regional.twelveHourClock = true;
        w->regional.leadingZeroHours = false;
        w->regional.shortDatePattern = u"M/d/yyyy";
        QEvent change(QEvent::LocaleChange);  // the system announces a change of its settings
        QCoreApplication::sendEvent(w->form.get(), &change);
        note(1)->setText(u"x");
        saveToHistory(1);
        QVERIFY(historyFile().contains("\r\n3/9/2026 - 9:05:03 AM\r\n"));
    }

    // "old" is typed without a line break, which changes how the following lines join on. The
    // entry is also saved while the history is still unlocked, so the hand edit reaches the file
    // along with it.
    void handEditedHistoryWithoutAFinalBreakGetsTheEntryAfterABreak() {
        w->clickTab(2);
        w->click("destravado");
        QTest::keyClicks(history(), "old");
        w->clickTab(1);
        note(1)->setText(u"x\r\n\r\ny");
        // While the text has no final break, a line goes in as break plus text: "\r\nx" follows
        // the stamp. The note's empty line then adds just a break, after which "y" goes in as text
        // plus break. Hence "x\r\ny\r\n", where a history already ending in a break would keep the
        // empty line.
        saveToHistory(1);
        // The empty line only ends the line before it; the rest follows in the usual form.
        QCOMPARE(historyFile(), "old\r\n" + kSeparator + "\r\n" + kStamp + "\r\nx\r\ny\r\n");
    }

    // An entry that cannot be stored is taken back: the area matches its file, a retry adds the
    // entry once, and nothing half-added is left for the lock button to write later.
    void failedAddIsTakenBackAndTheRetryAddsItOnce_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("the write fails") << false;
        QTest::newRow("the area cannot hold the entry") << true;
    }
    void failedAddIsTakenBackAndTheRetryAddsItOnce() {
        QFETCH(bool, full);
        // The window is already running, so the file and the area are given the same starting text
        // separately.
        ScratchFolder::put("data/hist.nfl", "old\r\n");
        history()->setText(u"old\r\n");
        // The text ends 85 units short of the capacity. A break and the 72-unit separator take 74
        // and leave 11, too few for the 21-unit stamp and its break. The add thus fails halfway,
        // with a separator to take back.
        if (full) {
            // Room for the separator, not for the stamp after it.
            history()->setText(u"old\r\n" + std::u16string(TextArea::kCapacity - 90, u'h'));
        } else {
            QFile::setPermissions("data/hist.nfl", QFile::ReadOwner);
        }
        // An owning copy, because the save under test works on the very text it is compared with.
        const std::u16string before(history()->text());
        note(1)->setText(u"one");
        saveToHistory(1);
        QCOMPARE(w->dialogs->errors.size(), 1);
        if (!full) QCOMPARE(w->dialogs->errors[0], cannotCreate(folder->pathOf("data/hist.nfl"), accessDenied()));
        QVERIFY(!shown("panel_hist"));
        QVERIFY(history()->text() == before);
        QCOMPARE(historyFile(), QByteArray("old\r\n"));

        // Only the full area needs resetting to make room. After a failed write the area already
        // holds its old text, which is part of what the retry proves.
        if (full) history()->setText(u"old\r\n");
        QFile::setPermissions("data/hist.nfl", QFile::ReadOwner | QFile::WriteOwner);
        saveToHistory(1);  // the failed add set no repeat guard
        QVERIFY(w->dialogs->messages.isEmpty());
        const QByteArray entry = "old\r\n" + kSeparator + "\r\n" + kStamp + "\r\none\r\n";
        QCOMPARE(historyFile(), entry);
        QCOMPARE(DrivenWindow::text(history()).toLatin1(), entry);
    }

    void unlockThenLockWritesTheHandEdits() {
        // An empty file is there from the outset, so the empty reading before the lock means that
        // the typing wrote nothing, not that the file is absent.
        ScratchFolder::put("data/hist.nfl", "");
        w->clickTab(2);
        QVERIFY(history()->isReadOnly());
        w->click("destravado");
        QVERIFY(!history()->isReadOnly());
        QVERIFY(shown("travado"));
        QVERIFY(!shown("destravado"));
        QVERIFY(shown("alerta_hist"));
        QTest::keyClicks(history(), "by hand");
        QCOMPARE(historyFile(), QByteArray());  // nothing written until the lock
        w->click("travado");
        QCOMPARE(historyFile(), QByteArray("by hand"));
        QVERIFY(history()->isReadOnly());
        QVERIFY(shown("destravado"));
        QVERIFY(!shown("travado"));
        QVERIFY(!shown("alerta_hist"));
    }

    // Coming back to the page restores the lock but neither saves nor discards the typing: the
    // file still reads "kept" while the area shows the edit.
    void enteringTheHistoryPageLocksItWithoutWriting() {
        ScratchFolder::put("data/hist.nfl", "kept");
        w->clickTab(2);
        w->click("destravado");
        QTest::keyClicks(history(), " edited");
        w->clickTab(1);
        w->clickTab(2);
        QVERIFY(history()->isReadOnly());
        QVERIFY(!shown("alerta_hist"));
        QVERIFY(shown("destravado"));
        QCOMPARE(historyFile(), QByteArray("kept"));
        QVERIFY(DrivenWindow::text(history()).contains("edited"));
    }

    void historyThatCouldNotBeReadIsNeitherAppendedToNorWritten() {
        QUILLMARK_NEEDS_PERMISSION_BITS();
        ScratchFolder::put("data/hist.nfl", "years of entries");
        // Without any permission bits the read at the next start fails, leaving the area empty
        // although the file has content. Writing that area out would destroy the old entries, so
        // the save must fail too.
        QFile::setPermissions("data/hist.nfl", {});
        QVERIFY(restart());
        QCOMPARE(w->dialogs->errors.size(), 1);  // the read failed
        note(1)->setText(u"one");
        saveToHistory(1);
        QCOMPARE(w->dialogs->errors.size(), 2);
        QVERIFY(w->dialogs->errors.last().contains("data/hist.nfl"));
        QVERIFY(history()->text().empty());
        QVERIFY(!shown("panel_hist"));
        // Read permission has to return before the test itself can look at the bytes.
        QFile::setPermissions("data/hist.nfl", QFile::ReadOwner);
        QCOMPARE(historyFile(), QByteArray("years of entries"));
    }

    void entrySavedWhileTheHistoryIsHiddenShowsWhenItsPageComesToTheFront() {
        ScratchFolder::put("data/hist.nfl", "entry one\r\nentry two");
        ScratchFolder::put("bkp_conversor.txt", "pad");
        QVERIFY(restart());
        note(1)->setText(u"new");
        saveToHistory(1);
        const QByteArray expected = QByteArray("entry one\r\nentry two\r\n") + kSeparator + "\r\n" + kStamp + "\r\nnew";
        QCOMPARE(historyFile(), expected);
        w->clickTab(2);
        QCOMPARE(DrivenWindow::text(history()).toLatin1(), expected);
        // Two old lines, the separator, the stamp and "new" make five. The separator's lone CR
        // does not count as a line of its own.
        QCOMPARE(history()->lineCount(), std::size_t(5));
        QCOMPARE(history()->lineOfChar(history()->size()), std::size_t(4));
    }

    // A history of years shows its first line at once; an entry saved to it keeps all the others.
    void entriesSavedToALargeHistoryAreAllKept() {
        // Each line is 16 bytes, so the loop stops at exactly 1,228,800 bytes, or 76,800 whole
        // lines.
        QByteArray years;
        while (years.size() < 1200 * 1024) years += "entrada antiga\r\n";
        ScratchFolder::put("data/hist.nfl", years);
        QVERIFY(restart());
        w->clickTab(2);
        QCOMPARE(history()->firstVisibleLine(), std::size_t(0));
        // The caret's rectangle maps back to position 0, so the caret stands at the start as well
        // as the view.
        QCOMPARE(history()->positionAt(history()->caretRect().center()), std::size_t(0));
        w->clickTab(1);
        note(1)->setText(u"nova");
        saveToHistory(1);
        const QByteArray expected = years + kSeparator + "\r\n" + kStamp + "\r\nnova\r\n";
        QCOMPARE(historyFile(), expected);
        w->clickTab(2);
        QCOMPARE(q(history()->text()).toLatin1(), expected);
    }

    // If the write behind the lock button fails, the area stays editable and its warning stays up,
    // so the unwritten edits can still be stored by another try.
    void failedLockLeavesTheHistoryUnlocked() {
        ScratchFolder::put("data/hist.nfl", "kept");
        QFile::setPermissions("data/hist.nfl", QFile::ReadOwner);
        w->clickTab(2);
        w->click("destravado");
        w->click("travado");
        QCOMPARE(w->dialogs->errors.size(), 1);
        QVERIFY(!history()->isReadOnly());
        QVERIFY(shown("travado"));
        QVERIFY(shown("alerta_hist"));
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowHistoryTest)
#include "window_history_test.moc"
