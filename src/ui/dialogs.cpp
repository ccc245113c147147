// The real boxes and dialogs.
#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace quillmark {
namespace {

QMessageBox::StandardButton box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, QApplication::applicationName(), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

// The stored files are addressed from the working directory, so no dialog may move it.
template <typename Show>
QString keepingWorkingDirectory(Show show) {
    const QString workingDirectory = QDir::currentPath();
    const QString chosen = show();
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

QString SystemDialogs::chooseFile(QWidget* parent, const QString& initial) {
    return keepingWorkingDirectory([&] {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (!initial.isEmpty()) dialog.selectFile(initial);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    });
}

QString SystemDialogs::openFile(QWidget* parent) {
    return keepingWorkingDirectory([&] { return QFileDialog::getOpenFileName(parent); });
}

}  // namespace quillmark
