// SPDX-License-Identifier: GPL-3.0-or-later
// One program per data folder: the first start in a folder owns it for its run, through a lock
// file in "data" (in the folder itself where "data" cannot hold one); a later start there finds
// it owned, asks the owner to bring its window to the front, and ends without touching a file.
#pragma once

#ifdef QUILLMARK_LOCAL_SOCKETS
#include <QLocalServer>
#endif
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace quillmark {

class Dialogs;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        Owned,     // this program is the folder's only one
        Elsewhere, // another running program owns it
        NoLock,    // no lock file can be made there (a folder that cannot be written)
    };

    // Tries to own the working folder `folder`. A lock left by a program that ended without
    // letting go (a crash, a kill) is taken over.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance() override;

    Claim claim() const { return claim_; }
    // A folder where the lock file belongs, which kept the lock out of the data folder; empty
    // when there is none.
    QString lockInTheWay() const { return inTheWay_; }
    // For a start that owns the folder: says what is in the lock's way, if anything.
    void reportInTheWay(Dialogs& dialogs) const;

    // For a start that found the folder owned: says so in a box and asks the owner to show its
    // window. Nothing is read or written.
    void refuse(Dialogs& dialogs);

    // The lock file's name in the data folder.
    static const QString kLockFile;

signals:
    // A later start in the same folder asked for this program's window.
    void showRequested();

private:
    void listen();
    void askOwnerToShow();
    QString serverName() const;

    QString folder_;  // the working folder, canonical
    QString inTheWay_;
    std::unique_ptr<QLockFile> lock_;
#ifdef QUILLMARK_LOCAL_SOCKETS
    QLocalServer server_;
#endif
    Claim claim_ = Claim::NoLock;
};

}  // namespace quillmark
