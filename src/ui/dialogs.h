// SPDX-License-Identifier: GPL-3.0-or-later
// The boxes and file dialogs the window shows, behind one interface so that tests can script
// the answers and read the texts.
#pragma once

#include <QString>

class QWidget;

namespace quillmark {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A box captioned "Quillmark" with the text and one OK button; returns when it is closed.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // The same with the error icon, for an error that ended a command.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // A question answered "Sim" (true) or "Não" (false); "Não" is the default, which Enter gives.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // The plain open-file dialog, on `initial`: an existing file or a new name; empty if
    // cancelled. The working directory is as it was afterwards.
    virtual QString chooseFile(QWidget* parent, const QString& initial) = 0;
    // The system's file-open dialog for a file to read: any name is taken, of a file that is
    // there or not (reading it tells what is wrong); empty if cancelled. The working directory
    // is as it was afterwards.
    virtual QString openFile(QWidget* parent) = 0;
    // "Sobre o Quillmark": a small box with the text, and `licence` behind a button that shows
    // it; returns when it is closed. Without a box of its own, a message with the text.
    virtual void about(QWidget* parent, const QString& text, const QString& licence) {
        static_cast<void>(licence);
        message(parent, text);
    }
};

// The real boxes and dialogs.
class SystemDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    QString chooseFile(QWidget* parent, const QString& initial) override;
    QString openFile(QWidget* parent) override;
    void about(QWidget* parent, const QString& text, const QString& licence) override;
};

}  // namespace quillmark
