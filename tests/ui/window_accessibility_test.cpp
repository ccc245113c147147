// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears: every control of the window has a name, a picture button its hint.
#include <QAbstractButton>
#include <QAccessible>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

// The roles a user acts on or reads: each must say what it is.
bool isControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::EditableText:
        case QAccessible::Grouping:
        case QAccessible::PageTab:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
            return true;
        default:
            return false;
    }
}

// Where a node stands, for the report: its object's name, or its parent's for a part (a tab).
QString placeOf(QAccessibleInterface* node) {
    for (QAccessibleInterface* at = node; at; at = at->parent()) {
        if (at->object() && !at->object()->objectName().isEmpty())
            return at == node ? at->object()->objectName() : QStringLiteral("a part of %1").arg(at->object()->objectName());
    }
    return QStringLiteral("?");
}

void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int depth = 0) {
    if (depth > 50) qFatal("the accessibility tree loops");
    if (isControl(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << QStringLiteral("%1 (role 0x%2)").arg(placeOf(node)).arg(int(node->role()), 0, 16);
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i)) collectUnnamed(child, unnamed, depth + 1);
    }
}

QString accessibleName(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }

}  // namespace

class WindowAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<WindowUnderTest> window;

private slots:
    void init() {
        folder = std::make_unique<ScratchFolder>();
        QDir().mkpath("data/conf");
        window = std::make_unique<WindowUnderTest>();
        QVERIFY(window->start());
    }
    void cleanup() {
        window.reset();
        folder.reset();
    }

    // Hidden controls too: the settings panel, the switcher and the padlocks show up later.
    void noControlInTheWholeTreeIsUnnamed() {
        QStringList unnamed;
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window->form.get());
        QVERIFY(root);
        int controls = 0;
        const std::function<void(QAccessibleInterface*)> count = [&](QAccessibleInterface* node) {
            if (isControl(node->role())) ++controls;
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i)) count(child);
        };
        count(root);
        QVERIFY2(controls > 40, qPrintable(QStringLiteral("only %1 controls reached").arg(controls)));
        collectUnnamed(root, unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable("unnamed: " + unnamed.join(", ")));
    }

    void everyPictureButtonIsNamedByItsHint() {
        int pictureButtons = 0;
        for (auto* button : window->form->findChildren<QAbstractButton*>()) {
            if (!button->text().isEmpty() || qobject_cast<QTabBar*>(button->parentWidget())) continue;  // Qt's own scroll buttons
            ++pictureButtons;
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName() + " has no hint"));
            QCOMPARE(accessibleName(button), button->toolTip());
        }
        QCOMPARE(pictureButtons, 28);  // 15 in the toolbar, 8 switcher buttons, 3 more, the find bar's close and replace arrow
    }

    void namesOfControlsWithoutHint_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("the pad") << "Memo1" << "Conversão de texto";
        QTest::newRow("a note") << "anotacao3" << "Anotação 3";
        QTest::newRow("the last note") << "anotacao8" << "Anotação 8";
        QTest::newRow("the note editor") << "anotacao_max" << "Anotação maximizada";
        QTest::newRow("the history") << "historico" << "Histórico";
        QTest::newRow("the save path") << "caminho_salvar" << "Caminho para salvar o arquivo do conversor";
        QTest::newRow("the divider") << "texto_divisor" << "Separador de texto";
        QTest::newRow("the line") << "linha" << "Linha";
        QTest::newRow("the column") << "coluna" << "Coluna";
        QTest::newRow("the note switcher") << "botoes_anotacoes" << "Trocar de anotação";
        QTest::newRow("a check box keeps its text") << "contador" << "Mostrar posição do cursor";
    }
    void namesOfControlsWithoutHint() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QWidget* widget = window->find(control);
        QVERIFY(widget);
        QCOMPARE(accessibleName(widget), name);
    }

    // A screen reader reads a 50 MB pad through ranges: each answer is the piece asked for, and
    // the value it may ask of any control is never the whole text.
    void aLargeTextIsReadByRanges() {
        std::u16string text;
        const std::u16string line = u"Linha de texto com acentuação: ção, é, à — número ";
        while (text.size() < std::size_t{25} * 1024 * 1024) {
            text += line;
            text += std::u16string(1, char16_t(u'0' + text.size() % 10));
            text += u"\r\n";
        }
        TextArea* pad = window->area("Memo1");
        pad->setText(text);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(pad);
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::EditableText);
        QAccessibleTextInterface* reader = node->textInterface();
        QVERIFY(reader);
        QCOMPARE(std::size_t(reader->characterCount()), text.size());
        const int middle = int(text.size() / 2);
        QCOMPARE(reader->text(middle, middle + 40), QString::fromStdU16String(text.substr(std::size_t(middle), 40)));
        int start = 0, end = 0;
        const QString lineRead = reader->textAtOffset(middle, QAccessible::LineBoundary, &start, &end);
        QVERIFY(start <= middle && middle < end);
        QCOMPARE(lineRead, QString::fromStdU16String(text.substr(std::size_t(start), std::size_t(end - start))));
        QVERIFY(lineRead.endsWith(QStringLiteral("\r\n")));
        QCOMPARE(text.substr(std::size_t(start) - 2, 2), std::u16string(u"\r\n"));  // a whole line
        QVERIFY(node->text(QAccessible::Value).size() < 4096);
        pad->setCaret(std::size_t(middle));
        QCOMPARE(reader->cursorPosition(), middle);
        reader->setSelection(0, 10, 20);
        QCOMPARE(pad->selectedText(), text.substr(10, 10));
    }

    // Typing through the editable interface lands in the text as typed keys do; a read-only
    // area offers no such interface.
    void editableOnlyWhereTheUserMayType() {
        TextArea* pad = window->area("Memo1");
        pad->setText(u"abc");
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(pad);
        QAccessibleEditableTextInterface* editor = node->editableTextInterface();
        QVERIFY(editor);
        editor->insertText(1, QStringLiteral("XY"));
        editor->deleteText(0, 1);
        QCOMPARE(std::u16string(pad->text()), std::u16string(u"XYbc"));
        QVERIFY(!node->state().readOnly);
        TextArea* history = window->area("historico");
        QAccessibleInterface* historyNode = QAccessible::queryAccessibleInterface(history);
        QVERIFY(historyNode->state().readOnly);
        QVERIFY(historyNode->editableTextInterface() == nullptr);
        QVERIFY(historyNode->textInterface() != nullptr);
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
