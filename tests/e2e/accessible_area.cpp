// SPDX-License-Identifier: GPL-3.0-or-later
// A text area alone in a window, holding a given text with the caret at its end and the
// keyboard focus, for a screen reader's client to listen to while keys are typed into it.
// Usage: accessible_area <text in UTF-8> (on $DISPLAY). Ends when its window is closed.
#include <QApplication>
#include <QString>

#include "textarea/TextArea.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) return 2;
    quillmark::TextArea area;
    area.setWindowTitle(QStringLiteral("Área acessível"));
    area.setAccessibleName(QStringLiteral("Área acessível"));
    area.setText(QString::fromUtf8(argv[1]).toStdU16String());
    area.moveCaretToEnd();
    area.resize(400, 200);
    area.show();
    // Without a window manager the window takes the input focus itself.
    area.activateWindow();
    area.setFocus();
    return QApplication::exec();
}
