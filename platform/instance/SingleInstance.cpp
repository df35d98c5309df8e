#include "platform/instance/SingleInstance.h"
#include "platform/profile/ConfigDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace instance {
namespace {
constexpr int kTimeoutMs = 500;
const QByteArray kRaise = "raise\n";

// A folder only this user can enter: ours, a real folder (no link someone else planted), and
// closed to group and others.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    QByteArray native = QFile::encodeName(path);
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// The user's private runtime folder, with a folder of our own in it; empty when there is none
// that only this user can reach.
QString privateSocketFolder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !isPrivateFolder(runtime))
        return {};
    QString folder = runtime + QStringLiteral("/folianta");
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{
    // Named for the config folder too, so that each set of settings has its own running instance.
    QByteArray hash = QCryptographicHash::hash(profile::configDir().toUtf8(), QCryptographicHash::Sha1).toHex();
    QString folder = privateSocketFolder();
    if (!folder.isEmpty())
        name_ = folder + QStringLiteral("/instance-") + QString::fromLatin1(hash.left(16));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::anotherRunning() const
{
    if (name_.isEmpty())
        return false;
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
    if (name_.isEmpty())
        return false;   // no private place for the socket: this instance runs on its own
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
    if (name_.isEmpty())
        return false;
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
