#include "platform/instance/SingleInstance.h"
#include "platform/profile/ConfigDir.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace instance {
namespace {
constexpr int kTimeoutMs = 500;
const QByteArray kRaise = "raise\n";
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{
    QByteArray hash = QCryptographicHash::hash(profile::configDir().toUtf8(), QCryptographicHash::Sha1).toHex();
    name_ = QStringLiteral("folianta-") + QString::fromLatin1(hash.left(16));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::anotherRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    bool up = socket.waitForConnected(kTimeoutMs);
    socket.abort();
    return up;
}

bool SingleInstance::listen()
{
    if (server_)
        return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        // A socket left by a crashed instance: nobody answers it, so it can be taken over.
        if (anotherRunning() || !QLocalServer::removeServer(name_) || !server->listen(name_)) {
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("raise"))
                    emit raiseRequested();
            });
        }
    });
    server_ = server;
    return true;
}

bool SingleInstance::bringRunningToFront() const
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    socket.write(kRaise);
    bool ok = socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    return ok;
}

} // namespace instance
