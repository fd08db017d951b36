#include "control/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include "common/Logging.h"

namespace {

// A handed-over command line is a few hundred bytes; anything far larger is not one of ours.
const qint64 maxMessageBytes = 64 * 1024;
const QByteArray acknowledgement("ok\n");

QString canonicalFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_dataFolder(dataFolder)
    , m_serverName(serverNameFor(dataFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::serverNameFor(const QString &dataFolder)
{
    // A short name: on Unix it becomes a socket file in the temporary folder, whose path length is
    // limited. The hash of the folder keeps two folders apart and says nothing about their names.
    const QByteArray hash = QCryptographicHash::hash(canonicalFolder(dataFolder).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("kavadeck-") + QString::fromLatin1(hash.toHex().left(24));
}

QString SingleInstance::serverName() const
{
    return m_serverName;
}

SingleInstance::Role SingleInstance::start(const QStringList &arguments, int timeoutMs)
{
    QDir().mkpath(m_dataFolder);
    m_lock = std::make_unique<QLockFile>(QDir(m_dataFolder).absoluteFilePath(QStringLiteral(".kavadeck.lock")));
    // Only a lock whose process is gone is stale, however old it is: a show can run for days.
    m_lock->setStaleLockTime(0);

    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (m_lock->tryLock(0)) {
            if (listen())
                return Role::First;
            // The folder is ours but the socket cannot be set up: the program still runs, alone.
            qCWarning(lcApp) << "single instance: cannot listen on" << m_serverName << m_server->errorString();
            return Role::First;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            // A folder where no lock can be written (read-only, full): no guard, but no refusal either.
            qCWarning(lcApp) << "single instance: cannot write the lock file in" << m_dataFolder;
            m_lock.reset();
            return Role::First;
        }
        // The holder may still be starting and not listen yet: try until the deadline.
        const int left = int(qMax<qint64>(0, deadline.remainingTime()));
        if (handOver(arguments, qMin(left, 1000)))
            return Role::HandedOver;
        if (deadline.hasExpired())
            return Role::Unreachable;
        QThread::msleep(100);
    }
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // One line of JSON: an array of the arguments.
    const QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    const QDeadlineTimer deadline(timeoutMs);
    while (reply.size() < acknowledgement.size() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        reply += socket.readAll();
    }
    return reply.startsWith(acknowledgement);
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // Only this user's processes may hand over a command line.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock: a socket of that name can only be one left behind by a program that died.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    qCDebug(lcApp) << "single instance: listening on" << m_server->fullServerName();
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never sends a whole message is dropped, so it cannot hold a connection open.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxMessageBytes) {
                    qCWarning(lcApp) << "single instance: refused an overlong message";
                    socket->abort();
                }
                return;
            }
            const QByteArray line = socket->readLine(maxMessageBytes);
            const QJsonDocument document = QJsonDocument::fromJson(line);
            QStringList arguments;
            bool wellFormed = document.isArray();
            for (const QJsonValue &value : document.array()) {
                wellFormed = wellFormed && value.isString();
                arguments << value.toString();
            }
            if (!wellFormed) {
                qCWarning(lcApp) << "single instance: refused a malformed message";
                socket->abort();
                return;
            }
            socket->write(acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            emit commandLineReceived(arguments);
        });
    }
}
