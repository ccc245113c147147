// The entry routine: the application, its title, the main window and the message loop.
#include <QApplication>

#include "textarea/TextArea.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmark"));

    quillmark::TextArea window;
    window.setWindowTitle(QStringLiteral("Quillmark"));
    window.resize(1087, 749);
    window.show();
    return QApplication::exec();
}
