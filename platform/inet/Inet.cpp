#include "platform/inet/Inet.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <mutex>

namespace inet {

namespace {

constexpr int kResolving = 1;
constexpr int kResolved = 2;
constexpr int kConnected = 4;
constexpr int kRequesting = 5;
constexpr int kReceiving = 7;
constexpr int kReceived = 8;
constexpr int kError = 11;
constexpr int kCompleted = 12;

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray charsetOf(const QByteArray& contentType)
{
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray name = part.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

} // namespace

Inet::Inet(QObject* parent) : QObject(parent)
{
    initialiseOnce();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Inet::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Inet::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
}

Inet::~Inet()
{
    if (easy_) {
        curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
    }
    // Closing the cached connections must not reach back into a half-destroyed object.
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(multi_);
}

QString Inet::stateText(int state)
{
    static const char* const texts[] = {
        "(0) None ",           "(1) Resolving Host ", "(2) Host Resolved ",       "(3) Connecting ",
        "(4) Connected ",      "(5) Requesting ",     "(6) Request Sent ",        "(7) Receiving Response ",
        "(8) Response Received ", "(9) Disconnecting ", "(10) Disconnected ",     "(11) Error ",
        "(12) Completed"};
    if (state < 0 || state > kCompleted)
        return {};
    return QString::fromLatin1(texts[state]);
}

void Inet::inetCancel()
{
    if (!easy_)
        return;
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
    body_.clear();
    completed_ = false;
    errorText_ = QStringLiteral("cancelled");
    pending_.clear();
    finishedPending_ = false;
    emit finished();
}

void Inet::inetExecute(const QString& url, const QString& operation)
{
    inetCancel();
    url_ = url;
    body_.clear();
    text_.clear();
    textPos_ = 0;
    textDecoded_ = false;
    contentType_.clear();
    completed_ = false;
    tooLarge_ = false;
    responseCode_ = 0;
    effectiveUrl_ = QUrl();
    errorText_.clear();
    curlError_[0] = '\0';
    reached_ = 0;
    pending_.clear();
    finishedPending_ = false;

    if (operation.compare(QStringLiteral("GET"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("only GET is offered"));
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return fail(QStringLiteral("not an http or https address"));

    easy_ = curl_easy_init();
    const QByteArray encoded = address.toEncoded(QUrl::FullyEncoded);
    curl_easy_setopt(easy_, CURLOPT_URL, encoded.constData());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, long(limits_.maxRedirects));
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, long(limits_.connectMs));
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, long(limits_.totalMs));
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits_.maxBytes));
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Folianta");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // Larger reads mean fewer trips through the event loop for a picture.
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, curlError_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Inet::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Inet::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Inet::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    reach(kResolving);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
        return fail(QStringLiteral("the request could not be started"));
    }
    // The states so far arrive from the event loop like every later one.
    QTimer::singleShot(0, this, [this] { emitStates(); });
}

QString Inet::inetChunk(int size)
{
    if (easy_ || size <= 0)
        return {};
    if (!textDecoded_)
        decodeText();
    const QString part = text_.mid(textPos_, size);
    textPos_ += part.size();
    return part;
}

QByteArray Inet::inetFetch(const QString& url)
{
    QEventLoop loop;
    connect(this, &Inet::finished, &loop, &QEventLoop::quit);
    inetExecute(url);
    if (easy_)
        loop.exec();
    return completed_ ? body_ : QByteArray();
}

void Inet::decodeText()
{
    textDecoded_ = true;
    QStringDecoder decoder(charsetOf(contentType_).constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    text_ = decoder.decode(body_);
    textPos_ = 0;
}

// --- libcurl's side ---

int Inet::onSocket(CURL*, curl_socket_t fd, int what, void* self, void*)
{
    static_cast<Inet*>(self)->watchSocket(fd, what);
    return 0;
}

int Inet::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* inet = static_cast<Inet*>(self);
    if (timeoutMs < 0)
        inet->timer_.stop();
    else
        inet->timer_.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

size_t Inet::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* inet = static_cast<Inet*>(self);
    const size_t bytes = size * count;
    inet->reach(kReceiving);
    if (qint64(inet->body_.size()) + qint64(bytes) > inet->limits_.maxBytes) {
        // Anything but the byte count tells libcurl to stop.
        inet->tooLarge_ = true;
        return 0;
    }
    if (inet->body_.isEmpty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(inet->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            inet->body_.reserve(qsizetype(std::min<curl_off_t>(announced, inet->limits_.maxBytes)));
    }
    inet->body_.append(data, qsizetype(bytes));
    return bytes;
}

size_t Inet::onHeader(char*, size_t size, size_t count, void* self)
{
    static_cast<Inet*>(self)->reach(kReceiving);
    return size * count;
}

int Inet::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* inet = static_cast<Inet*>(self);
    curl_off_t lookup = 0, connected = 0, pretransfer = 0;
    curl_easy_getinfo(inet->easy_, CURLINFO_NAMELOOKUP_TIME_T, &lookup);
    curl_easy_getinfo(inet->easy_, CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_getinfo(inet->easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer > 0)
        inet->reach(kRequesting);
    else if (connected > 0)
        inet->reach(kConnected);
    else if (lookup > 0)
        inet->reach(kResolved);
    return 0;
}

void Inet::watchSocket(curl_socket_t fd, int what)
{
    Watch& watch = watches_[fd];
    auto ensure = [&](QSocketNotifier*& notifier, QSocketNotifier::Type type, int event) {
        if (!notifier) {
            notifier = new QSocketNotifier(fd, type, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, fd, event] { socketAction(fd, event); });
        }
        return notifier;
    };
    // A removed socket's notifiers are only switched off: libcurl may hand the same descriptor
    // out again, and a notifier must not be deleted inside its own signal.
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (watch.read || wantRead)
        ensure(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN)->setEnabled(wantRead);
    if (watch.write || wantWrite)
        ensure(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT)->setEnabled(wantWrite);
}

void Inet::socketAction(curl_socket_t fd, int events)
{
    int running = 0;
    curl_multi_socket_action(multi_, fd, events, &running);
    collectDone();
    emitStates();
}

void Inet::collectDone()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_)
            finish(message->data.result);
    }
}

void Inet::finish(CURLcode result)
{
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &responseCode_);
    char* where = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &where) == CURLE_OK && where)
        effectiveUrl_ = QUrl::fromEncoded(QByteArray(where));
    char* type = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        contentType_ = QByteArray(type);
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;

    if (result == CURLE_OK) {
        completed_ = true;
        reach(kReceived);
        pending_ << kCompleted;
    } else {
        body_.clear();
        if (tooLarge_ || result == CURLE_FILESIZE_EXCEEDED)
            errorText_ = QStringLiteral("the answer is larger than %1 bytes").arg(limits_.maxBytes);
        else
            errorText_ = QString::fromUtf8(curlError_[0] ? curlError_ : curl_easy_strerror(result));
        pending_ << kError;
    }
    finishedPending_ = true;
}

void Inet::fail(const QString& why)
{
    errorText_ = why;
    completed_ = false;
    pending_ << kError;
    finishedPending_ = true;
    QTimer::singleShot(0, this, [this] { emitStates(); });
}

void Inet::reach(int state)
{
    // States only go forward; one that libcurl lets us skip is reported on the way.
    while (reached_ < state)
        pending_ << ++reached_;
}

void Inet::emitStates()
{
    if (emitting_)
        return;
    emitting_ = true;
    while (!pending_.isEmpty()) {
        const int state = pending_.takeFirst();
        emit inetState(state);
    }
    emitting_ = false;
    // After the states, so that whoever waits for the end has seen them all.
    if (finishedPending_ && !easy_) {
        finishedPending_ = false;
        emit finished();
    }
}

} // namespace inet
