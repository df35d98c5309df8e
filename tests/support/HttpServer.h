#pragma once
// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests and benchmarks of the web import.
// It answers GET requests from a table of paths (the request target as sent, percent escapes
// included); any other path gets a 404 page. Connections are kept open between requests. It runs
// in the event loop of the thread that owns it.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace testing_support {

struct HttpAnswer {
    enum class Kind {
        Normal,     // status, headers and a Content-Length
        Silent,     // reads the request and never answers
        NoLength,   // no Content-Length: the body ends when the connection closes
        Trickle,    // status, headers and a Content-Length, then one byte of the body every trickleMs
    };
    Kind kind = Kind::Normal;
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray body;
    QByteArray location;   // for redirects
    int trickleMs = 1000;
    // Runs when the request arrives, before the answer is sent.
    std::function<void()> onRequest;
};

class HttpServer : public QObject {
public:
    HttpServer();
    ~HttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QString& path) const;

    void serve(const QByteArray& path, const HttpAnswer& answer) { answers_.insert(path, answer); }
    void servePage(const QByteArray& path, const QByteArray& html);
    void serveFile(const QByteArray& path, const QByteArray& bytes, const QByteArray& type = "image/jpeg");
    void redirect(const QByteArray& path, const QByteArray& to, int status = 302);

    // Request targets in the order they arrived.
    QStringList requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& target);

    QTcpServer* server_;
    QHash<QByteArray, HttpAnswer> answers_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QStringList requests_;
    // Bytes still to send, one a tick, on connections answered by a Trickle answer.
    QHash<QTcpSocket*, QByteArray> trickling_;
};

} // namespace testing_support
