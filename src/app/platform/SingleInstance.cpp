#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "core/config/ApplicationInfo.h"

namespace kestrova {
namespace {

using std::chrono::milliseconds;

const QByteArray activateRequest = QByteArrayLiteral("activate\n");
// Qt reads no more than this from a connection: the request is one short line.
constexpr qint64 maxRequest = 64;
// A connection that has not sent its line by then is dropped.
constexpr milliseconds requestTimeout{3000};
constexpr milliseconds retryInterval{100};
// Each attempt to reach the primary may take this long even at the end of the patience: a
// primary that accepted the connection is about to read the request.
constexpr milliseconds attemptTimeout{1000};

int toInt(milliseconds duration) {
    return static_cast<int>(duration.count());
}

// Why the running instance did not answer, for the message a failed launch prints. Qt's own
// texts for these are terse and English ("connectToServer: Invalid name").
QString describe(const QLocalSocket& socket, const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
            return QStringLiteral("нет сокета %1").arg(shown);
        case QLocalSocket::ConnectionRefusedError:
            return QStringLiteral("сокет %1 не принимает соединений").arg(shown);
        case QLocalSocket::SocketAccessError:
            return QStringLiteral("нет доступа к сокету %1").arg(shown);
        case QLocalSocket::SocketTimeoutError:
            return QStringLiteral("истекло время ожидания");
        default:
            return socket.errorString();
    }
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                     ApplicationInfo::applicationId(), defaultPatience, parent) {}

SingleInstance::SingleInstance(QString folder, QString name, milliseconds patience, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      socketPath_(QDir(folder_).filePath(name + QStringLiteral(".socket"))),
      patience_(patience),
      lock_(QDir(folder_).filePath(name + QStringLiteral(".lock"))) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
}

SingleInstance::~SingleInstance() {
    // Closing the server removes the file at the socket's path. Once the lock is released a new
    // primary may already have put its own socket there.
    server_.close();
    if (lock_.isLocked()) lock_.unlock();
}

SingleInstance::Role SingleInstance::start() {
    if (folder_.isEmpty()) {
        // Without it the files would land in the working folder, where another instance may
        // never look.
        error_ = QStringLiteral("Не найдена папка времени выполнения (XDG_RUNTIME_DIR).");
        return Role::failed;
    }
    const QDeadlineTimer deadline(patience_);
    QString unanswered;
    forever {
        if (lock_.tryLock(0)) return listen() ? Role::primary : Role::failed;
        const milliseconds remaining{deadline.remainingTime()};
        if (sendActivation(std::max(remaining, attemptTimeout), unanswered)) {
            return Role::handedOver;
        }
        if (deadline.hasExpired()) break;
        QThread::msleep(static_cast<unsigned long>(
            std::min(retryInterval, milliseconds{deadline.remainingTime()}).count()));
    }
    const QString lockPath = QDir::toNativeSeparators(lock_.fileName());
    switch (lock_.error()) {
        case QLockFile::LockFailedError:
            error_ = QStringLiteral("Kestrova уже запущена (её блокировка %1), но не отвечает: %2.")
                         .arg(lockPath, unanswered);
            break;
        case QLockFile::PermissionError:
            error_ = QStringLiteral("Нет доступа к файлу блокировки %1.").arg(lockPath);
            break;
        case QLockFile::NoError:
        case QLockFile::UnknownError:
            error_ = QStringLiteral("Не удалось создать файл блокировки %1.").arg(lockPath);
            break;
    }
    return Role::failed;
}

bool SingleInstance::listen() {
    // Only the holder of the lock gets here, so whatever is at the socket's path was left by a
    // primary that is gone.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(socketPath_)) return true;
    error_ = QStringLiteral("Не удалось открыть сокет %1 (%2).")
                 .arg(QDir::toNativeSeparators(socketPath_), server_.errorString());
    return false;
}

bool SingleInstance::sendActivation(milliseconds timeout, QString& problem) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(toInt(timeout))) {
        problem = describe(socket, socketPath_);
        return false;
    }
    socket.write(activateRequest);
    socket.flush();
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(toInt(timeout))) {
        problem = describe(socket, socketPath_);
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::serve(QLocalSocket* socket) {
    socket->setReadBufferSize(maxRequest);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto answer = [this, socket] {
        if (socket->canReadLine()) {
            const bool activate = socket->readLine(maxRequest + 1) == activateRequest;
            socket->abort();
            if (activate) emit activationRequested();
        } else if (socket->bytesAvailable() >= maxRequest) {
            socket->abort();
        }
    };
    connect(socket, &QLocalSocket::readyRead, socket, answer);
    QTimer::singleShot(toInt(requestTimeout), socket, &QLocalSocket::abort);
    // What arrived before the connection was taken.
    answer();
}

}  // namespace kestrova
