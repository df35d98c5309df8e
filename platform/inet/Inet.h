#pragma once
// The internet transfer control: one HTTP or HTTPS GET at a time. libcurl runs the transfer on a
// worker thread of the control, so that neither the network nor a busy window slows the other;
// everything the caller sees (states, signals, results) is reported back in the caller's thread
// through its event loop. A request reports its progress through inetState with the states 0 to
// 12 of stateText(); it ends with 12 (completed, whatever HTTP status the server answered) or 11
// (error: no connection, a time or size limit, a refused protocol, too many redirects). A
// cancelled request ends without a state.
//
// Every request keeps to the limits below: they protect the program from a server that never
// answers, answers endlessly or sends the client round in circles.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace inet {

struct Limits {
    // Time to reach the server (name lookup and connection, TLS included).
    int connectMs = 15'000;
    // Time for the whole request, from start to the last byte.
    int totalMs = 120'000;
    // Largest body accepted (after any content decoding): 100 MB, far above any scanned page
    // or web picture, far below what would exhaust memory.
    qint64 maxBytes = 100LL * 1024 * 1024;
    // Redirects followed per request.
    int maxRedirects = 5;
};

// Why a request ended without an answer.
enum class Failure {
    None,              // it completed, whatever HTTP status came, or it was cancelled
    Refused,           // not a GET of an http or https address: it was never sent
    NoConnection,      // the name could not be looked up or the server not reached
    TimedOut,          // a time limit ran out
    TooLarge,          // the body is larger than the size limit
    TooManyRedirects,  // more redirects than the limit, or a circle of them
    OtherScheme,       // a redirect to anything but http or https
    Other,             // the connection broke, the answer was damaged, ...
};

class Inet : public QObject {
    Q_OBJECT
public:
    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    void setInetUrl(const QString& url) { url_ = url; }
    QString inetUrl() const { return url_; }
    // True while a request runs.
    bool inetBusy() const { return busy_; }
    // Stops a running request; no state follows.
    void inetCancel();
    // Starts a request (operation "GET"; no other is offered) and returns at once; the address
    // becomes inetUrl. Only http and https addresses are fetched, on redirects too.
    void inetExecute(const QString& url, const QString& operation = QStringLiteral("GET"));
    // The next part of the body of the last completed request as text, at most size characters;
    // empty when everything has been read. The text is decoded in the character set the server
    // named, UTF-8 when it named none.
    QString inetChunk(int size);
    // Fetches url and returns its body as bytes when the request is done, letting events run in
    // the meantime (through the guard of nested waits, for every input); empty when the request
    // failed or was cancelled.
    QByteArray inetFetch(const QString& url);

    // The body of the last completed request as bytes; empty when it failed or was cancelled.
    QByteArray body() const { return completed_ ? body_ : QByteArray(); }
    // How the last request ended.
    bool completed() const { return completed_; }
    // HTTP status of the last answer (after redirects); 0 when none came.
    long responseCode() const { return responseCode_; }
    // Address of the last answer, after redirects.
    QUrl effectiveUrl() const { return effectiveUrl_; }
    // Why the last request failed; empty when it completed.
    QString errorText() const { return errorText_; }
    Failure failure() const { return failure_; }

    const Limits& limits() const { return limits_; }
    void setLimits(const Limits& limits) { limits_ = limits; }

    // "(0) None " ... "(12) Completed"; empty for any other state.
    static QString stateText(int state);

signals:
    void inetState(int state);
    // Emitted when a request ends: completed, failed or cancelled.
    void finished();
    // Emitted on the worker when it has handed over states or a result; queued to the caller.
    void handedOver(QPrivateSignal);

private:
    struct Transfer;
    struct Outcome;

    // The worker's side.
    void work();
    void run(Transfer& transfer);
    void post(const Transfer& transfer, QVector<int> states, std::unique_ptr<Outcome> outcome = nullptr);

    // The caller's side.
    void takeDelivered();
    void deliver(unsigned generation, const QVector<int>& states, Outcome* outcome);
    void fail(Failure failure, const QString& why);
    void emitStates();
    void decodeText();

    Limits limits_;
    QString url_;
    bool busy_ = false;
    // Counts requests, so that what a cancelled one still reports is recognised and dropped.
    unsigned generation_ = 0;

    QByteArray body_;
    QString text_;
    qsizetype textPos_ = 0;
    bool textDecoded_ = false;
    QByteArray contentType_;
    bool completed_ = false;
    long responseCode_ = 0;
    QUrl effectiveUrl_;
    QString errorText_;
    Failure failure_ = Failure::None;

    QVector<int> pending_;
    bool emitting_ = false;
    bool finishedPending_ = false;

    // Shared with the worker, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Transfer> next_;
    std::shared_ptr<Transfer> running_;
    bool quit_ = false;
    // What the worker has reported and the caller's thread has not taken yet.
    struct Delivery {
        unsigned generation;
        QVector<int> states;
        std::unique_ptr<Outcome> outcome;
    };
    std::vector<Delivery> delivered_;
    // The worker's multi handle: it keeps connections open from one request to the next.
    void* multi_ = nullptr;
    std::thread worker_;
};

} // namespace inet
