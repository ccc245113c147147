// SPDX-License-Identifier: GPL-3.0-or-later
// TextArea and X11's PRIMARY selection, on a real X server: a selection made with the keys is
// the PRIMARY selection, as a bare QPlainTextEdit makes it on the same keys; it stays what was
// selected while the text changes after it, and a middle click pastes it.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

#include "textarea/TextArea.h"

using quillmark::TextArea;

namespace {

QString q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

QString primary() { return QApplication::clipboard()->text(QClipboard::Selection); }

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

}  // namespace

class TextAreaX11Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QApplication::clipboard()->supportsSelection()) QSKIP("no PRIMARY selection on this platform");
    }

    void keysSetThePrimarySelectionAsTheReferenceDoes_data() {
        QTest::addColumn<QList<Key>>("keys");
        const Key home{Qt::Key_Home, Qt::ControlModifier}, end{Qt::Key_End, Qt::ControlModifier};
        const Key shiftRight{Qt::Key_Right, Qt::ShiftModifier}, shiftLeft{Qt::Key_Left, Qt::ShiftModifier};
        QTest::newRow("Shift+Right") << QList<Key>{home, shiftRight, shiftRight, shiftRight};
        QTest::newRow("Shift+Left, then less") << QList<Key>{end, shiftLeft, shiftLeft, shiftLeft, {Qt::Key_Right, Qt::ShiftModifier}};
        QTest::newRow("Shift+Ctrl+Right") << QList<Key>{home, {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier}};
        QTest::newRow("Shift+End") << QList<Key>{home, {Qt::Key_End, Qt::ShiftModifier}};
        QTest::newRow("Shift+Down, over a line break") << QList<Key>{home, {Qt::Key_Down, Qt::ShiftModifier}};
        QTest::newRow("Select All") << QList<Key>{home, {Qt::Key_A, Qt::ControlModifier}};
        QTest::newRow("a move after selecting keeps it") << QList<Key>{home, shiftRight, shiftRight, {Qt::Key_Right, {}}};
    }
    void keysSetThePrimarySelectionAsTheReferenceDoes() {
        QFETCH(QList<Key>, keys);
        const QString text = QStringLiteral("uma palavra\nsegunda linha");
        QPlainTextEdit reference;
        reference.setPlainText(text);
        TextArea area;
        area.setText(text.toStdU16String());

        QApplication::clipboard()->clear(QClipboard::Selection);
        for (const Key& k : keys) QTest::keyClick(&reference, k.key, k.modifiers);
        const QString expected = primary();
        QVERIFY(!expected.isEmpty());

        QApplication::clipboard()->clear(QClipboard::Selection);
        for (const Key& k : keys) QTest::keyClick(&area, k.key, k.modifiers);
        QCOMPARE(primary(), expected);
    }

    // PRIMARY is read from the text when asked for, but what was selected stays what it holds
    // when the text changes: typed over, undone, set by the program, or the area gone.
    void primaryKeepsWhatWasSelected() {
        auto area = std::make_unique<TextArea>();
        area->setText(u"abc def ghi");
        area->setCaret(4);
        for (int i = 0; i < 3; ++i) QTest::keyClick(area.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClicks(area.get(), "X");
        QCOMPARE(q(area->text()), QStringLiteral("abc X ghi"));
        QCOMPARE(primary(), QStringLiteral("def"));

        QTest::keyClick(area.get(), Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(area.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(primary(), QStringLiteral(" ghi"));
        QTest::keyClick(area.get(), Qt::Key_A, Qt::ControlModifier);
        area->setText(u"other");
        QCOMPARE(primary(), QStringLiteral("abc def ghi"));
        QTest::keyClick(area.get(), Qt::Key_A, Qt::ControlModifier);
        // Substituir tudo changes the text in one operation of its own.
        area->replaceRanges({{0, 2}}, u"XY");
        QCOMPARE(q(area->text()), QStringLiteral("XYher"));
        QCOMPARE(primary(), QStringLiteral("other"));
        QTest::keyClick(area.get(), Qt::Key_A, Qt::ControlModifier);
        area.reset();
        QCOMPARE(primary(), QStringLiteral("XYher"));
    }

    // A middle click pastes what the keys selected, in the same area too.
    void middleClickPastesWhatTheKeysSelected() {
        TextArea area;
        area.resize(400, 100);
        area.setText(u"abc def");
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.setCaret(0);
        for (int i = 0; i < 3; ++i) QTest::keyClick(&area, Qt::Key_Right, Qt::ShiftModifier);
        area.setCaret(7);
        const QRect end = area.caretRect();
        QTest::mouseClick(area.viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(end.x() + 20, end.center().y()));
        QCOMPARE(q(area.text()), QStringLiteral("abc defabc"));
    }
};

QTEST_MAIN(TextAreaX11Test)
#include "textarea_x11_test.moc"
