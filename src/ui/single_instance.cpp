// SPDX-License-Identifier: GPL-3.0-or-later
// One program per data folder.
#include "ui/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#ifdef QUILLMARK_LOCAL_SOCKETS
#include <QLocalSocket>
#endif

#include "platform/process.h"
#include "storage/data_folder.h"
#include "ui/dialogs.h"

namespace quillmark {
namespace {

[[maybe_unused]] constexpr int kConnectMs = 2000;  // a window that does not answer in this time is left alone

}  // namespace

const QString SingleInstance::kLockFile = QStringLiteral("quillmark.lock");

SingleInstance::SingleInstance(const QString& folder) {
    const QDir dir(folder);
    folder_ = dir.canonicalPath().isEmpty() ? dir.absolutePath() : dir.canonicalPath();
    const QString data = QString::fromUtf8(storage::kDataFolder.data(), qsizetype(storage::kDataFolder.size()));
    // The lock's place: in the data folder, which the start-up routine would make anyway; where
    // that cannot hold it (a file named "data", a folder in the lock's place), in the working
    // folder itself. Every start decides alike, so one program per folder holds either way.
    QString path = QDir(folder_).filePath(data + QLatin1Char('/') + kLockFile);
    if (QFileInfo(path).isDir()) {
        inTheWay_ = path;
        path = QDir(folder_).filePath(kLockFile);
    } else if (!QDir(folder_).mkpath(data)) {
        path = QDir(folder_).filePath(kLockFile);
    }
    lock_ = std::make_unique<QLockFile>(path);
    // Held for the whole run: never stale by age, only when its program is gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        claim_ = Claim::Owned;
    } else if (lock_->error() == QLockFile::LockFailedError) {
        // A lock that names no program (empty after a power cut, or not a lock at all) is stale
        // too. Removing it fails while a live program holds it, so a lock being written stays.
        qint64 pid = 0;
        QString host, application;
        if (!lock_->getLockInfo(&pid, &host, &application) && lock_->removeStaleLockFile() && lock_->tryLock(0))
            claim_ = Claim::Owned;
        else
            claim_ = Claim::Elsewhere;
    }
    if (claim_ == Claim::Owned) listen();
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() const {
    // One name per folder, whatever path led to it.
    const QByteArray hash = QCryptographicHash::hash(folder_.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("quillmark-") + QString::fromLatin1(hash.left(32));
}

void SingleInstance::listen() {
#ifdef QUILLMARK_LOCAL_SOCKETS
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            // The connection is the whole request; closing it tells the asker it was heard.
            socket->abort();
            socket->deleteLater();
            emit showRequested();
        }
    });
    if (server_.listen(serverName())) return;
    // The folder is ours: a server of that name was left by a program that is gone.
    QLocalServer::removeServer(serverName());
    server_.listen(serverName());
#endif
}

void SingleInstance::refuse(Dialogs& dialogs) {
    dialogs.message(nullptr, QStringLiteral("O Quillmark já está aberto nesta pasta (\"%1\"). "
                                            "Continue na janela que já está aberta.")
                                 .arg(QDir::toNativeSeparators(folder_)));
    askOwnerToShow();
}

void SingleInstance::reportInTheWay(Dialogs& dialogs) const {
    if (inTheWay_.isEmpty()) return;
    dialogs.message(nullptr, QStringLiteral("O Quillmark marca a pasta como aberta com o arquivo \"%1\", mas ali "
                                            "existe uma pasta com esse nome. Nada foi apagado, e o programa "
                                            "funciona normalmente. Apague ou mova essa pasta quando puder.")
                                 .arg(QDir::toNativeSeparators(inTheWay_)));
}

void SingleInstance::askOwnerToShow() {
    qint64 pid = 0;
    QString host, application;
    if (lock_ && lock_->getLockInfo(&pid, &host, &application)) platform::allowToComeForward(pid);
#ifdef QUILLMARK_LOCAL_SOCKETS
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (socket.waitForConnected(kConnectMs)) socket.waitForDisconnected(kConnectMs);
#endif
}

}  // namespace quillmark
