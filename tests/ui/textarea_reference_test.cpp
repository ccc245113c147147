// SPDX-License-Identifier: GPL-3.0-or-later
// TextArea beside a bare QPlainTextEdit on the same keys: characters the user sees as one (a
// letter and its marks, emoji sequences, flags, Indic conjuncts, Thai, Hangul built from jamo)
// are crossed, selected and deleted whole, as the reference does; Backspace takes what the
// reference takes.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <string>

#include "textarea/TextArea.h"

using quillmark::TextArea;

namespace {

QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

// A key of a row: a name, for the failure message, and the key with its modifiers.
struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

const Key kHome{"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier};
const Key kEnd{"Ctrl+End", Qt::Key_End, Qt::ControlModifier};
const Key kRight{"Right", Qt::Key_Right};
const Key kLeft{"Left", Qt::Key_Left};
const Key kShiftRight{"Shift+Right", Qt::Key_Right, Qt::ShiftModifier};
const Key kShiftLeft{"Shift+Left", Qt::Key_Left, Qt::ShiftModifier};
const Key kWordRight{"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier};
const Key kWordLeft{"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier};
const Key kDelete{"Delete", Qt::Key_Delete};
const Key kBackspace{"Backspace", Qt::Key_Backspace};
const Key kUp{"Up", Qt::Key_Up};
const Key kDown{"Down", Qt::Key_Down};
const Key kPageUp{"PgUp", Qt::Key_PageUp};
const Key kPageDown{"PgDn", Qt::Key_PageDown};
const Key kShiftUp{"Shift+Up", Qt::Key_Up, Qt::ShiftModifier};
const Key kShiftDown{"Shift+Down", Qt::Key_Down, Qt::ShiftModifier};
const Key kShiftPageUp{"Shift+PgUp", Qt::Key_PageUp, Qt::ShiftModifier};
const Key kShiftPageDown{"Shift+PgDn", Qt::Key_PageDown, Qt::ShiftModifier};

// Positions of the reference, which holds a line break as one character, in the area's text,
// which holds CR LF.
std::size_t inArea(const std::u16string& areaText, int referencePosition) {
    std::size_t at = 0;
    for (int k = 0; k < referencePosition && at < areaText.size(); ++k)
        at += areaText.compare(at, 2, u"\r\n") == 0 ? 2 : 1;
    return at;
}

}  // namespace

class TextAreaReferenceTest : public QObject {
    Q_OBJECT

private slots:
    void sameKeysSameResult_data();
    void sameKeysSameResult();
    void doubleClickSelectsTheSameWord_data();
    void doubleClickSelectsTheSameWord();
};

void TextAreaReferenceTest::sameKeysSameResult_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("keys");  // indexes into the table of keys
    enum { Home, End, Right, Left, ShiftRight, ShiftLeft, WordRight, WordLeft, Delete, Backspace,
           Up, Down, PageUp, PageDown, ShiftUp, ShiftDown, ShiftPageUp, ShiftPageDown };
    const auto row = [](const char* name, std::u16string_view text, QList<int> keys) {
        QTest::newRow(name) << q(text) << keys;
    };
    // A letter with a combining accent, as text from a Mac or a PDF has "é".
    row("decomposed: Right, Delete", u"ae\u0301b", {Home, Right, Delete});
    row("decomposed: Right, Right", u"ae\u0301b", {Home, Right, Right});
    row("decomposed: Left from the end", u"ae\u0301b", {End, Left, Left});
    row("decomposed: Backspace after the mark", u"ae\u0301b", {Home, Right, Right, Backspace});
    row("two marks: Backspace", u"e\u0301\u0323", {End, Backspace});
    row("decomposed: Shift+Right", u"ae\u0301b", {Home, Right, ShiftRight});
    row("decomposed: Shift+Left", u"ae\u0301b", {End, Left, ShiftLeft});
    // Emoji joined by ZWJ, a flag of two regional indicators, a skin tone.
    row("family: Left, Left, Backspace", u"x\U0001F468\u200D\U0001F469\u200D\U0001F467", {End, Left, Left, Backspace});
    row("family: Left, Delete", u"x\U0001F468\u200D\U0001F469\u200D\U0001F467y", {End, Left, Left, Delete});
    row("family: Right", u"\U0001F468\u200D\U0001F469\u200D\U0001F467y", {Home, Right});
    row("flag: Delete", u"\U0001F1E7\U0001F1F7x", {Home, Delete});
    row("two flags: Right", u"\U0001F1E7\U0001F1F7\U0001F1F5\U0001F1F9x", {Home, Right, Right});
    row("two flags: Left", u"\U0001F1E7\U0001F1F7\U0001F1F5\U0001F1F9", {End, Left});
    row("skin tone: Right", u"\U0001F44D\U0001F3FDx", {Home, Right});
    // Scripts whose characters are built of several code points.
    row("Devanagari conjunct: Right", u"\u0915\u094D\u0937\u093F\u0924", {Home, Right});
    row("Devanagari conjunct: Right, Right", u"\u0915\u094D\u0937\u093F\u0924", {Home, Right, Right});
    row("Devanagari conjunct: Delete", u"\u0915\u094D\u0937\u093F\u0924", {Home, Delete});
    row("Devanagari: Left", u"\u0928\u092E\u0938\u094D\u0924\u0947", {End, Left});
    row("Thai sara am: Right", u"\u0E01\u0E33\u0E02", {Home, Right});
    row("Thai: Left from the end", u"\u0E01\u0E33\u0E02", {End, Left, Left});
    row("Hangul jamo: Right", u"\u1112\u1161\u11AB\u1100", {Home, Right});
    row("Hangul jamo: Delete", u"\u1112\u1161\u11AB\u1100", {Home, Delete});
    row("Hangul jamo: Backspace", u"\u1112\u1161\u11AB", {End, Backspace});
    row("Thai after a decomposed letter: Right, Right", u"e\u0301\u0E01\u0E33x", {Home, Right, Right});
    // Words: the stops, with a cluster at a word's edge.
    row("words over emoji", u"ol\u00E1 \U0001F468\u200D\U0001F469\u200D\U0001F467 mundo", {Home, WordRight, WordRight});
    row("words back over emoji", u"ol\u00E1 \U0001F468\u200D\U0001F469\u200D\U0001F467 mundo", {End, WordLeft, WordLeft});
    row("words: an apostrophe inside a word", u"copo d'\u00E1gua fria", {Home, WordRight, WordRight, WordRight});
    row("words: back over an apostrophe", u"copo d'\u00E1gua fria", {End, WordLeft, WordLeft, WordLeft});
    row("words: a hyphen inside a word", u"um guarda-chuva novo", {Home, WordRight, WordRight, WordRight, WordRight});
    row("words with decomposed accents", u"cafe\u0301 e\u0301 bom", {Home, WordRight, WordRight, ShiftRight});
    // Across a line break the break is one step.
    row("line break: Right", u"ae\u0301\r\nb", {Home, Right, Right, Right});
    row("line break: Left", u"a\r\ne\u0301b", {End, Left, Left, Left});
    row("line break: Delete at the end of a line", u"ae\u0301\r\nb", {Home, Right, Right, Delete});
    // Above the first line and below the last the caret stays; a selection goes to the end.
    row("Up on the first line", u"abc\r\ndef", {Home, Right, Up});
    row("PgUp on the first line", u"abc\r\ndef", {Home, Right, PageUp});
    row("Down on the last line", u"abc\r\ndef", {End, Left, Down});
    row("PgDn on the last line", u"abc\r\ndef", {End, Left, PageDown});
    row("Up and Down on the only line", u"abc", {Home, Right, Up, Down, PageUp, PageDown});
    row("Shift+Up on the first line", u"abc\r\ndef", {Home, Right, Right, ShiftUp});
    row("Shift+Down on the last line", u"abc\r\ndef", {End, Left, Left, ShiftDown});
    row("Shift+PgUp on the first line", u"abc\r\ndef", {Home, Right, Right, ShiftPageUp});
    row("Shift+PgDn on the last line", u"abc\r\ndef", {End, Left, Left, ShiftPageDown});
    row("Up on the first line with a selection", u"abc\r\ndef", {Home, Right, ShiftRight, Up});
    row("Down on the last line with a selection", u"abc\r\ndef", {End, Left, ShiftLeft, Down});
    row("Up from the second line", u"abc\r\ndef", {End, Left, Up, Up});
}

void TextAreaReferenceTest::sameKeysSameResult() {
    QFETCH(QString, text);
    QFETCH(QList<int>, keys);
    const Key table[] = {kHome,   kEnd,      kRight,     kLeft,       kShiftRight,  kShiftLeft,
                         kWordRight, kWordLeft, kDelete, kBackspace, kUp,        kDown,
                         kPageUp, kPageDown, kShiftUp, kShiftDown, kShiftPageUp, kShiftPageDown};

    QPlainTextEdit reference;
    reference.setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    TextArea area;
    area.setText(text.toStdU16String());

    QString steps;
    for (const int index : keys) {
        const Key& key = table[index];
        steps += QLatin1String(key.name) + QLatin1Char(' ');
        QTest::keyClick(&reference, key.key, key.modifiers);
        QTest::keyClick(&area, key.key, key.modifiers);
        const std::u16string areaText(area.text());
        const QTextCursor cursor = reference.textCursor();
        QVERIFY2(area.caret() == inArea(areaText, cursor.position()),
                 qPrintable(QStringLiteral("after %1: caret %2, the reference's %3").arg(steps).arg(area.caret()).arg(cursor.position())));
        QVERIFY2(area.selectionStart() == inArea(areaText, cursor.selectionStart()) &&
                     area.selectionEnd() == inArea(areaText, cursor.selectionEnd()),
                 qPrintable(QStringLiteral("after %1: selection [%2, %3), the reference's [%4, %5)")
                                .arg(steps)
                                .arg(area.selectionStart())
                                .arg(area.selectionEnd())
                                .arg(cursor.selectionStart())
                                .arg(cursor.selectionEnd())));
    }
    QCOMPARE(q(area.text()).replace(QLatin1String("\r\n"), QLatin1String("\n")), reference.toPlainText());
}

void TextAreaReferenceTest::doubleClickSelectsTheSameWord_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("character");  // the character double-clicked
    QTest::addColumn<double>("across");  // where across it, 0 its left edge, 1 its right
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("asReference");
    // The reference takes the comma here (the caret's place nearest the click is after the
    // letter); a Windows edit control, like every word processor, takes the word clicked on.
    QTest::newRow("right half of a word's last letter, before a comma")
        << QStringLiteral("palavra, outra") << 6 << 0.8 << QStringLiteral("palavra") << false;
    QTest::newRow("left half of the comma") << QStringLiteral("palavra, outra") << 7 << 0.2 << QStringLiteral(",") << true;
    QTest::newRow("inside a word") << QStringLiteral("palavra, outra") << 11 << 0.5 << QStringLiteral("outra") << true;
    QTest::newRow("right half of the last letter, before a space")
        << QStringLiteral("uma palavra mais") << 10 << 0.8 << QStringLiteral("palavra") << true;
    QTest::newRow("left half of the space after a word")
        << QStringLiteral("uma palavra mais") << 11 << 0.2 << QStringLiteral("palavra") << true;
    QTest::newRow("left half of a word's first letter")
        << QStringLiteral("uma palavra mais") << 4 << 0.2 << QStringLiteral("palavra") << true;
}

void TextAreaReferenceTest::doubleClickSelectsTheSameWord() {
    QFETCH(QString, text);
    QFETCH(int, character);
    QFETCH(double, across);
    // Large letters: the caret's rectangle is on whole pixels, the halves of a comma are not.
    QFont font = QApplication::font();
    font.setPixelSize(40);
    QPlainTextEdit reference;
    reference.setFont(font);
    reference.setPlainText(text);
    reference.resize(800, 100);
    TextArea area;
    area.setFont(font);
    area.setText(text.toStdU16String());
    area.resize(800, 100);
    reference.show();
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    QTextCursor cursor = reference.textCursor();
    cursor.setPosition(character);
    const QRect left = reference.cursorRect(cursor);
    cursor.setPosition(character + 1);
    const QRect right = reference.cursorRect(cursor);
    const QPoint onReference(int(left.x() + across * (right.x() - left.x())), left.center().y());
    QTest::mouseDClick(reference.viewport(), Qt::LeftButton, Qt::NoModifier, onReference);

    area.setCaret(std::size_t(character));
    const QRect areaLeft = area.caretRect();
    area.setCaret(std::size_t(character + 1));
    const QRect areaRight = area.caretRect();
    const QPoint onArea(int(areaLeft.x() + across * (areaRight.x() - areaLeft.x())), areaLeft.center().y());
    QTest::mouseDClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, onArea);

    QFETCH(QString, word);
    QFETCH(bool, asReference);
    QCOMPARE(q(area.selectedText()), word);
    if (asReference) QCOMPARE(reference.textCursor().selectedText(), word);
}

QTEST_MAIN(TextAreaReferenceTest)
#include "textarea_reference_test.moc"
