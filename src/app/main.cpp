// The entry routine: the application, its title, the main window and the message loop.
#include <QApplication>

#include "ui/application.h"
#include "ui/fprin.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    quillmark::setUpApplication(app);
    quillmark::TForm1 form;
    form.show();
    return QApplication::exec();
}
