// A randomized differential test of TextArea: random typing, Enter, Shift+Enter, Backspace,
// Delete, caret moves, selections, cut, copy, paste of text with CR and LF, undo/redo and
// program changes. After every step the content equals an independent reference, the view
// equals the projection of the content, undo and redo land on states seen before, and copy
// puts the exact content on the clipboard. No step may need the repair that reads the content
// back from the view.
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <random>
#include <set>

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

}  // namespace

class TextAreaRandomTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TextArea> area;
    std::mt19937 random;
    std::u16string expected;              // the reference content
    std::set<std::u16string> seen;        // states undo and redo may land on

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::u16string randomText(int maxLength) {
        static const char16_t* const pieces[] = {u"a", u"b", u"é", u" ", u"\r", u"\n", u"\r\n",
                                                 u"\U0001F600", u"\u2028", u"xyz"};
        std::u16string s;
        for (int i = pick(maxLength + 1); i > 0; --i) s += pieces[pick(int(std::size(pieces)))];
        return s;
    }

    // A view position: anywhere, or often right beside a lone CR or LF, where deleting and
    // inserting can make a lone CR and a lone LF neighbours.
    int somePosition() {
        const QString view = area->document()->toRawText();
        std::vector<int> beside;
        for (int i = 0; i < view.size(); ++i)
            if (view[i] == QChar(0xFFF0)) beside.push_back(i + 1);
            else if (view[i] == QChar(0xFFF1)) beside.push_back(i);
        if (!beside.empty() && pick(3) > 0) return beside[std::size_t(pick(int(beside.size())))];
        return pick(int(view.size()) + 1);
    }

    // The selection in content indexes, worked out from the view alone.
    std::pair<std::size_t, std::size_t> selection() const {
        const QString view = area->document()->toRawText();
        const QTextCursor c = area->textCursor();
        return {reference::modelIndex(view, c.selectionStart()),
                reference::modelIndex(view, c.selectionEnd())};
    }

    void replaceSelection(std::u16string_view with) {
        const auto [from, to] = selection();
        expected.replace(from, to - from, with);
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(area.get(), Qt::Key(k), modifiers);
    }

    // One random step; returns false when the step may land on any state seen before.
    bool step() {
        switch (pick(16)) {
            case 0:
            case 1: {
                static const char* const typed[] = {"a", "b", " ", "\xC3\xA9"};
                const QString text = QString::fromUtf8(typed[pick(4)]);
                replaceSelection(text.toStdU16String());
                // Typed as a key with its text, as a keyboard layout with the letter sends it.
                QTest::sendKeyEvent(QTest::Click, area.get(), Qt::Key_unknown, text, Qt::NoModifier);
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
            case 5: {
                static const int moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
                                            Qt::Key_Up, Qt::Key_Down};
                key(moves[pick(6)], pick(2) ? Qt::ShiftModifier : Qt::NoModifier);
                return true;
            }
            case 6: {  // a selection made with the mouse, either way round
                QTextCursor c = area->textCursor();
                c.setPosition(somePosition());
                c.setPosition(somePosition(), QTextCursor::KeepAnchor);
                area->setTextCursor(c);
                return true;
            }
            case 7: {
                const auto [from, to] = selection();
                key(Qt::Key_C, Qt::ControlModifier);
                if (from != to)
                    [&, from = from, to = to] {
                        QCOMPARE(QApplication::clipboard()->text(),
                                 reference::clipboardText(std::u16string_view(expected).substr(from, to - from)));
                    }();
                return true;
            }
            case 8: {
                const auto [from, to] = selection();
                const QString clipboardBefore = QApplication::clipboard()->text();
                key(Qt::Key_X, Qt::ControlModifier);
                if (from != to) {
                    [&, from = from, to = to] {
                        QCOMPARE(QApplication::clipboard()->text(),
                                 reference::clipboardText(std::u16string_view(expected).substr(from, to - from)));
                    }();
                    expected.erase(from, to - from);
                } else {
                    [&] { QCOMPARE(QApplication::clipboard()->text(), clipboardBefore); }();
                }
                return true;
            }
            case 9:
            case 10: {
                const std::u16string text = randomText(6);
                QApplication::clipboard()->setText(q(text));
                if (!text.empty()) replaceSelection(reference::rewriteBreaks(text));
                key(Qt::Key_V, Qt::ControlModifier);
                return true;
            }
            case 11:
            case 12:
                key(Qt::Key_Z, Qt::ControlModifier);
                return false;
            case 13:
                key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                return false;
            case 14: {  // a program append, often of a line ending in a lone CR
                std::u16string line = randomText(4);
                if (pick(2)) line += u'\r';
                reference::appendLine(expected, line);
                area->appendLine(line);
                seen.clear();
                return true;
            }
            default: {
                const std::u16string text = randomText(8);
                const std::u16string rewritten = reference::rewriteBreaks(text);
                if (rewritten != expected) seen.clear();
                expected = rewritten;
                area->setText(text);
                return true;
            }
        }
    }

private slots:
    void init() {
        // The repair logs a warning: every edit must be followed without it.
        QTest::failOnWarning(QRegularExpression("read back from the view"));
        area = std::make_unique<TextArea>();
        area->resize(300, 150);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        area->setFocus();
        expected.clear();
        seen = {expected};
    }
    void cleanup() { area.reset(); }

    void contentAndViewFollowEveryUserAndProgramStep_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed = 1; seed <= 16; ++seed)
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
    void contentAndViewFollowEveryUserAndProgramStep() {
        QFETCH(unsigned, seed);
        random.seed(seed);
        for (int i = 0; i < 3000; ++i) {
            const std::u16string before = area->text();
            const bool checkable = step();
            if (QTest::currentTestFailed()) QFAIL(qPrintable(QString("at step %1").arg(i)));
            if (checkable) {
                QVERIFY2(area->text() == expected,
                         qPrintable(QString("step %1: content %2, expected %3 (before %4)")
                                        .arg(i)
                                        .arg(reference::projection(area->text()).toHtmlEscaped())
                                        .arg(reference::projection(expected).toHtmlEscaped())
                                        .arg(reference::projection(before).toHtmlEscaped())));
            } else {
                QVERIFY2(seen.contains(area->text()), qPrintable(QString("step %1: undo/redo left a new state").arg(i)));
                expected = area->text();
            }
            seen.insert(expected);
            QCOMPARE(area->document()->toRawText(), reference::projection(expected));
        }
    }
};

QTEST_MAIN(TextAreaRandomTest)
#include "textarea_random_test.moc"
