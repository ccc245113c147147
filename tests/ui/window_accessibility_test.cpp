// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears: every control of the window has a name, a picture button its hint;
// every change of a text area's text, caret and selection is told as Qt's own text boxes tell it.
#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QTestEventList>

#include "textarea/text_area_accessible_p.h"
#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

// The roles a user acts on or reads: each must say what it is.
bool isControl(QAccessible::Role role) {
    // Both the count of controls and the search for unnamed ones go by this list. A role that
    // falls to the default, such as plain static text, is neither counted nor reported.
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
    // The climb starts at the node itself and stops at the nearest object with a name, so a part
    // with no object of its own is still reported by the widget that holds it.
    for (QAccessibleInterface* at = node; at; at = at->parent()) {
        if (at->object() && !at->object()->objectName().isEmpty())
            return at == node ? at->object()->objectName() : QStringLiteral("a part of %1").arg(at->object()->objectName());
    }
    return QStringLiteral("?");
}

void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int depth = 0) {
    // Depth 50 is still walked; at 51 qFatal ends the whole run, where an endless descent would
    // exhaust the stack without a message.
    if (depth > 50) qFatal("the accessibility tree loops");
    // The name is trimmed first, so one made of spaces alone counts as missing: a reader would
    // speak nothing for it.
    if (isControl(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << QStringLiteral("%1 (role 0x%2)").arg(placeOf(node)).arg(int(node->role()), 0, 16);
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i)) collectUnnamed(child, unnamed, depth + 1);
    }
}

// The interface is used unchecked, so the widget must exist and have one. Callers verify a widget
// they looked up by name before they pass it here.
QString accessibleName(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }

// An event of a text area as a line, its texts copied (an event's texts may be the area's own
// characters, valid only while it is sent).
QString describe(QAccessibleEvent& event) {
    switch (event.type()) {
        case QAccessible::TextInserted: {
            auto& e = static_cast<QAccessibleTextInsertEvent&>(event);
            return QStringLiteral("insert %1 '%2'").arg(e.changePosition()).arg(e.textInserted());
        }
        case QAccessible::TextRemoved: {
            auto& e = static_cast<QAccessibleTextRemoveEvent&>(event);
            return QStringLiteral("remove %1 '%2'").arg(e.changePosition()).arg(e.textRemoved());
        }
        case QAccessible::TextUpdated: {
            auto& e = static_cast<QAccessibleTextUpdateEvent&>(event);
            return QStringLiteral("replace %1 '%2' by '%3'").arg(e.changePosition()).arg(e.textRemoved(), e.textInserted());
        }
        case QAccessible::TextSelectionChanged: {
            auto& e = static_cast<QAccessibleTextSelectionEvent&>(event);
            return QStringLiteral("selection %1 %2, caret %3").arg(e.selectionStart()).arg(e.selectionEnd()).arg(e.cursorPosition());
        }
        case QAccessible::TextCaretMoved:
            return QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent&>(event).cursorPosition());
        default:
            return QStringLiteral("event %1").arg(int(event.type()));
    }
}

// The events of one area, taken from it as the platform would get them.
struct AreaEvents {
    QStringList heard;
    explicit AreaEvents(QObject* area) {
        recordTextAreaEventsForTest([this, area](QAccessibleEvent& event) {
            if (event.object() == area) heard << describe(event);
        });
    }
    ~AreaEvents() { recordTextAreaEventsForTest({}); }
};

QTestEventList keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
    QTestEventList events;
    for (const auto& [key, modifiers] : list) events.addKeyClick(key, modifiers);
    return events;
}
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

}  // namespace

class WindowAccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    // Declared after the folder, so it is destroyed before it even without cleanup(), in the same
    // order that cleanup() keeps.
    std::unique_ptr<WindowUnderTest> window;

private slots:
    // Qt Test runs this before each test function and again for each data row, so no row sees text
    // or settings left by another. If the last check fails, the test function itself is skipped.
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
        // A lambda held by auto could not call itself by name, hence the std::function, which
        // captures itself by reference and so must not outlive this call.
        const std::function<void(QAccessibleInterface*)> count = [&](QAccessibleInterface* node) {
            if (isControl(node->role())) ++controls;
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i)) count(child);
        };
        count(root);
        // Without this floor the test would pass on an empty tree, where nothing is unnamed
        // because nothing was reached. 41 controls is the least that passes.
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
        // The counterpart of the rows above: this control shows a caption of its own, and that
        // caption must remain its name.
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
        // 25 Mi UTF-16 units of two bytes make the 50 MB. A line is 50 units, a digit and the
        // break, 53 in all, so the loop ends after 494,612 lines, at 26,214,436 units.
        while (text.size() < std::size_t{25} * 1024 * 1024) {
            text += line;
            // The digit comes from the length so far and sets neighbouring lines apart: 50 gives
            // 0, then 103 gives 3, then 156 gives 6.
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
        // Half of the text is 13,107,218, a multiple of 53, so this offset is the first unit of a
        // line.
        const int middle = int(text.size() / 2);
        QCOMPARE(reader->text(middle, middle + 40), QString::fromStdU16String(text.substr(std::size_t(middle), 40)));
        int start = 0, end = 0;
        const QString lineRead = reader->textAtOffset(middle, QAccessible::LineBoundary, &start, &end);
        QVERIFY(start <= middle && middle < end);
        QCOMPARE(lineRead, QString::fromStdU16String(text.substr(std::size_t(start), std::size_t(end - start))));
        QVERIFY(lineRead.endsWith(QStringLiteral("\r\n")));
        // The check before shows that the line keeps its own break; this one shows that it starts
        // right after the previous break. Subtracting 2 is fine because the offset is far from the
        // start of the text.
        QCOMPARE(text.substr(std::size_t(start) - 2, 2), std::u16string(u"\r\n"));  // a whole line
        QVERIFY(node->text(QAccessible::Value).size() < 4096);
        // The link is tested both ways: a caret set on the widget is read through the interface,
        // then a selection made through the interface is read from the widget. The interface takes
        // an end offset, 20, while substr takes a length, 10.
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
        // "abc" becomes "aXYbc" with the insertion at 1, then "XYbc" when the range from 0 up to,
        // but not including, 1 is deleted.
        editor->insertText(1, QStringLiteral("XY"));
        editor->deleteText(0, 1);
        QCOMPARE(std::u16string(pad->text()), std::u16string(u"XYbc"));
        QVERIFY(!node->state().readOnly);
        TextArea* history = window->area("historico");
        QAccessibleInterface* historyNode = QAccessible::queryAccessibleInterface(history);
        QVERIFY(historyNode->state().readOnly);
        QVERIFY(historyNode->editableTextInterface() == nullptr);
        // Read-only must not mean silent: the history still offers the interface for reading.
        QVERIFY(historyNode->textInterface() != nullptr);
    }

    // Each key's events, in order, after the text, the selection (anchor to caret) and the keys
    // before it were set. A removal tells what it removed, a selection made, changed or gone is
    // told, a caret moving without one tells only its place.
    void everyEditAndSelectionIsTold_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QTestEventList>("before");
        QTest::addColumn<QTestEventList>("key");
        QTest::addColumn<QStringList>("told");
        const QTestEventList none;
        QTest::newRow("typing") << "abc" << 3 << 3 << none << keys({{Qt::Key_X, kNone}})
                                << QStringList{"insert 3 'x'", "caret 4"};
        QTest::newRow("typing over a selection")
            << "abcdef" << 1 << 3 << none << keys({{Qt::Key_X, kNone}})
            << QStringList{"replace 1 'bc' by 'x'", "selection 2 2, caret 2", "caret 2"};
        QTest::newRow("Delete") << "abc" << 1 << 1 << none << keys({{Qt::Key_Delete, kNone}})
                                << QStringList{"remove 1 'b'", "caret 1"};
        QTest::newRow("Backspace") << "abc" << 2 << 2 << none << keys({{Qt::Key_Backspace, kNone}})
                                   << QStringList{"remove 1 'b'", "caret 1"};
        QTest::newRow("Delete of a selection made leftwards")
            << "abcdef" << 4 << 1 << none << keys({{Qt::Key_Delete, kNone}})
            << QStringList{"remove 1 'bcd'", "selection 1 1, caret 1", "caret 1"};
        QTest::newRow("Ctrl+X") << "abcdef" << 2 << 4 << none << keys({{Qt::Key_X, kCtrl}})
                                << QStringList{"remove 2 'cd'", "selection 2 2, caret 2", "caret 2"};
        QTest::newRow("paste over a selection")
            << "abcdef" << 1 << 3 << none << keys({{Qt::Key_V, kCtrl}})
            << QStringList{"replace 1 'bc' by 'XYZ'", "selection 4 4, caret 4", "caret 4"};
        QTest::newRow("undo of a cut") << "abcdef" << 2 << 4 << keys({{Qt::Key_X, kCtrl}})
                                       << keys({{Qt::Key_Z, kCtrl}})
                                       << QStringList{"insert 2 'cd'", "selection 2 4, caret 4", "caret 4"};
        QTest::newRow("redo of a cut") << "abcdef" << 2 << 4 << keys({{Qt::Key_X, kCtrl}, {Qt::Key_Z, kCtrl}})
                                       << keys({{Qt::Key_Z, kCtrl | kShift}})
                                       << QStringList{"remove 2 'cd'", "selection 2 2, caret 2", "caret 2"};
        QTest::newRow("Shift+Right makes a selection")
            << "abc" << 1 << 1 << none << keys({{Qt::Key_Right, kShift}})
            << QStringList{"selection 1 2, caret 2", "caret 2"};
        QTest::newRow("Shift+Left widens one leftwards")
            << "abcd" << 3 << 2 << none << keys({{Qt::Key_Left, kShift}})
            << QStringList{"selection 1 3, caret 1", "caret 1"};
        QTest::newRow("Shift+Left takes a selection back to nothing")
            << "abcd" << 2 << 3 << none << keys({{Qt::Key_Left, kShift}})
            << QStringList{"selection 2 2, caret 2", "caret 2"};
        QTest::newRow("Ctrl+A") << "abcd" << 1 << 1 << none << keys({{Qt::Key_A, kCtrl}})
                                << QStringList{"selection 0 4, caret 4", "caret 4"};
        QTest::newRow("an arrow without a selection") << "abc" << 1 << 1 << none << keys({{Qt::Key_Right, kNone}})
                                                      << QStringList{"caret 2"};
    }
    void everyEditAndSelectionIsTold() {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QTestEventList, before);
        QFETCH(QTestEventList, key);
        QFETCH(QStringList, told);
        TextArea* pad = window->area("Memo1");
        pad->setText(text.toStdU16String());
        pad->setCaret(std::size_t(anchor));
        pad->setCaret(std::size_t(caret), true);
        QApplication::clipboard()->setText(QStringLiteral("XYZ"));
        before.simulate(pad);
        AreaEvents events(pad);
        key.simulate(pad);
        QCOMPARE(events.heard, told);
    }

    // A 50 MB cut is told by its first few thousand characters, cut before a surrogate pair
    // rather than inside it; a text set by the program tells the old text's start and the new.
    void largeChangesAreToldByTheirStart() {
        TextArea* pad = window->area("Memo1");
        std::u16string text(std::size_t{25} * 1024 * 1024, u'a');
        text[4094] = u'b';
        text[4095] = u'\xD83D';  // U+1F600, across the 4096th character
        text[4096] = u'\xDE00';
        pad->setText(text);
        pad->selectAll();
        std::vector<std::pair<int, std::u16string>> removed;  // position, text
        recordTextAreaEventsForTest([&](QAccessibleEvent& event) {
            if (event.object() == pad && event.type() == QAccessible::TextRemoved) {
                auto& e = static_cast<QAccessibleTextRemoveEvent&>(event);
                removed.emplace_back(e.changePosition(), e.textRemoved().toStdU16String());
            }
        });
        QTest::keyClick(pad, Qt::Key_X, Qt::ControlModifier);
        recordTextAreaEventsForTest({});
        QCOMPARE(pad->size(), std::size_t{0});
        QCOMPARE(removed.size(), std::size_t{1});
        QCOMPARE(removed[0].first, 0);
        QCOMPARE(removed[0].second.size(), std::size_t{4095});
        QVERIFY(removed[0].second == text.substr(0, 4095));

        pad->setText(u"antes");
        AreaEvents events(pad);
        pad->setText(u"depois");
        QCOMPARE(events.heard, (QStringList{"replace 0 'antes' by 'depois'", "caret 0"}));
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
