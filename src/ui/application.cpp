// SPDX-License-Identifier: GPL-3.0-or-later
// Application set-up.
#include "ui/application.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QSettings>
#include <QTemporaryDir>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <utility>

#include "platform/termination.h"
#include "ui/frame_style.h"

namespace quillmark {
namespace {

// "MS Sans Serif" and "Courier New" are Windows faces; elsewhere the nearest installed ones
// stand in.
void registerFontSubstitutions() {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("Nimbus Mono PS"),
                                QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Mono")});
}

// The session manager's "die" reaches the application as a request to quit, which closes the
// window; after a save of type Local (what xsm does when the system goes down) it comes
// without commitDataRequest before it. Either way nobody is there to answer a box.
class QuitRequests final : public QObject {
public:
    QuitRequests(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The program's own quit, once its window has closed, comes here too: the handler's
        // close of a closing window does nothing.
        if (watched == qApp && event->type() == QEvent::Quit && !handling_) {
            handling_ = true;
            handler_();
            handling_ = false;
        }
        return false;  // Qt then closes what is left and leaves the event loop
    }

private:
    std::function<void()> handler_;
    bool handling_ = false;
};

// Qt's file dialog keeps its history and last folder in the user's settings (a file in the home
// folder, the registry on Windows); the program keeps nothing outside its own folders. Qt's
// settings go to a folder of the run's own instead, in the system's temporary folder and removed
// with the run (without one, to the program's own settings folder): the dialog still opens where
// it was last left in the same run.
void keepQtSettingsInTheRun() {
    static QTemporaryDir runSettings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       runSettings.isValid() ? runSettings.path() : QStringLiteral("data/conf"));
}

}  // namespace

void setUpApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    // The window hides itself in the notification area; only closing it ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own buttons and dialogs in Portuguese: from the program itself where it was built
    // with the translation, else from Qt's folder. Deployed Qt folders may hold the
    // translations merged as "qt_*" instead of "qtbase_*".
    auto* translator = new QTranslator(&app);
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QStringLiteral(":/translations/qtbase_pt_BR.qm")) ||
        translator->load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        translator->load(portuguese, QStringLiteral("qt"), QStringLiteral("_"), folder))
        QApplication::installTranslator(translator);
    registerFontSubstitutions();
    keepQtSettingsInTheRun();
    // The style Qt chose (the platform's, or one named by -style), keeping frames whole at
    // fractional scale factors.
    QApplication::setStyle(new FrameStyle(QApplication::style()->name()));

    // A session restored later starts the program where it keeps its notes, not in the session
    // manager's folder, and by a path that holds from any folder.
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &app, [](QSessionManager& manager) {
        manager.setManagerProperty(QStringLiteral("CurrentDirectory"), QDir::currentPath());
        QStringList restart = manager.restartCommand();
        if (!restart.isEmpty()) {
            restart.front() = QCoreApplication::applicationFilePath();
            manager.setRestartCommand(restart);
        }
    });
}

void onTerminationRequest(QObject* receiver, std::function<void()> handler) {
    qApp->installEventFilter(new QuitRequests(receiver, handler));
    const int descriptor = platform::watchTerminationRequests();
    if (descriptor < 0) return;
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, receiver);
    QObject::connect(notifier, &QSocketNotifier::activated, receiver, [descriptor, handler = std::move(handler)] {
        platform::drainTerminationRequests(descriptor);
        handler();
    });
}

void onInstallerRequest(QObject* receiver, std::function<void()> handler) {
    // Queued: the installer's message returns at once, and the program ends from its own loop.
    QPointer<QObject> guard(receiver);
    platform::watchInstallerRequests([guard, handler = std::move(handler)] {
        if (guard) QMetaObject::invokeMethod(guard, handler, Qt::QueuedConnection);
    });
}

}  // namespace quillmark
