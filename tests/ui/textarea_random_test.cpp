// SPDX-License-Identifier: GPL-3.0-or-later
// A randomized differential test of TextArea: random typing, Enter, Shift+Enter, Backspace,
// Delete, word deletes, caret moves, clicks and selections, cut, copy, paste of another
// program's text with CR and LF and of the area's own exact text, input method commits,
// undo/redo and program changes. After every step the text equals an independent reference,
// the caret and the selection stand on positions of the text, the caret is in sight on its
// line, the model's invariants hold,
// undo and redo land on states seen before, and copy puts the exact text on the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <memory>
#include <random>
#include <set>
#include <stdexcept>

#include "reference.h"
#include "textarea/TextArea.h"

using quillmark::TextArea;
namespace reference = quillmark::reference;

namespace {

QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// How many characters Backspace removes before index k, and Delete after it: a whole line
// break, a whole surrogate pair, or one character.
std::size_t unitBefore(const std::u16string& m, std::size_t k) {
    if (k >= 2 && m[k - 2] == u'\r' && m[k - 1] == u'\n') return 2;
    if (k >= 2 && isLow(m[k - 1]) && isHigh(m[k - 2])) return 2;
    return k >= 1 ? 1 : 0;
}
std::size_t unitAfter(const std::u16string& m, std::size_t k) {
    if (k + 1 < m.size() && m[k] == u'\r' && m[k + 1] == u'\n') return 2;
    if (k + 1 < m.size() && isHigh(m[k]) && isLow(m[k + 1])) return 2;
    return k < m.size() ? 1 : 0;
}

// Whether the caret may stand at k: never inside a CR LF or a surrogate pair.
bool isCaretPosition(std::u16string_view m, std::size_t k) {
    if (k > m.size()) return false;
    if (k == 0 || k == m.size()) return true;
    if (m[k - 1] == u'\r' && m[k] == u'\n') return false;
    return !(isHigh(m[k - 1]) && isLow(m[k]));
}

// A text for a failure message: breaks and anything outside ASCII spelled out.
QString shown(std::u16string_view m) {
    QString out;
    for (const char16_t c : m) {
        if (c == u'\r')
            out += "\\r";
        else if (c == u'\n')
            out += "\\n";
        else if (c < 0x20 || c > 0x7E)
            out += QString("\\u%1").arg(unsigned(c), 4, 16, QChar('0'));
        else
            out += QChar(c);
    }
    return out;
}

QByteArray utf16Bytes(std::u16string_view s) {
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size() * 2));
}

}  // namespace

class TextAreaRandomTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TextArea> area;
    std::mt19937 random;
    std::u16string expected;         // the reference text
    std::set<std::u16string> seen;   // states undo and redo may land on
    std::u16string clipboard;        // what a paste of the clipboard inserts
    bool longLines = false;          // whether the program steps give long lines
    const char* lastStep = "";       // what the step did, for the failure messages

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    std::u16string text() const { return std::u16string(area->text()); }

    std::u16string randomText(int maxLength) {
        static const char16_t* const pieces[] = {u"a", u"b", u"é", u" ", u"\r", u"\n", u"\r\n",
                                                 u"\U0001F600", u"\u2028", u"\uFFF0", u"xyz"};
        std::u16string s;
        for (int i = pick(maxLength + 1); i > 0; --i) s += pieces[pick(int(std::size(pieces)))];
        return s;
    }

    // A text a program step gives: short, or with a line long enough to be laid out in chunks.
    std::u16string programText() {
        if (!longLines) return randomText(8);
        static const char16_t* const words[] = {u"lorem ", u"ipsum", u" ", u"\U0001F600", u"dolor ", u"sit\r"};
        std::u16string s = randomText(3);
        for (int n = 1000 + pick(2000); n > 0; n -= 5) s += words[pick(int(std::size(words)))];
        return s + randomText(3);
    }

    // A position: anywhere, or often right beside a lone CR or LF, where deleting and
    // inserting can make a lone CR and a lone LF neighbours.
    std::size_t somePosition() {
        const std::u16string m = text();
        std::vector<std::size_t> beside;
        for (std::size_t i = 0; i < m.size(); ++i) {
            const bool crOfBreak = m[i] == u'\r' && i + 1 < m.size() && m[i + 1] == u'\n';
            const bool lfOfBreak = m[i] == u'\n' && i > 0 && m[i - 1] == u'\r';
            if (m[i] == u'\r' && !crOfBreak)
                beside.push_back(i + 1);
            else if (m[i] == u'\n' && !lfOfBreak)
                beside.push_back(i);
        }
        if (!beside.empty() && pick(3) > 0) return beside[std::size_t(pick(int(beside.size())))];
        return std::size_t(pick(int(m.size()) + 1));
    }

    std::pair<std::size_t, std::size_t> selection() const { return {area->selectionStart(), area->selectionEnd()}; }

    void replaceSelection(std::u16string_view with) {
        const auto [from, to] = selection();
        expected.replace(from, to - from, with);
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(area.get(), Qt::Key(k), modifiers);
    }

    // The clipboard after a copy or a cut of [from, to) of the text before it.
    void checkClipboard(const std::u16string& before, std::size_t from, std::size_t to) {
        const std::u16string_view selected = std::u16string_view(before).substr(from, to - from);
        QCOMPARE(QApplication::clipboard()->text(), reference::clipboardText(selected));
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr);
        QCOMPARE(data->data(QString::fromLatin1(TextArea::kExactTextFormat)), utf16Bytes(selected));
        clipboard = std::u16string(selected);
    }

    // A word delete removes a range that ends (Ctrl+Backspace) or starts (Ctrl+Delete) at the
    // caret, or the selection.
    void checkWordDelete(bool backwards, std::size_t from, std::size_t to) {
        if (from != to) {
            expected.erase(from, to - from);
            return;
        }
        const std::u16string now = text();
        QVERIFY(now.size() <= expected.size());
        const std::size_t removed = expected.size() - now.size();
        const std::size_t start = backwards ? from - std::min(from, removed) : from;
        QCOMPARE(area->caret(), start);
        expected.erase(start, removed);
    }

    // One random step; returns false when the step may land on any state seen before.
    bool step() {
        const int kind = pick(22);
        static const char* const names[] = {"typing", "typing", "Enter", "Backspace", "Delete", "a move", "a move",
                                            "a selection", "a click", "copy", "cut", "paste of another program's text",
                                            "paste of another program's text", "paste of the clipboard", "a word delete",
                                            "an input method", "undo", "undo", "redo", "an append", "restore text",
                                            "set text"};
        lastStep = names[kind];
        switch (kind) {
            case 0:
            case 1: {
                static const char* const typed[] = {"a", "b", " ", "\xC3\xA9"};
                const QString typedText = QString::fromUtf8(typed[pick(4)]);
                replaceSelection(typedText.toStdU16String());
                // Typed as a key with its text, as a keyboard layout with the letter sends it.
                QTest::sendKeyEvent(QTest::Click, area.get(), Qt::Key_unknown, typedText, Qt::NoModifier);
                return true;
            }
            case 2:
                replaceSelection(u"\r\n");
                key(Qt::Key_Return, pick(2) ? Qt::ShiftModifier : Qt::NoModifier);
                return true;
            case 3: {
                auto [from, to] = selection();
                if (from == to) from -= unitBefore(expected, from);
                expected.erase(from, to - from);
                key(Qt::Key_Backspace);
                return true;
            }
            case 4: {
                auto [from, to] = selection();
                if (from == to) to += unitAfter(expected, to);
                expected.erase(from, to - from);
                key(Qt::Key_Delete);
                return true;
            }
            case 5:
            case 6: {
                static const int moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
                                            Qt::Key_Up,   Qt::Key_Down,  Qt::Key_PageUp, Qt::Key_PageDown};
                Qt::KeyboardModifiers modifiers = pick(2) ? Qt::ShiftModifier : Qt::NoModifier;
                if (pick(4) == 0) modifiers |= Qt::ControlModifier;  // by words, to the ends
                key(moves[pick(int(std::size(moves)))], modifiers);
                return true;
            }
            case 7: {  // a selection either way round
                const std::size_t anchor = somePosition();
                const std::size_t caret = somePosition();
                area->setCaret(anchor);
                area->setCaret(caret, true);
                return true;
            }
            case 8: {  // a click, or a Shift+click, anywhere in the area
                const QPoint at(pick(area->viewport()->width()), pick(area->viewport()->height()));
                QTest::mouseClick(area->viewport(), Qt::LeftButton, pick(2) ? Qt::ShiftModifier : Qt::NoModifier, at);
                return true;
            }
            case 9: {
                const auto [from, to] = selection();
                key(Qt::Key_C, Qt::ControlModifier);
                if (from != to) checkClipboard(expected, from, to);
                return true;
            }
            case 10: {
                const auto [from, to] = selection();
                const QString before = QApplication::clipboard()->text();
                key(Qt::Key_X, Qt::ControlModifier);
                if (from != to) {
                    checkClipboard(expected, from, to);
                    expected.erase(from, to - from);
                } else {
                    [&] { QCOMPARE(QApplication::clipboard()->text(), before); }();
                }
                return true;
            }
            case 11:
            case 12: {  // another program's text
                const std::u16string other = randomText(6);
                QApplication::clipboard()->setText(q(other));
                clipboard = reference::rewriteBreaks(other);
                if (!clipboard.empty()) replaceSelection(clipboard);
                key(Qt::Key_V, Qt::ControlModifier);
                return true;
            }
            case 13:  // whatever is on the clipboard: often this area's own exact text
                if (!clipboard.empty()) replaceSelection(clipboard);
                key(Qt::Key_V, Qt::ControlModifier);
                return true;
            case 14: {
                const bool backwards = pick(2);
                const auto [from, to] = selection();
                key(backwards ? Qt::Key_Backspace : Qt::Key_Delete, Qt::ControlModifier);
                checkWordDelete(backwards, from, to);
                return true;
            }
            case 15: {
                static const char16_t* const committed[] = {u"é", u"\U0001F600", u"ab", u""};
                const std::u16string commit = committed[pick(int(std::size(committed)))];
                QInputMethodEvent composing(QStringLiteral("xy"), {});
                QApplication::sendEvent(area.get(), &composing);
                QInputMethodEvent committing;
                committing.setCommitString(q(commit));
                if (!commit.empty()) replaceSelection(commit);
                QApplication::sendEvent(area.get(), &committing);
                return true;
            }
            case 16:
            case 17:
                key(Qt::Key_Z, Qt::ControlModifier);
                return false;
            case 18:
                key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                return false;
            case 19: {  // a program append, often of a line ending in a lone CR
                std::u16string line = randomText(4);
                if (pick(2)) line += u'\r';
                reference::appendLine(expected, line);
                area->appendLine(line);
                seen.clear();
                return true;
            }
            case 20: {  // a text put back exactly
                const std::u16string exact = programText();
                if (exact != expected) seen.clear();
                expected = exact;
                area->restoreText(exact);
                return true;
            }
            default: {
                const std::u16string given = programText();
                const std::u16string rewritten = reference::rewriteBreaks(given);
                if (rewritten != expected) seen.clear();
                expected = rewritten;
                area->setText(given);
                return true;
            }
        }
    }

    // The caret and the selection on positions of the text, and the model's own invariants.
    void checkArea(int i) {
        const std::u16string now = text();
        const std::size_t caret = area->caret();
        const std::size_t start = area->selectionStart(), end = area->selectionEnd();
        QVERIFY2(start <= end && end <= now.size() && (caret == start || caret == end),
                 qPrintable(QString("step %1: selection %2..%3, caret %4 in %5").arg(i).arg(start).arg(end).arg(caret).arg(now.size())));
        QVERIFY2(isCaretPosition(now, start) && isCaretPosition(now, end),
                 qPrintable(QString("step %1: selection %2..%3 inside a break or a pair of %4").arg(i).arg(start).arg(end).arg(shown(now))));
        QCOMPARE(area->hasSelection(), start != end);
        QCOMPARE(q(area->selectedText()), q(std::u16string_view(now).substr(start, end - start)));
        QCOMPARE(area->size(), now.size());
        try {
            area->model().check();
        } catch (const std::logic_error& e) {
            QFAIL(qPrintable(QString("step %1: %2").arg(i).arg(e.what())));
        }
        // The caret in sight, on its own line.
        const QRect drawn = area->caretRect();
        QVERIFY2(area->viewport()->rect().contains(drawn.center()),
                 qPrintable(QString("step %1 (%2): caret %3 drawn out of sight").arg(i).arg(lastStep).arg(caret)));
        // A click where the caret is drawn lands on it, or beside it across characters that
        // take no room (lone CR and LF, the characters shown as placeholders).
        const std::size_t clicked = area->positionAt(QPoint(drawn.x(), drawn.center().y()));
        const auto noRoom = [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\u2028' || (c >= 0xFFF0 && c <= 0xFFF8); };
        for (std::size_t k = std::min(clicked, caret); k < std::max(clicked, caret); ++k)
            QVERIFY2(noRoom(now[k]), qPrintable(QString("step %1 (%2): a click at the caret %3 gives %4 in %5")
                                                    .arg(i).arg(lastStep).arg(caret).arg(clicked).arg(shown(now))));
        std::size_t breaks = 0;
        for (std::size_t k = 0; k + 1 < now.size(); ++k) breaks += now[k] == u'\r' && now[k + 1] == u'\n';
        QCOMPARE(area->lineCount(), breaks + 1);
    }

private slots:
    void init() {
        area = std::make_unique<TextArea>();
        area->resize(300, 150);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        area->setFocus();
        expected.clear();
        clipboard.clear();
        QApplication::clipboard()->clear();
        seen = {expected};
    }
    void cleanup() { area.reset(); }

    void textFollowsEveryUserAndProgramStep_data() {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("chunked");
        for (unsigned seed = 1; seed <= 16; ++seed)
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed << false;
        for (unsigned seed = 1; seed <= 8; ++seed)
            QTest::newRow(qPrintable(QString("long lines, seed %1").arg(seed))) << seed << true;
    }
    void textFollowsEveryUserAndProgramStep() {
        QFETCH(unsigned, seed);
        QFETCH(bool, chunked);
        random.seed(seed);
        longLines = chunked;
        if (longLines) {
            expected = programText();
            area->restoreText(expected);
            seen = {expected};
        }
        for (int i = 0; i < 3000; ++i) {
            const std::u16string before = text();
            const bool checkable = step();
            if (QTest::currentTestFailed()) QFAIL(qPrintable(QString("at step %1").arg(i)));
            const std::u16string now = text();
            if (checkable) {
                QVERIFY2(now == expected, qPrintable(QString("step %1 (%2): text %3, expected %4 (before %5)")
                                                         .arg(i)
                                                         .arg(lastStep)
                                                         .arg(shown(now), shown(expected), shown(before))));
            } else {
                QVERIFY2(seen.contains(now), qPrintable(QString("step %1: undo/redo left a new state %2 (before %3)")
                                                            .arg(i)
                                                            .arg(shown(now), shown(before))));
                expected = now;
            }
            seen.insert(expected);
            checkArea(i);
            if (QTest::currentTestFailed()) return;
        }
    }
};

QTEST_MAIN(TextAreaRandomTest)
#include "textarea_random_test.moc"
