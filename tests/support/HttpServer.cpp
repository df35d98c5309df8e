/*
 * Serves fixed HTTP answers from a local QTcpServer. The constructor listens on a port the system
 * chooses, then connects each accepted socket to readFrom and to a cleanup step that runs on
 * disconnect. readFrom gathers bytes for each socket in pending_ and hands the target of every
 * complete request head to answer. answer records the target, looks it up in answers_ and writes
 * the response. Trickle answers keep the unsent body in trickling_ and send it from a timer, while
 * NoLength answers close the connection once the body is sent.
 */
#include "tests/support/HttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testing_support {

namespace {

QByteArray reason(int status)
{
    // Any other status gets the phrase "Status", so a 500 answer starts with "HTTP/1.1 500
    // Status".
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

HttpServer::HttpServer() : server_(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, and port() reports the one it picked.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        // Takes every waiting connection, since a single signal can stand for several of them.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Both tables drop the socket before it is deleted, so no entry outlives its
                // socket.
                pending_.remove(socket);
                trickling_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

HttpServer::~HttpServer() = default;

quint16 HttpServer::port() const
{
    return server_->serverPort();
}

QString HttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpServer::servePage(const QByteArray& path, const QByteArray& html)
{
    HttpAnswer a;
    a.contentType = "text/html; charset=utf-8";
    a.body = html;
    serve(path, std::move(a));
}

void HttpServer::serveFile(const QByteArray& path, const QByteArray& bytes, const QByteArray& type)
{
    HttpAnswer a;
    a.contentType = type;
    a.body = bytes;
    serve(path, std::move(a));
}

void HttpServer::redirect(const QByteArray& path, const QByteArray& to, int status)
{
    HttpAnswer a;
    a.status = status;
    a.location = to;
    serve(path, std::move(a));
}

void HttpServer::readFrom(QTcpSocket* socket)
{
    // operator[] creates an empty buffer the first time a socket sends data.
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    // Each pass handles one request head up to its blank line. Any request body is not skipped, so
    // its bytes count as the start of the next head. Several requests that arrive in one read are
    // answered in order.
    for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        // A request line such as "GET /a%20b HTTP/1.1" yields the target "/a%20b" exactly as sent.
        // A line with fewer than two parts is treated as "/".
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        answer(socket, requestLine.size() >= 2 ? requestLine[1] : QByteArray("/"));
        // A NoLength answer removes the socket from pending_, which leaves the buffer reference
        // dangling, so reading stops here.
        if (!pending_.contains(socket))
            return;
    }
}

void HttpServer::answer(QTcpSocket* socket, const QByteArray& target)
{
    // Targets are recorded before the lookup, so unknown paths and Silent answers also appear in
    // requests().
    requests_ << QString::fromLatin1(target);
    HttpAnswer a;
    // Targets must match byte for byte; escapes and query strings are not decoded.
    if (const auto it = answers_.constFind(target); it != answers_.constEnd()) {
        a = *it;
    } else {
        a.status = 404;
        a.contentType = "text/html";
        a.body = "<html><body><h1>404 Not Found</h1></body></html>";
    }
    // onRequest runs before anything is written, including for Silent answers.
    if (a.onRequest)
        a.onRequest();
    // Silent writes nothing at all, and the connection and its buffer stay in place.
    if (a.kind == HttpAnswer::Kind::Silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
    head += "Content-Type: " + a.contentType + "\r\n";
    if (!a.location.isEmpty())
        head += "Location: " + a.location + "\r\n";
    // NoLength sends Connection: close instead of a length, so the client finds the end of the
    // body when the connection closes.
    if (a.kind == HttpAnswer::Kind::NoLength)
        head += "Connection: close\r\n";
    else
        head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (a.kind == HttpAnswer::Kind::Trickle) {
        trickling_.insert(socket, a.body);
        // The timer is parented to the socket, so it is deleted along with it.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, this, [this, socket, timer] {
            QByteArray& rest = trickling_[socket];
            if (!rest.isEmpty()) {
                // One byte per tick: a 5-byte body with trickleMs 1000 takes five ticks, about
                // five seconds.
                socket->write(rest.left(1));
                rest.remove(0, 1);
            }
            // An empty body is cleared on the first tick without writing anything.
            if (rest.isEmpty()) {
                trickling_.remove(socket);
                timer->deleteLater();
            }
        });
        timer->start(a.trickleMs);
        return;
    }
    socket->write(a.body);
    if (a.kind == HttpAnswer::Kind::NoLength) {
        // Dropping the buffer first is what stops readFrom's loop before the socket closes.
        pending_.remove(socket);
        socket->disconnectFromHost();
    }
}

} // namespace testing_support
