// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar, driven by real keys and clicks: Ctrl+F on every kind of area, the search as the
// user types, next and previous going round, Esc, the count, the locked history, and a match
// never left under the bar. Finding moves a selection and nothing else. Then the replace row:
// Ctrl+R and the bar's own button, replacing in every editable area as the user's edits (one
// undo step each), refused where the area cannot change, and the bytes a save writes after it.
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "ui/board.h"
#include "ui/find_bar.h"
#include "ui/fprin_p.h"
#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

using Range = std::pair<std::size_t, std::size_t>;

// Three matches of "acao", with and without accents and capitals, on three lines.
const std::u16string kText = u"Reunião sobre ação\r\nAÇÃO já\r\nnada\r\nacao";
const Range kFirst{14, 18}, kSecond{20, 24}, kThird{35, 39};

Range selectionOf(const TextArea* area) { return {area->selectionStart(), area->selectionEnd()}; }

}  // namespace

Q_DECLARE_METATYPE(Range)

class WindowFindTest : public DrivenWindowTest {
    Q_OBJECT

    FindBar* bar() const { return w->find<FindBar>(QStringLiteral("localizar")); }
    QLineEdit* box() const { return w->find<QLineEdit>(QStringLiteral("texto_localizar")); }
    static void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    // What the bar says once every match is counted.
    QString count() const {
        if (!QTest::qWaitFor([this] { return bar()->counted(); }, 5000)) return QStringLiteral("<still counting>");
        return bar()->countText();
    }
    QLineEdit* replaceBox() const { return w->find<QLineEdit>(QStringLiteral("texto_substituir")); }
    QString replaceNote() const { return bar()->replaceNoteText(); }
    // Types a replacement in the row's box as the user would: a click in it, then the keys.
    void typeReplacement(const char* keys) const {
        QTest::mouseClick(replaceBox(), Qt::LeftButton);
        replaceBox()->selectAll();
        QTest::keyClicks(replaceBox(), keys);
    }
    // Puts the focus in the area as a click does, the caret at its start.
    void enter(TextArea* area) const {
        w->clickArea(area, QPoint(2, 4));
        area->setCaret(0);
    }

private slots:
    // Ctrl+F finds in the area the commands act on, whichever it is, as the user types.
    void ctrlFFindsInTheAreaTheCommandsActOn_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("area");
        QTest::newRow("the pad") << 0 << "Memo1";
        QTest::newRow("a note") << 1 << "anotacao3";
        QTest::newRow("a narrow note") << 1 << "anotacao6";
        QTest::newRow("the editor") << 1 << "anotacao_max";
        QTest::newRow("the locked history") << 2 << "historico";
    }

    void ctrlFFindsInTheAreaTheCommandsActOn() {
        QFETCH(int, page);
        QFETCH(QString, area);
        w->clickTab(page);
        TextArea* searched = w->area(area);
        if (area == "anotacao_max") {
            note(2)->setText(kText);
            w->doubleClickArea(note(2));  // the editor opens on note 2
        } else {
            searched->setText(kText);
        }
        enter(searched);
        const bool undoBefore = searched->isUndoAvailable();

        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), box());
        QTest::keyClicks(box(), "acao");
        QCOMPARE(selectionOf(searched), kFirst);
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        QCOMPARE(text(searched), QString::fromStdU16String(kText));
        QCOMPARE(searched->isUndoAvailable(), undoBefore);
        QCOMPARE(bar()->area(), searched);
        // The match in hand shows as selected though the box has the focus: in the colour of a
        // focused selection, above the letters (the last one is an "o"), even where an unfocused
        // selection has no colour of its own, as on Windows.
        QPalette palette = searched->palette();
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Base));
        searched->setPalette(palette);
        const QRect caret = searched->caretRect();
        const QImage shown = searched->viewport()->grab().toImage();
        QCOMPARE(shown.pixelColor(caret.left() - 2, caret.top() + 2),
                 searched->palette().color(QPalette::Active, QPalette::Highlight));
    }

    // Each letter narrows the same search, from where it began.
    void typingNarrowsTheSearchFromWhereItBegan() {
        note(1)->setText(u"casa casaco caso");
        enter(note(1));
        note(1)->setCaret(2);
        key(Qt::Key_F, Qt::ControlModifier);
        const std::pair<const char*, Range> steps[] = {
            {"c", {5, 6}}, {"a", {5, 7}}, {"s", {5, 8}}, {"o", {12, 16}}, {"x", {12, 16}}};
        for (const auto& [letter, selected] : steps) {
            QTest::keyClicks(box(), letter);
            QCOMPARE(selectionOf(note(1)), selected);
        }
        QCOMPARE(count(), QStringLiteral("Nenhum resultado"));
        QCOMPARE(box()->palette().color(QPalette::Base), QColor(255, 205, 205));
        key(Qt::Key_Backspace);
        QCOMPARE(count(), QStringLiteral("1 de 1"));
        QVERIFY(box()->palette().color(QPalette::Base) != QColor(255, 205, 205));
    }

    // Enter and F3 go on, Shift+Enter and Shift+F3 go back; past an end the search goes round
    // and says so.
    void nextAndPreviousGoRoundAndSaySo() {
        note(1)->setText(kText);
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        struct Step {
            int key;
            Qt::KeyboardModifiers modifiers;
            Range selected;
            const char* count;
            const char* note;
        };
        const Step steps[] = {
            {Qt::Key_Return, {}, kSecond, "2 de 3", ""},
            {Qt::Key_F3, {}, kThird, "3 de 3", ""},
            {Qt::Key_F3, {}, kFirst, "1 de 3", "Recomeçou do início"},
            {Qt::Key_F3, Qt::ShiftModifier, kThird, "3 de 3", "Recomeçou do fim"},
            {Qt::Key_Return, Qt::ShiftModifier, kSecond, "2 de 3", ""},
            {Qt::Key_Enter, {}, kThird, "3 de 3", ""},
        };
        for (const Step& step : steps) {
            key(step.key, step.modifiers);
            QCOMPARE(selectionOf(note(1)), step.selected);
            QCOMPARE(count(), QString::fromUtf8(step.count));
            QCOMPARE(bar()->noteText(), QString::fromUtf8(step.note));
        }
        // The buttons do what the keys do.
        w->click("localizar_proximo");
        QCOMPARE(selectionOf(note(1)), kFirst);
        w->click("localizar_anterior");
        QCOMPARE(selectionOf(note(1)), kThird);
        QCOMPARE(QApplication::focusWidget(), box());
    }

    // Esc hides the bar and gives the focus back to the area, the match selected; F3 then opens
    // the bar again and goes on.
    void escGivesTheFocusBackWithTheMatchSelected() {
        w->clickTab(0);
        w->area("Memo1")->setText(kText);
        enter(w->area("Memo1"));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "ACAO");
        key(Qt::Key_Return);
        key(Qt::Key_Escape);
        QVERIFY(!bar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), w->area("Memo1"));
        QCOMPARE(TForm1Probe::activeArea(*w->form), w->area("Memo1"));
        QCOMPARE(selectionOf(w->area("Memo1")), kSecond);

        key(Qt::Key_F3);  // the selection fills the box, and the search goes on from it
        QVERIFY(bar()->isVisible());
        QCOMPARE(box()->text(), QStringLiteral("AÇÃO"));
        QCOMPARE(count(), QStringLiteral("3 de 3"));
        QCOMPARE(selectionOf(w->area("Memo1")), kThird);

        // Without a selection, F3 and Shift+F3 go from the caret, on the words last looked for.
        for (const auto& [modifiers, selected] : {std::pair{Qt::NoModifier, kSecond}, {Qt::ShiftModifier, kFirst}}) {
            key(Qt::Key_Escape);
            w->area("Memo1")->setCaret(16);
            key(Qt::Key_F3, modifiers);
            QCOMPARE(selectionOf(w->area("Memo1")), selected);
        }
    }

    // A search through more text than one pass of the event loop reads goes on in passes: the
    // bar says it is searching, then selects what it found round the end.
    void aLongSearchGoesOnInPasses() {
        std::u16string text = u"acao no começo\r\n";
        text += std::u16string(3'000'000, u'x');
        w->clickTab(2);
        TextArea* history = w->area("historico");
        history->setText(text);
        enter(history);
        history->setCaret(1'000'000);
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        QCOMPARE(bar()->countText(), QStringLiteral("Procurando…"));
        QCOMPARE(selectionOf(history), Range(1'000'000, 1'000'000));
        QCOMPARE(count(), QStringLiteral("1 de 1"));
        QCOMPARE(selectionOf(history), Range(0, 4));
        QCOMPARE(bar()->noteText(), QStringLiteral("Recomeçou do início"));
        key(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(count(), QStringLiteral("1 de 1"));
        QCOMPARE(bar()->noteText(), QStringLiteral("Recomeçou do fim"));
        QTest::keyClicks(box(), "x");
        QCOMPARE(count(), QStringLiteral("Nenhum resultado"));
    }

    // A selection of one line fills the box, and the search starts on it.
    void selectionFillsTheBox() {
        note(1)->setText(kText);
        enter(note(1));
        note(1)->setSelection(20, 4);  // "AÇÃO"
        key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(box()->text(), QStringLiteral("AÇÃO"));
        QCOMPARE(box()->selectedText(), QStringLiteral("AÇÃO"));
        QCOMPARE(selectionOf(note(1)), kSecond);
        QCOMPARE(count(), QStringLiteral("2 de 3"));
    }

    // The option matches case and accents as they are.
    void exactOptionMatchesAsWritten() {
        note(1)->setText(kText);
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        box()->insert(QStringLiteral("ação"));  // typed: keyClicks knows no letters beyond ASCII
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        w->click("localizar_exato");
        QCOMPARE(count(), QStringLiteral("1 de 1"));
        QCOMPARE(selectionOf(note(1)), kFirst);
        key(Qt::Key_F3);
        QCOMPARE(selectionOf(note(1)), kFirst);
        QCOMPARE(bar()->noteText(), QStringLiteral("Recomeçou do início"));
    }

    // The locked history is searched as any area, and stays as it was: read-only, its text,
    // its file. Nothing of the search is stored anywhere.
    void lockedHistoryIsSearchedAndNothingIsWritten() {
        ScratchFolder::put("data/hist.nfl", "primeira a\xe7\xe3o\r\nsegunda A\xc7\xc3O\r\n");
        QVERIFY(restart());
        const QStringList files = ScratchFolder::entries();
        w->clickTab(2);
        TextArea* history = w->area("historico");
        QVERIFY(history->isReadOnly());
        enter(history);
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        key(Qt::Key_F3);
        QCOMPARE(selectionOf(history), Range(23, 27));
        QCOMPARE(count(), QStringLiteral("2 de 2"));
        key(Qt::Key_Escape);
        QVERIFY(history->isReadOnly());
        QVERIFY(!history->isUndoAvailable());
        QCOMPARE(ScratchFolder::entries(), files);
        QCOMPARE(ScratchFolder::bytesOf("data/hist.nfl"), QByteArray("primeira a\xe7\xe3o\r\nsegunda A\xc7\xc3O\r\n"));
    }

    // An edit of the area while the bar is open is counted again.
    void anEditIsCountedAgain() {
        note(1)->setText(kText);
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        note(1)->setFocus();
        note(1)->moveCaretToEnd();
        QTest::keyClicks(note(1), " ACAO");
        QCOMPARE(count(), QStringLiteral("4 resultados"));
        key(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selectionOf(note(1)), Range(40, 44));
        QCOMPARE(count(), QStringLiteral("4 de 4"));
    }

    // Clicking another area moves the search there; the marks go with it.
    void theSearchFollowsTheAreaTheUserEnters() {
        note(1)->setText(kText);
        note(2)->setText(u"uma acao");
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        enter(note(2));
        QCOMPARE(bar()->area(), note(2));
        QCOMPARE(count(), QStringLiteral("1 resultado"));
        key(Qt::Key_F3);
        QCOMPARE(selectionOf(note(2)), Range(4, 8));
        QCOMPARE(count(), QStringLiteral("1 de 1"));
    }

    // The box is light red exactly when nothing is found, in the bar and in the list alike, and
    // a needle of marks alone says so as any other; whole words count only whole words.
    void theBoxColourAndTheCountAreAlwaysTrue() {
        const QColor red(255, 205, 205);
        note(1)->setText(u"acao acaos cafe\u0301");
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "zz");
        QCOMPARE(count(), QStringLiteral("Nenhum resultado"));
        QCOMPARE(box()->palette().color(QPalette::Base), red);
        box()->setText(QStringLiteral("\u0301"));
        QCOMPARE(count(), QStringLiteral("Nenhum resultado"));
        QCOMPARE(box()->palette().color(QPalette::Base), red);
        box()->setText(QStringLiteral("acao"));
        QCOMPARE(count(), QStringLiteral("1 de 2"));
        QVERIFY(box()->palette().color(QPalette::Base) != red);
        w->click("localizar_palavra");
        QCOMPARE(count(), QStringLiteral("1 de 1"));
        box()->setText(QStringLiteral("cafe"));
        QCOMPARE(count(), QStringLiteral("1 de 1"));
        QCOMPARE(selectionOf(note(1)), Range(11, 16));  // the accent with its letter
        w->click("localizar_palavra");
        box()->setText(QStringLiteral("zz"));
        QCOMPARE(box()->palette().color(QPalette::Base), red);
        key(Qt::Key_Escape);

        note(2)->setText(u"uma acao");
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        box()->setText(QStringLiteral("acao"));
        QTRY_COMPARE(bar()->countText(), QStringLiteral("3 resultados"));
        QVERIFY(box()->palette().color(QPalette::Base) != red);
        box()->setText(QStringLiteral("zz"));
        QTRY_COMPARE(bar()->countText(), QStringLiteral("Nenhum resultado"));
        QCOMPARE(box()->palette().color(QPalette::Base), red);
    }

    // Ctrl+R and the bar's own button open the replace row, in every area the user may change;
    // "Substituir" replaces the match in hand and selects the next, "Substituir tudo" the rest,
    // each one undo step.
    void replacingInEveryEditableArea_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("the pad") << 0 << "Memo1" << false;
        QTest::newRow("a note") << 1 << "anotacao3" << false;
        QTest::newRow("a note, by the bar's button") << 1 << "anotacao3" << true;
        QTest::newRow("the editor") << 1 << "anotacao_max" << false;
        QTest::newRow("the unlocked history") << 2 << "historico" << false;
    }
    void replacingInEveryEditableArea() {
        QFETCH(int, page);
        QFETCH(QString, area);
        QFETCH(bool, byButton);
        w->clickTab(page);
        TextArea* changed = w->area(area);
        if (area == "anotacao_max") {
            note(2)->setText(kText);
            w->doubleClickArea(note(2));
        } else {
            changed->setText(kText);
        }
        if (area == "historico") w->click("destravado");
        enter(changed);
        if (byButton) {
            key(Qt::Key_F, Qt::ControlModifier);
            QVERIFY(!bar()->replaces());
            w->click("mostrar_substituir");
        } else {
            key(Qt::Key_R, Qt::ControlModifier);
        }
        QVERIFY(bar()->replaces());
        QVERIFY(replaceBox()->isVisible());
        QTest::keyClicks(box(), "acao");
        QCOMPARE(selectionOf(changed), kFirst);
        typeReplacement("feito");

        w->click("substituir");
        const QString once = "Reunião sobre feito\r\nAÇÃO já\r\nnada\r\nacao";
        QCOMPARE(text(changed), once);
        QCOMPARE(selectionOf(changed), Range(kSecond.first + 1, kSecond.second + 1));
        QCOMPARE(count(), QStringLiteral("1 de 2"));

        w->click("substituir_tudo");
        const QString all = "Reunião sobre feito\r\nfeito já\r\nnada\r\nfeito";
        QCOMPARE(text(changed), all);
        QCOMPARE(replaceNote(), QStringLiteral("2 substituições"));
        QCOMPARE(count(), QStringLiteral("Nenhum resultado"));

        // One undo takes the whole "Substituir tudo" back, the next the single one.
        changed->setFocus();
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(changed), once);
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(changed), QString::fromStdU16String(kText));
        if (area == "anotacao_max") {
            key(Qt::Key_Y, Qt::ControlModifier);
            w->doubleClickArea(changed);  // the editor closes: its text goes back to its note
            QCOMPARE(text(note(2)), once);
        }
    }

    // Where the area cannot change, the row says why, and nothing replaces anything.
    void replacingIsRefusedWhereTheAreaCannotChange_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("why");
        QTest::newRow("the locked history") << 2 << "historico"
                                            << "O histórico está bloqueado: desbloqueie-o para substituir.";
        QTest::newRow("a note locked for the run")
            << 1 << "anotacao5" << "Esta área está bloqueada nesta sessão: nada nela pode ser substituído.";
    }
    void replacingIsRefusedWhereTheAreaCannotChange() {
        QFETCH(int, page);
        QFETCH(QString, area);
        QFETCH(QString, why);
        w->clickTab(page);
        TextArea* refused = w->area(area);
        refused->restoreText(kText);
        if (area != "historico") refused->lockForRun(QStringLiteral("Não foi possível ler o arquivo."));
        QVERIFY(refused->isReadOnly());
        enter(refused);
        key(Qt::Key_R, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        QCOMPARE(selectionOf(refused), kFirst);  // finding still works
        QCOMPARE(replaceNote(), why);
        QVERIFY(!replaceBox()->isEnabled());
        bar()->replaceOne();
        bar()->replaceAll();
        QCOMPARE(text(refused), QString::fromStdU16String(kText));
        QVERIFY(!refused->isUndoAvailable());
        QCOMPARE(count(), QStringLiteral("1 de 3"));
        if (area == "historico") {  // unlocked, the same bar replaces
            w->click("destravado");
            enter(refused);
            key(Qt::Key_R, Qt::ControlModifier);
            QVERIFY(replaceBox()->isEnabled());
            QCOMPARE(replaceNote(), QString());
            typeReplacement("x");
            w->click("substituir_tudo");
            QCOMPARE(text(refused), QStringLiteral("Reunião sobre x\r\nx já\r\nnada\r\nx"));
        }
    }

    // The replacement's line breaks become CR LF as a paste's do, a lone CR too; the rest goes in
    // as typed, a character beyond the code page included: the saved bytes show it.
    void theBytesSavedAfterAReplace() {
        note(1)->setText(u"um X dois X");
        enter(note(1));
        key(Qt::Key_R, Qt::ControlModifier);
        QTest::keyClicks(box(), "x");
        QTest::mouseClick(replaceBox(), Qt::LeftButton);
        QApplication::clipboard()->setText(QString::fromUtf16(u"1\r\n2\r3\U0001F600"));
        QTest::keyClick(replaceBox(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(replaceBox()->text(), QString::fromUtf16(u"1\r\n2\r3\U0001F600"));
        w->click("substituir");
        QCOMPARE(replaceNote(), QString());
        w->click("substituir_tudo");
        QCOMPARE(replaceNote(), QStringLiteral("1 substituição"));
        QCOMPARE(text(note(1)), QString::fromUtf16(u"um 1\r\n2\r\n3\U0001F600 dois 1\r\n2\r\n3\U0001F600"));
        w->click("salvar");
        QCOMPARE(ScratchFolder::bytesOf("data/1.nfl"),
                 QByteArray("\xEF\xBB\xBFum 1\r\n2\r\n3\xF0\x9F\x98\x80 dois 1\r\n2\r\n3\xF0\x9F\x98\x80"));
    }

    // The typing limit of an area holds for a replacement as for a paste: past it, nothing changes.
    void aReplacementPastTheTypingLimitIsRefused() {
        note(1)->setText(u"a-b-c");
        note(1)->setTypingLimit(12);
        enter(note(1));
        key(Qt::Key_R, Qt::ControlModifier);
        QTest::keyClicks(box(), "-");
        typeReplacement("123456");
        w->click("substituir_tudo");
        QCOMPARE(text(note(1)), QStringLiteral("a-b-c"));
        QCOMPARE(replaceNote(), QStringLiteral("O texto passaria do tamanho que esta área aceita."));
        w->click("substituir");  // one fits
        QCOMPARE(text(note(1)), QStringLiteral("a123456b-c"));
        QCOMPARE(replaceNote(), QString());
        w->click("substituir");  // a second would not
        QCOMPARE(text(note(1)), QStringLiteral("a123456b-c"));
        QCOMPARE(replaceNote(), QStringLiteral("O texto passaria do tamanho que esta área aceita."));
        typeReplacement("12");
        w->click("substituir_tudo");
        QCOMPARE(text(note(1)), QStringLiteral("a123456b12c"));
    }

    // The bar lies over text alone, clear of every scroll bar and of the narrow notes, and what
    // it finds is scrolled out from under it.
    void theBarCoversNoControlAndNoMatch_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("area");
        QTest::newRow("the pad") << 0 << "Memo1";
        QTest::newRow("the lowest note") << 1 << "anotacao4";
        QTest::newRow("the editor") << 1 << "anotacao_max";
        QTest::newRow("the history") << 2 << "historico";
    }

    void theBarCoversNoControlAndNoMatch() {
        QFETCH(int, page);
        QFETCH(QString, area);
        std::u16string lines;
        for (int n = 1; n <= 120; ++n) lines += u"linha " + QString::number(n).toStdU16String() + u" com ação\r\n";
        w->clickTab(page);
        TextArea* searched = w->area(area);
        if (area == "anotacao_max") {
            note(4)->setText(lines);
            w->doubleClickArea(note(4));
        } else {
            searched->setText(lines);
        }
        enter(searched);
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(box(), "acao");
        const QRect barRect = bar()->geometry();

        for (QWidget* widget : w->form->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget == bar() || bar()->isAncestorOf(widget)) continue;
            if (!qobject_cast<QScrollBar*>(widget) && !qobject_cast<QAbstractButton*>(widget)) continue;
            const QRect place(widget->mapTo(w->form.get(), QPoint(0, 0)), widget->size());
            QVERIFY2(!place.intersects(barRect), qPrintable(widget->objectName() + " lies under the bar"));
        }
        for (const int n : {5, 6, 7, 8})
            QVERIFY(!QRect(note(n)->mapTo(w->form.get(), QPoint(0, 0)), note(n)->geometry().size()).intersects(barRect));

        for (int n = 0; n < 120; ++n) {
            key(Qt::Key_F3);
            const QRect caret = searched->caretRect().translated(searched->viewport()->mapTo(w->form.get(), QPoint(0, 0)));
            QVERIFY2(caret.bottom() < barRect.top(),
                     qPrintable(QStringLiteral("match %1 is drawn at %2, under the bar at %3")
                                    .arg(n + 1)
                                    .arg(caret.bottom())
                                    .arg(barRect.top())));
        }
    }

    // --- Finding everywhere ----------------------------------------------------------------

    void fillEveryPlace() const {
        note(1)->setText(u"ação um");
        note(6)->setText(u"nada\r\nAção seis");
        w->area("Memo1")->setText(u"acao pad");
        w->area("historico")->setText(u"linha\r\nhist AÇÃO e ação");
    }

    // Ctrl+Shift+F lists every match of every note, the pad and the history, each with its
    // line and the match marked; nothing moves until one is chosen.
    void everywhereListsEveryAreaWithTheMatchMarked() {
        fillEveryPlace();
        enter(note(2));
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(bar()->listsEverywhere());
        QVERIFY(w->find("resultados_localizar")->isVisible());
        QTest::keyClicks(box(), "acao");
        QTRY_COMPARE(bar()->countText(), QStringLiteral("5 resultados"));
        QCOMPARE(bar()->results(), (QStringList{
                                       "Anotação 1, linha 1: [ação] um",
                                       "Anotação 6, linha 2: [Ação] seis",
                                       "Conversão de texto, linha 1: [acao] pad",
                                       "Histórico, linha 2: hist [AÇÃO] e ação",
                                       "Histórico, linha 2: hist AÇÃO e [ação]",
                                   }));
        QCOMPARE(w->pages()->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), box());
        QCOMPARE(selectionOf(note(2)), Range(0, 0));
        QCOMPARE(text(note(1)), QStringLiteral("ação um"));

        key(Qt::Key_Escape);
        QVERIFY(!bar()->isVisible());
        QVERIFY(!w->find("resultados_localizar")->isVisible());
        QCOMPARE(QApplication::focusWidget(), note(2));
    }

    // From the keyboard alone: Down and Up move through the list, Enter takes the user there.
    void everywhereFromTheKeyboardAlone() {
        fillEveryPlace();
        enter(note(1));
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(box(), "acao");
        QTRY_COMPARE(bar()->countText(), QStringLiteral("5 resultados"));
        for (const int move : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down})
            key(move);
        key(Qt::Key_Return);
        QVERIFY(!bar()->isVisible());
        QCOMPARE(w->pages()->currentIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), w->area("historico"));
        QCOMPARE(selectionOf(w->area("historico")), Range(19, 23));
        QVERIFY(w->area("historico")->isReadOnly());
    }

    // More results than the list holds: it says so, and the user narrows the search.
    void everywhereStopsAtTheMostResults() {
        std::u16string many;
        for (int n = 0; n < FindBar::kMostResults + 200; ++n) many += u"ação ";
        w->area("historico")->setText(many);
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(box(), "acao");
        QTRY_COMPARE(bar()->countText(), QStringLiteral("Mais de %1 resultados").arg(FindBar::kMostResults));
        QCOMPARE(bar()->results().size(), FindBar::kMostResults);
        QTest::keyClicks(box(), "x");
        QTRY_COMPARE(bar()->countText(), QStringLiteral("Nenhum resultado"));
        QVERIFY(bar()->results().isEmpty());
    }

    // Going to a result moves the page and the focus as the user's own clicks would, so every
    // handler runs as it does for them: the same page, toolbar, active area, note widths,
    // editor and switcher after either.
    void everywhereGoesThereAsAClickWould_data() {
        QTest::addColumn<int>("result");   // in the list of fillEveryPlace's matches
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("clicked");  // what the user clicks on that page
        QTest::addColumn<bool>("fromEditor");  // the editor in front on note 3 first
        QTest::newRow("a wide note") << 0 << 1 << "anotacao1" << false;
        QTest::newRow("a narrow note") << 1 << 1 << "anotacao6" << false;
        QTest::newRow("the pad") << 2 << 0 << "Memo1" << false;
        QTest::newRow("the history") << 3 << 2 << "historico" << false;
        QTest::newRow("a note, the editor in front") << 1 << 1 << "a6" << true;
        QTest::newRow("the pad, the editor in front") << 2 << 0 << "Memo1" << true;
    }

    void everywhereGoesThereAsAClickWould() {
        QFETCH(int, result);
        QFETCH(int, page);
        QFETCH(QString, clicked);
        QFETCH(bool, fromEditor);
        const auto prepare = [&] {
            fillEveryPlace();
            note(3)->setText(u"três");
            if (fromEditor) w->doubleClickArea(note(3));
        };
        const auto state = [&] {
            QStringList seen;
            seen << QString::number(w->pages()->currentIndex())
                 << QApplication::focusWidget()->objectName()
                 << TForm1Probe::activeArea(*w->form)->objectName();
            for (auto* button : w->find("Panel1")->findChildren<QAbstractButton*>())
                if (button->isVisible()) seen << button->objectName();
            for (int n = 1; n <= 8; ++n) seen << QString::number(note(n)->geometry().width());
            seen << QString::number(w->find("painel_max")->isVisible());
            for (int n = 1; n <= 8; ++n)
                if (w->shows(QStringLiteral("a%1").arg(n), QStringLiteral("%1_e").arg(board::kDigitNames[n])))
                    seen << QStringLiteral("switcher on %1").arg(n);
            return seen;
        };

        // The user's own way there.
        prepare();
        if (w->pages()->currentIndex() != page) w->clickTab(page);
        if (clicked.startsWith("a") && !clicked.startsWith("anotacao"))
            w->click(clicked);
        else
            w->clickArea(w->area(clicked));
        const QStringList clickedThere = state();

        QVERIFY(restart());
        prepare();
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(box(), "acao");
        QTRY_COMPARE(bar()->countText(), QStringLiteral("5 resultados"));
        for (int n = 0; n < result; ++n) key(Qt::Key_Down);
        key(Qt::Key_Return);
        QCOMPARE(state(), clickedThere);
        const Range expected[] = {{0, 4}, {6, 10}, {0, 4}, {12, 16}};
        QCOMPARE(selectionOf(qobject_cast<TextArea*>(QApplication::focusWidget())), expected[result]);
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowFindTest)
#include "window_find_test.moc"
