// SPDX-License-Identifier: GPL-3.0-or-later
// The real boxes and dialogs.
#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>

namespace quillmark {
namespace {

QMessageBox::StandardButton box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, QApplication::applicationName(), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

// An open dialog that takes any name, of a file that is there or not: what is wrong with a name
// (a missing file, a missing folder) is for the command that uses it to tell. The stored files
// are addressed from the working directory, so the dialog may not move it.
// Qt's file dialog writes its history and last folder to the user's settings as it goes (on
// Windows to the registry, which no setting of Qt's moves): they are put back as they were, so
// that the program keeps nothing outside its folders.
class DialogSettingsKept {
public:
    DialogSettingsKept() : existed_(settings_.childGroups().contains(kGroup)) {
        settings_.beginGroup(kGroup);
        for (const QString& key : settings_.allKeys()) before_.insert(key, settings_.value(key));
        settings_.endGroup();
    }
    ~DialogSettingsKept() {
        settings_.remove(kGroup);
        if (existed_) {
            settings_.beginGroup(kGroup);
            for (auto it = before_.cbegin(); it != before_.cend(); ++it) settings_.setValue(it.key(), it.value());
            settings_.endGroup();
        }
        settings_.sync();
    }

private:
    static constexpr QLatin1StringView kGroup{"FileDialog"};
    QSettings settings_{QSettings::UserScope, QStringLiteral("QtProject")};
    const bool existed_;
    QVariantMap before_;
};

QString askForFile(QWidget* parent, const QString& initial) {
    const QString workingDirectory = QDir::currentPath();
    const DialogSettingsKept kept;  // outlives the dialog, which writes as it goes
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!initial.isEmpty()) dialog.selectFile(initial);
    const QString chosen = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    QDir::setCurrent(workingDirectory);
    return chosen;
}

}  // namespace

void SystemDialogs::message(QWidget* parent, const QString& text) {
    box(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

void SystemDialogs::error(QWidget* parent, const QString& text) {
    box(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

bool SystemDialogs::question(QWidget* parent, const QString& text) {
    // Enter, or a careless click on the default, must not be what throws something away.
    return box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QString SystemDialogs::chooseFile(QWidget* parent, const QString& initial) { return askForFile(parent, initial); }

QString SystemDialogs::openFile(QWidget* parent) { return askForFile(parent, QString()); }

void SystemDialogs::about(QWidget* parent, const QString& text, const QString& licence) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sobre o Quillmark"), text, QMessageBox::Ok, parent);
    box.setIconPixmap((parent ? parent->windowIcon() : QApplication::windowIcon()).pixmap(64, 64));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Qt's "Mostrar detalhes..." shows it in a box that scrolls, and hides it again.
    box.setDetailedText(licence);
    box.exec();
}

}  // namespace quillmark
