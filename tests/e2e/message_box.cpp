// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the program's message box with a given text, as the program shows it (its application
// set-up, its box), so that a script can tell the text of a box on the screen by comparing the
// two pictures: the box's label cannot be read from outside the program.
// Usage: message_box [--error] <text in UTF-8> (on $DISPLAY); --error shows the error box.
// Ends when the box is answered.
#include <QApplication>
#include <QString>

#include <cstring>

#include "ui/application.h"
#include "ui/dialogs.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool error = argc == 3 && std::strcmp(argv[1], "--error") == 0;
    if (argc != 2 && !error) return 2;
    quillmark::setUpApplication(app);
    const QString text = QString::fromUtf8(argv[argc - 1]);
    quillmark::SystemDialogs dialogs;
    if (error)
        dialogs.error(nullptr, text);
    else
        dialogs.message(nullptr, text);
    return 0;
}
