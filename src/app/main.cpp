// SPDX-License-Identifier: GPL-3.0-or-later
// The entry routine: the application, its title, one program per working folder, the main
// window and the message loop.
#include <QApplication>
#include <QDir>

#include "app/command_line.h"
#include "platform/process.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"
#include "ui/single_instance.h"

// Passes a start through several gates before a window exists: a command-line answer, a start from
// inside an unpacked archive, and a folder claimed elsewhere each end the process early. Otherwise
// the form is built, wired to outside requests, shown, and run until the event loop returns its
// exit status. The locals are destroyed in reverse order, so the form goes before the instance and
// the application it relies on.
int main(int argc, char* argv[]) {
    // Before the application, which would need a display.
    if (const std::optional<int> status = quillmark::answerCommandLine(argc, argv)) return *status;
    QApplication app(argc, argv);
    quillmark::setUpApplication(app);
    // Checked after the application exists, because the message box needs one, and before the
    // claim and the form.
    if (quillmark::platform::startedInsideUnpackedArchive()) {
        quillmark::SystemDialogs dialogs;
        dialogs.error(nullptr, QStringLiteral("O Quillmark foi aberto de dentro do arquivo compactado, numa pasta "
                                              "temporária que o Windows apaga depois (\"%1\"): as anotações "
                                              "guardadas ali se perderiam. Extraia o arquivo compactado para uma "
                                              "pasta sua e abra o Quillmark de lá.")
                                   .arg(QDir::toNativeSeparators(QDir::currentPath())));
        return 1;
    }
    quillmark::SingleInstance instance(QDir::currentPath());
    if (instance.claim() == quillmark::SingleInstance::Claim::Elsewhere) {
        quillmark::SystemDialogs dialogs;
        instance.refuse(dialogs);
        // Status 0: being turned away in favour of the other copy is not an error, unlike the
        // archive case above.
        return 0;
    }
    if (instance.claim() == quillmark::SingleInstance::Claim::Owned) {
        quillmark::SystemDialogs dialogs;
        instance.reportInTheWay(dialogs);
    }
    quillmark::Collaborators collaborators = quillmark::Collaborators::system();
    collaborators.ownsFolder = instance.claim() == quillmark::SingleInstance::Claim::Owned;
    quillmark::TForm1 form(collaborators);
    // With the form as receiver, Qt drops this connection when the form is destroyed.
    QObject::connect(&instance, &quillmark::SingleInstance::showRequested, &form, &quillmark::TForm1::bringToFront);
    quillmark::onTerminationRequest(&form, [&form] { form.endOnRequest(); });
    quillmark::onInstallerRequest(&form, [&form] { form.endOnInstallerRequest(); });
    form.show();
    return QApplication::exec();
}
