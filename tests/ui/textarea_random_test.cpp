// SPDX-License-Identifier: GPL-3.0-or-later
// A randomized differential test of TextArea: random typing, Enter, Shift+Enter, Backspace,
// Delete, word deletes, caret moves, clicks, double-clicks and word drags, selections, cut, copy,
// paste of another program's text with CR and LF and of the area's own exact text, input method
// commits, undo/redo and program changes, over text with characters built of several code points.
// After every step the text, the caret and the anchor equal those of an independent model of
// what each key and click does (clusters from QTextBoundaryFinder, words as runs of one class);
// where the layout decides (which character a click hits, the column Up and Down keep), the model
// takes the area's answer to the layout's question and checks the rest. The caret is in sight on
// its line, the model's invariants hold, undo and redo land on states seen before, and copy puts
// the exact text on the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBoundaryFinder>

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

// How many characters Backspace removes before index k: a whole line break, a whole surrogate
// pair, or one character (a mark typed last goes alone).
std::size_t unitBefore(const std::u16string& m, std::size_t k) {
    if (k >= 2 && m[k - 2] == u'\r' && m[k - 1] == u'\n') return 2;
    if (k >= 2 && isLow(m[k - 1]) && isHigh(m[k - 2])) return 2;
    return k >= 1 ? 1 : 0;
}

// Whether the caret may stand at k: never inside a CR LF or a surrogate pair.
bool isCaretPosition(std::u16string_view m, std::size_t k) {
    if (k > m.size()) return false;
    if (k == 0 || k == m.size()) return true;
    if (m[k - 1] == u'\r' && m[k] == u'\n') return false;
    return !(isHigh(m[k - 1]) && isLow(m[k]));
}

// The model of caret motion: lines end at CR LF, whose CR LF is one step and never holds the
// caret; inside a line the caret stops at grapheme cluster boundaries.
struct Motion {
    const std::u16string& m;

    std::vector<std::size_t> lineStarts() const {
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 0; i + 1 < m.size(); ++i)
            if (m[i] == u'\r' && m[i + 1] == u'\n') starts.push_back(i + 2);
        return starts;
    }
    std::size_t lineOf(std::size_t p) const {
        const auto starts = lineStarts();
        return std::size_t(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin()) - 1;
    }
    std::size_t lineCount() const { return lineStarts().size(); }
    std::size_t start(std::size_t line) const { return lineStarts()[line]; }
    // Where the line's text ends, before its CR LF.
    std::size_t shownEnd(std::size_t line) const {
        const auto starts = lineStarts();
        return line + 1 < starts.size() ? starts[line + 1] - 2 : m.size();
    }
    // A position put where the caret may stand: out of a CR LF to the next line, out of a pair.
    std::size_t snap(std::size_t p) const {
        p = std::min(p, m.size());
        const std::size_t line = lineOf(p);
        if (p > shownEnd(line)) return start(line + 1);
        if (p > 0 && p < m.size() && isLow(m[p]) && isHigh(m[p - 1])) return p + 1;
        return p;
    }
    // The cluster boundaries of a line, its ends included. Qt's finder is asked about each run
    // of one script apart: given a line of several, the rules of Thai or Devanagari cut emoji
    // sequences and surrogate pairs beside them. A mark, a joiner or a pair's second half has
    // no script of its own.
    std::vector<std::size_t> boundaries(std::size_t line) const {
        const std::size_t from = start(line), to = shownEnd(line);
        const auto script = [&](std::size_t i) -> int {
            const char16_t c = m[i];
            if (isLow(c) || QChar(c).isMark()) return -1;
            const QChar::Script s = isHigh(c) && i + 1 < to ? QChar::script(QChar::surrogateToUcs4(c, m[i + 1])) : QChar::script(char32_t(c));
            return s == QChar::Script_Inherited ? -1 : int(s);
        };
        std::vector<std::size_t> out{from};
        for (std::size_t a = from; a < to;) {
            int run = script(a);
            std::size_t b = a + 1;
            for (; b < to && (script(b) < 0 || run < 0 || script(b) == run); ++b)
                if (run < 0) run = script(b);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(m.data() + a),
                                       qsizetype(b - a));
            for (qsizetype at = finder.toNextBoundary(); at > 0 && std::size_t(at) < b - a; at = finder.toNextBoundary())
                out.push_back(a + std::size_t(at));
            out.push_back(b);
            a = b;
        }
        return out;
    }
    std::size_t next(std::size_t p) const {
        const std::size_t line = lineOf(p);
        if (p >= shownEnd(line)) return line + 1 < lineCount() ? start(line + 1) : p;
        const auto b = boundaries(line);
        return *std::upper_bound(b.begin(), b.end(), p);
    }
    std::size_t previous(std::size_t p) const {
        const std::size_t line = lineOf(p);
        if (p <= start(line)) return line > 0 ? shownEnd(line - 1) : 0;
        const auto b = boundaries(line);
        return *(std::lower_bound(b.begin(), b.end(), p) - 1);
    }
    std::size_t clusterStart(std::size_t p) const {
        const auto b = boundaries(lineOf(p));
        return *(std::upper_bound(b.begin(), b.end(), p) - 1);
    }
    std::size_t clusterEnd(std::size_t p) const {
        const auto b = boundaries(lineOf(p));
        return *std::lower_bound(b.begin(), b.end(), p);
    }
    // Words: runs of one class, spaces, word characters (letters, digits, marks, _ and
    // anything beyond the Basic Multilingual Plane) or others.
    int classOf(std::size_t p) const {
        const char16_t c = m[p];
        if (c == u'\r' || c == u'\n' || QChar(c).isSpace()) return 0;
        if (QChar::isSurrogate(c) || QChar(c).isLetterOrNumber() || QChar(c).isMark() || c == u'_') return 1;
        return 2;
    }
    std::size_t nextWord(std::size_t p) const {
        const std::size_t end = shownEnd(lineOf(p));
        if (p >= end) return next(p);
        const int first = classOf(p);
        if (first != 0) {
            while (p < end && classOf(p) == first) ++p;
            p = clusterEnd(p);
        }
        while (p < end && classOf(p) == 0) ++p;
        return clusterEnd(p);
    }
    std::size_t previousWord(std::size_t p) const {
        const std::size_t from = start(lineOf(p));
        if (p <= from) return previous(p);
        while (p > from && classOf(p - 1) == 0) --p;
        if (p == from) return p;
        const int run = classOf(p - 1);
        while (p > from && classOf(p - 1) == run) --p;
        return clusterStart(p);
    }
    // What a double-click on the character at p selects: its run, or on the space right after
    // a word (or past the line's end) that word.
    std::pair<std::size_t, std::size_t> wordAt(std::size_t p) const {
        const std::size_t line = lineOf(p), from = start(line), end = shownEnd(line);
        if (from == end) return {from, from};
        p = std::clamp(p, from, end - 1);
        if (p > from && classOf(p) == 0 && classOf(p - 1) != 0) --p;
        const int run = classOf(p);
        std::size_t a = p, b = p + 1;
        while (a > from && classOf(a - 1) == run) --a;
        while (b < end && classOf(b) == run) ++b;
        return {clusterStart(a), clusterEnd(b)};
    }
};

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
    std::size_t caret = 0, anchor = 0;  // the model's
    bool longLines = false;          // whether the program steps give long lines
    const char* lastStep = "";       // what the step did, for the failure messages

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    std::u16string text() const { return std::u16string(area->text()); }

    std::u16string randomText(int maxLength) {
        // Characters of several code points among them: a letter and its mark (and a mark
        // alone, which joins what is before it), emoji joined by ZWJ, a flag, Thai, Hangul jamo,
        // a Devanagari conjunct.
        static const char16_t* const pieces[] = {u"a", u"b", u"é", u" ", u"\r", u"\n", u"\r\n",
                                                 u"\U0001F600", u"\u2028", u"\uFFF0", u"xyz", u",", u"e\u0301",
                                                 u"\u0301", u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                                 u"\U0001F1E7\U0001F1F7", u"\u0E01\u0E33", u"\u1112\u1161\u11AB",
                                                 u"\u0915\u094D\u0937"};
        std::u16string s;
        for (int i = pick(maxLength + 1); i > 0; --i) s += pieces[pick(int(std::size(pieces)))];
        return s;
    }

    // A text a program step gives: short, or with a line long enough to be laid out in chunks.
    std::u16string programText() {
        if (!longLines) return randomText(8);
        static const char16_t* const words[] = {u"lorem ", u"ipsum", u" ", u"\U0001F600", u"dolor ", u"sit\r",
                                                u"cafe\u0301 "};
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

    std::pair<std::size_t, std::size_t> selection() const { return {std::min(caret, anchor), std::max(caret, anchor)}; }
    Motion motion() const { return Motion{expected}; }
    std::size_t areaAnchor() const {
        return area->caret() == area->selectionStart() ? area->selectionEnd() : area->selectionStart();
    }

    // [from, to) of the model's text replaced, the caret after what came in.
    void replace(std::size_t from, std::size_t to, std::u16string_view with) {
        expected.replace(from, to - from, with);
        caret = anchor = motion().snap(from + with.size());
    }
    void replaceSelection(std::u16string_view with) {
        const auto [from, to] = selection();
        replace(from, to, with);
    }
    void moveTo(std::size_t to, bool extend) {
        caret = to;
        if (!extend) anchor = caret;
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, area->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(area->viewport(), &event);
    }

    // A move by keys; where the layout decides the column (Up, Down, a page), the area's
    // answer, if it is a caret's place on the right line.
    void moveByKey(int k, Qt::KeyboardModifiers modifiers) {
        const bool shift = modifiers & Qt::ShiftModifier, ctrl = modifiers & Qt::ControlModifier;
        const Motion mo = motion();
        const auto [from, to] = selection();
        const std::size_t line = mo.lineOf(caret), last = mo.lineCount() - 1;
        key(k, modifiers);
        switch (k) {
            case Qt::Key_Right:
                return moveTo(ctrl ? mo.nextWord(caret) : from != to && !shift ? to : mo.next(caret), shift);
            case Qt::Key_Left:
                return moveTo(ctrl ? mo.previousWord(caret) : from != to && !shift ? from : mo.previous(caret), shift);
            case Qt::Key_Home: return moveTo(ctrl ? 0 : mo.start(line), shift);
            case Qt::Key_End: return moveTo(ctrl ? expected.size() : mo.shownEnd(line), shift);
            default: break;
        }
        const bool up = k == Qt::Key_Up || k == Qt::Key_PageUp, page = k == Qt::Key_PageUp || k == Qt::Key_PageDown;
        if (up ? line == 0 : line == last) {
            // Nowhere to go: all stays, but Shift+Up and Shift+Down select to the end.
            if (shift && !page) moveTo(up ? 0 : expected.size(), true);
            return;
        }
        const std::size_t at = area->caret(), now = mo.lineOf(at);
        const auto b = mo.boundaries(now);
        const bool rightLine = page ? (up ? now < line : now > line) : now == (up ? line - 1 : line + 1);
        QVERIFY2(rightLine && std::find(b.begin(), b.end(), at) != b.end(),
                 qPrintable(QString("a vertical move from %1 (line %2) to %3 (line %4) in %5")
                                .arg(caret).arg(line).arg(at).arg(now).arg(shown(expected))));
        moveTo(at, shift);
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

    // One random step; returns false when the step may land on any state seen before.
    bool step() {
        const int kind = pick(23);
        static const char* const names[] = {"typing", "typing", "Enter", "Backspace", "Delete", "a move", "a move",
                                            "a selection", "a click", "copy", "cut", "paste of another program's text",
                                            "paste of another program's text", "paste of the clipboard", "a word delete",
                                            "an input method", "undo", "undo", "redo", "an append", "restore text",
                                            "set text", "a double-click"};
        lastStep = names[kind];
        switch (kind) {
            case 0:
            case 1: {
                static const char* const typed[] = {"a", "b", " ", "\xC3\xA9", "\xCC\x81"};  // the last a mark
                const QString typedText = QString::fromUtf8(typed[pick(5)]);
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
                replace(from, to, {});
                key(Qt::Key_Backspace);
                return true;
            }
            case 4: {  // a whole cluster, or the line break
                auto [from, to] = selection();
                const Motion mo = motion();
                if (from == to && from < expected.size())
                    to = from == mo.shownEnd(mo.lineOf(from)) ? mo.start(mo.lineOf(from) + 1) : mo.next(from);
                replace(from, to, {});
                key(Qt::Key_Delete);
                return true;
            }
            case 5:
            case 6: {
                static const int moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
                                            Qt::Key_Up,   Qt::Key_Down,  Qt::Key_PageUp, Qt::Key_PageDown};
                const int k = moves[pick(int(std::size(moves)))];
                Qt::KeyboardModifiers modifiers = pick(2) ? Qt::ShiftModifier : Qt::NoModifier;
                if (pick(4) == 0 && k != Qt::Key_Up && k != Qt::Key_Down && k != Qt::Key_PageUp && k != Qt::Key_PageDown)
                    modifiers |= Qt::ControlModifier;  // by words, to the ends
                moveByKey(k, modifiers);
                return true;
            }
            case 7: {  // a selection either way round
                const std::size_t a = somePosition();
                const std::size_t c = somePosition();
                area->setCaret(a);
                area->setCaret(c, true);
                anchor = motion().snap(a);
                caret = motion().snap(c);
                return true;
            }
            case 8: {  // a click, or a Shift+click, anywhere in the area: the position under it
                const QPoint at(pick(area->viewport()->width()), pick(area->viewport()->height()));
                const bool shift = pick(2);
                moveTo(area->positionAt(at), shift);
                QTest::mouseClick(area->viewport(), Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier, at);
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
                    replace(from, to, {});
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
            case 14: {  // Ctrl+Backspace and Ctrl+Delete: to where Ctrl+Left and Ctrl+Right go
                const bool backwards = pick(2);
                auto [from, to] = selection();
                if (from == to) (backwards ? from : to) = backwards ? motion().previousWord(caret) : motion().nextWord(caret);
                replace(from, to, {});
                key(backwards ? Qt::Key_Backspace : Qt::Key_Delete, Qt::ControlModifier);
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
                caret = area->caret(), anchor = areaAnchor();  // what was put back, selected
                return false;
            case 18:
                key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                caret = area->caret(), anchor = areaAnchor();
                return false;
            case 19: {  // a program append, often of a line ending in a lone CR
                std::u16string line = randomText(4);
                if (pick(2)) line += u'\r';
                reference::appendLine(expected, line);
                area->appendLine(line);
                caret = anchor = expected.size();
                seen.clear();
                return true;
            }
            case 20: {  // a text put back exactly
                const std::u16string exact = programText();
                if (exact != expected) seen.clear(), caret = anchor = 0;
                expected = exact;
                area->restoreText(exact);
                return true;
            }
            default: {
                const std::u16string given = programText();
                const std::u16string rewritten = reference::rewriteBreaks(given);
                if (rewritten != expected) seen.clear(), caret = anchor = 0;
                expected = rewritten;
                area->setText(given);
                return true;
            }
            case 22: {  // a double-click on the character under the pointer, often dragged on by words
                const int w = std::max(1, area->viewport()->width() - 24), h = std::max(1, area->viewport()->height() / 2);
                const QPoint at(pick(w), pick(h));
                mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
                mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
                // The character under the pointer as the view stands at the second press.
                const auto word = motion().wordAt(area->characterAt(at));
                mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
                anchor = word.first;
                caret = word.second;
                QPoint end = at;
                if (pick(2)) {
                    // The selection grows by whole words and always holds the word first clicked.
                    end = QPoint(pick(w), pick(h));
                    const std::size_t p = area->positionAt(end);
                    const auto over = motion().wordAt(area->characterAt(end));
                    mouse(QEvent::MouseMove, end, Qt::LeftButton);
                    if (p < word.first)
                        anchor = word.second, caret = over.first;
                    else
                        anchor = word.first, caret = std::max(over.second, word.second);
                    caret = motion().snap(caret);
                }
                mouse(QEvent::MouseButtonRelease, end, Qt::NoButton);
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
                 qPrintable(QString("step %1 (%2): selection %3..%4 inside a break or a pair of %5").arg(i).arg(lastStep).arg(start).arg(end).arg(shown(now))));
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
        // take no room (lone CR and LF, the characters shown as placeholders), on a line of
        // characters of one code point (or pair) each. (After a combining mark the layout's hit test is not
        // yet monotonic: in "abé" + U+0301 + "a" the caret after the mark is drawn at a point that
        // a click turns into the position after the next letter.)
        const Motion mo{now};
        const std::size_t line = mo.lineOf(caret);
        const bool plain = std::all_of(now.begin() + std::ptrdiff_t(mo.start(line)), now.begin() + std::ptrdiff_t(mo.shownEnd(line)),
                                       [](char16_t c) {
                                           return c < 0x0300 || c == u'\u2028' || (c >= 0xFFF0 && c <= 0xFFF8) || isHigh(c) ||
                                                  (isLow(c) && !(c >= 0xDDE6 && c <= 0xDDFF));  // a pair, not a flag's half
                                       });
        const std::size_t clicked = area->positionAt(QPoint(drawn.x(), drawn.center().y()));
        const auto noRoom = [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\u2028' || (c >= 0xFFF0 && c <= 0xFFF8); };
        for (std::size_t k = std::min(clicked, caret); plain && k < std::max(clicked, caret); ++k)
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
        caret = anchor = 0;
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
            QVERIFY2(area->caret() == caret && areaAnchor() == anchor,
                     qPrintable(QString("step %1 (%2): caret %3 and anchor %4, the model's %5 and %6 in %7 (before %8)")
                                    .arg(i)
                                    .arg(lastStep)
                                    .arg(area->caret())
                                    .arg(areaAnchor())
                                    .arg(caret)
                                    .arg(anchor)
                                    .arg(shown(now), shown(before))));
            checkArea(i);
            if (QTest::currentTestFailed()) return;
        }
    }
};

QTEST_MAIN(TextAreaRandomTest)
#include "textarea_random_test.moc"
