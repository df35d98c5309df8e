/*
 * The control's implementation splits work between the caller's thread and one worker thread that
 * shares a single libcurl multi handle for every request. inetExecute builds a Transfer and hands
 * it over in next_ under mutex_. The worker's loop moves it to running_, and run drives it while
 * its callbacks queue progress states. post hands states and the final Outcome to delivered_ and
 * wakes the caller through the queued handedOver signal. takeDelivered and deliver then publish
 * results on the caller's side, dropping anything whose generation is no longer current, and
 * emitStates reports the states before finished.
 */
#include "platform/inet/Inet.h"
#include "platform/prompt/RunGuard.h"

#include <QStringDecoder>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <utility>
#include <curl/curl.h>

namespace inet {

namespace {

// Only these states are set directly. reach counts up one at a time, so 3 and 6 are reported on
// the way, while 9 and 10 never are, because the end states are appended on their own.
constexpr int kResolving = 1;
constexpr int kResolved = 2;
constexpr int kConnected = 4;
constexpr int kRequesting = 5;
constexpr int kReceiving = 7;
constexpr int kReceived = 8;
constexpr int kError = 11;
constexpr int kCompleted = 12;
// Extra time inetFetch waits beyond totalMs, so the worker's own time-out report can arrive first.
constexpr std::chrono::milliseconds kReportMargin{5'000};

// call_once makes several Inet objects, even ones built on different threads, run the global
// libcurl setup exactly once.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// For example, `text/html; Charset="ISO-8859-1"` gives ISO-8859-1: the key is matched without
// regard to case and the name is kept as sent. The result is empty when no charset is named.
QByteArray charsetOf(const QByteArray& contentType)
{
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray name = part.mid(8).trimmed();
            // Quotes are stripped only when both ends carry one; the size check keeps a lone quote
            // from yielding a negative length.
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

// Any result not listed here becomes Other. A body refused by onBody is not mapped here, because
// run checks tooLarge first.
Failure failureOf(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return Failure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
        return Failure::TooLarge;
    case CURLE_TOO_MANY_REDIRECTS:
        return Failure::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Failure::OtherScheme;
    default:
        return Failure::Other;
    }
}

} // namespace

// A request as the worker runs it. The caller's side only sets cancelled; everything else belongs
// to the worker until the request is reported back.
struct Inet::Transfer {
    // The caller's generation_ when the request started; deliver compares the two to drop reports
    // of a superseded request.
    unsigned generation = 0;
    QByteArray url;
    Limits limits;
    std::atomic<bool> cancelled{false};

    CURL* easy = nullptr;
    QByteArray body;
    bool tooLarge = false;
    // Highest state queued so far; reach never lets it go down.
    int reached = 0;
    QVector<int> pending;
    // libcurl writes its detailed message here through CURLOPT_ERRORBUFFER; run uses it when its
    // first byte is set.
    char error[CURL_ERROR_SIZE] = {};

    // For example, with reached at 2, reach(5) queues 3, 4 and 5, while reach(1) queues nothing.
    void reach(int state)
    {
        // States only go forward; one that libcurl lets us skip is reported on the way.
        while (reached < state)
            pending << ++reached;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char*, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

// How a request ended, handed from the worker to the caller.
struct Inet::Outcome {
    bool completed = false;
    QByteArray body;
    long responseCode = 0;
    QUrl effectiveUrl;
    QByteArray contentType;
    QString errorText;
    Failure failure = Failure::None;
};

Inet::Inet(QObject* parent) : QObject(parent)
{
    initialiseOnce();
    // Queued, so takeDelivered always runs from the event loop of this object's thread, even
    // though handedOver is emitted on the worker.
    connect(this, &Inet::handedOver, this, &Inet::takeDelivered, Qt::QueuedConnection);
}

Inet::~Inet()
{
    {
        // Under the lock, the worker cannot pick up a waiting request after quitting is decided;
        // the running one is told to stop.
        std::lock_guard lock(mutex_);
        quit_ = true;
        next_.reset();
        if (running_)
            running_->cancelled = true;
    }
    wake_.notify_all();
    // Breaks the worker out of curl_multi_poll, so it sees the cancel without waiting out the poll
    // timeout.
    if (multi_)
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
    if (worker_.joinable())
        worker_.join();
    // The multi handle is cleaned up only after join, because the worker uses it until it returns.
    if (multi_)
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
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

// Bumping generation_ makes deliver drop whatever the worker still posts for the old request.
// finished is emitted at once, with no state.
void Inet::inetCancel()
{
    if (!busy_)
        return;
    busy_ = false;
    ++generation_;
    {
        std::lock_guard lock(mutex_);
        next_.reset();
        if (running_)
            running_->cancelled = true;
    }
    // busy_ only becomes true after multi_ has been created, so the handle exists here.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    body_.clear();
    completed_ = false;
    errorText_ = QStringLiteral("cancelled");
    failure_ = Failure::None;
    pending_.clear();
    finishedPending_ = false;
    emit finished();
}

void Inet::inetExecute(const QString& url, const QString& operation)
{
    inetCancel();
    // Incremented again after inetCancel, so even when nothing was running, this request's
    // generation differs from any earlier one.
    ++generation_;
    url_ = url;
    body_.clear();
    text_.clear();
    textPos_ = 0;
    textDecoded_ = false;
    contentType_.clear();
    completed_ = false;
    responseCode_ = 0;
    effectiveUrl_ = QUrl();
    errorText_.clear();
    failure_ = Failure::None;
    pending_.clear();
    finishedPending_ = false;

    // Refused requests still end asynchronously with state 11 and finished, through fail.
    if (operation.compare(QStringLiteral("GET"), Qt::CaseInsensitive) != 0)
        return fail(Failure::Refused, QStringLiteral("only GET is offered"));
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return fail(Failure::Refused, QStringLiteral("not an http or https address"));

    auto transfer = std::make_shared<Transfer>();
    transfer->generation = generation_;
    transfer->url = address.toEncoded(QUrl::FullyEncoded);
    transfer->limits = limits_;
    // The worker and multi handle start with the first valid request and then live as long as the
    // object.
    if (!worker_.joinable()) {
        multi_ = curl_multi_init();
        if (!multi_)
            return fail(Failure::Other, QStringLiteral("the request could not be started"));
        worker_ = std::thread([this] { work(); });
    }
    busy_ = true;
    {
        std::lock_guard lock(mutex_);
        // A single slot: a request still waiting there would be replaced, not queued.
        next_ = std::move(transfer);
    }
    wake_.notify_one();
}

// For example, with 10 characters of text, three calls of inetChunk(4) return 4, 4 and 2
// characters, and later calls return empty. Nothing is returned while a request runs.
QString Inet::inetChunk(int size)
{
    if (busy_ || size <= 0)
        return {};
    if (!textDecoded_)
        decodeText();
    QString part = text_.mid(textPos_, size);
    textPos_ += part.size();
    return part;
}

QByteArray Inet::inetFetch(const QString& url)
{
    inetExecute(url);
    prompt::RunGuard wait(prompt::Input::Free);
    // The worker ends every request within the time limit; the margin lets its report arrive.
    if (!wait.waitUntil([this] { return !busy_; }, std::chrono::milliseconds(limits_.totalMs) + kReportMargin)) {
        // inetCancel resets failure_ to None, so TimedOut must be set after it.
        inetCancel();
        failure_ = Failure::TimedOut;
    }
    return completed_ ? body_ : QByteArray();
}

void Inet::decodeText()
{
    textDecoded_ = true;
    // An empty or unknown charset gives an invalid decoder, which is replaced by UTF-8.
    QStringDecoder decoder(charsetOf(contentType_).constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    text_ = decoder.decode(body_);
    textPos_ = 0;
}

// --- the worker ---

void Inet::work()
{
    // Waits for a request or quit. quit wins even over a waiting request.
    for (;;) {
        std::shared_ptr<Transfer> transfer;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || next_; });
            if (quit_)
                return;
            // running_ lets inetCancel and the destructor set cancelled; the local shared_ptr
            // keeps the transfer alive even after those pointers are reset.
            transfer = running_ = std::move(next_);
        }
        run(*transfer);
        std::lock_guard lock(mutex_);
        running_.reset();
    }
}

void Inet::run(Transfer& t)
{
    auto* multi = static_cast<CURLM*>(multi_);
    // Stored in the transfer so that onBody and onProgress can query this handle.
    CURL* easy = t.easy = curl_easy_init();
    auto outcome = std::make_unique<Outcome>();
    if (!easy) {
        outcome->errorText = QStringLiteral("the request could not be started");
        outcome->failure = Failure::Other;
        return post(t, {kError}, std::move(outcome));
    }
    curl_easy_setopt(easy, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(t.limits.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(t.limits.connectMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(t.limits.totalMs));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.limits.maxBytes));
    // An empty string accepts every encoding libcurl supports; onBody sees the decoded bytes, so
    // maxBytes limits the decoded size.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Folianta");
    // Keeps libcurl from using signals for its timeouts, which a worker thread requires.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    CURLcode result = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, easy) == CURLM_OK) {
        t.reach(kResolving);
        // Ends when libcurl has no running transfer, when the request is cancelled, or when
        // perform fails.
        for (int running = 1; running && !t.cancelled;) {
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            // Reported as they happen, not all at the end: the status bar follows the request.
            if (!t.pending.isEmpty() && running)
                post(t, std::exchange(t.pending, {}));
            // Waits up to a second for activity; curl_multi_wakeup from inetCancel or the
            // destructor cuts the wait short.
            if (running)
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        // result stays CURLE_FAILED_INIT when no done message for this handle turns up, for
        // example after perform failed.
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        if (!t.cancelled) {
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome->responseCode);
            char* where = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &where) == CURLE_OK && where)
                outcome->effectiveUrl = QUrl::fromEncoded(QByteArray(where));
            char* type = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
                outcome->contentType = QByteArray(type);
        }
        curl_multi_remove_handle(multi, easy);
    }
    curl_easy_cleanup(easy);
    t.easy = nullptr;
    // Nobody waits for a cancelled request any more.
    if (t.cancelled)
        return;

    // HTTP error statuses also arrive as CURLE_OK, since the transfer itself succeeded, so they
    // count as completed.
    if (result == CURLE_OK) {
        outcome->completed = true;
        outcome->body = std::move(t.body);
        t.reach(kReceived);
        t.pending << kCompleted;
    } else {
        // A body refused by onBody reaches libcurl as a write error, which failureOf would not
        // map, so tooLarge is checked first.
        outcome->failure = t.tooLarge ? Failure::TooLarge : failureOf(result);
        if (outcome->failure == Failure::TooLarge)
            outcome->errorText = QStringLiteral("the answer is larger than %1 bytes").arg(t.limits.maxBytes);
        else
            outcome->errorText = QString::fromUtf8(t.error[0] ? t.error : curl_easy_strerror(result));
        t.pending << kError;
    }
    // Handed over whole: the caller's thread alone owns the answer from here on, its body included.
    post(t, std::exchange(t.pending, {}), std::move(outcome));
}

void Inet::post(const Transfer& transfer, QVector<int> states, std::unique_ptr<Outcome> outcome)
{
    // Handed over under the lock, and the caller's thread woken while it is held: that thread
    // takes what it is woken for under the same lock, so whatever the worker wrote before is
    // complete when the caller reads it. One queued call wakes it for everything handed over
    // until it has taken it.
    std::lock_guard lock(mutex_);
    // delivered_ is empty only when the caller has taken everything, so one signal covers all
    // reports until the next take.
    const bool asleep = delivered_.empty();
    delivered_.push_back(Delivery{transfer.generation, std::move(states), std::move(outcome)});
    if (asleep)
        emit handedOver(QPrivateSignal());
}

size_t Inet::Transfer::onBody(char* data, size_t size, size_t count, void* self)
{
    auto& t = *static_cast<Transfer*>(self);
    const size_t bytes = size * count;
    t.reach(kReceiving);
    // For example, with maxBytes 100, 90 bytes held and a 20-byte chunk, 110 exceeds the limit and
    // the chunk is refused.
    if (qint64(t.body.size()) + qint64(bytes) > t.limits.maxBytes) {
        // Anything but the byte count tells libcurl to stop.
        t.tooLarge = true;
        return 0;
    }
    // Reserved once, on the first chunk, from the announced length capped at maxBytes, so a forged
    // header cannot force a larger allocation.
    if (t.body.isEmpty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            t.body.reserve(qsizetype(std::min<curl_off_t>(announced, t.limits.maxBytes)));
    }
    t.body.append(data, qsizetype(bytes));
    return bytes;
}

size_t Inet::Transfer::onHeader(char*, size_t size, size_t count, void* self)
{
    // Any header line means the server has answered, so headers alone count as receiving.
    static_cast<Transfer*>(self)->reach(kReceiving);
    return size * count;
}

int Inet::Transfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(self);
    // Non-zero ends the transfer: a cancel need not wait for the next byte.
    if (t.cancelled)
        return 1;
    // libcurl leaves each time at zero until its phase is done; the latest phase is checked first,
    // and reach fills in the earlier ones.
    curl_off_t lookup = 0, connected = 0, pretransfer = 0;
    curl_easy_getinfo(t.easy, CURLINFO_NAMELOOKUP_TIME_T, &lookup);
    curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_getinfo(t.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer > 0)
        t.reach(kRequesting);
    else if (connected > 0)
        t.reach(kConnected);
    else if (lookup > 0)
        t.reach(kResolved);
    return 0;
}

// --- back in the caller's thread ---

void Inet::takeDelivered()
{
    // Swapping under the lock empties delivered_, so the next post emits handedOver again.
    std::vector<Delivery> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(delivered_);
    }
    for (Delivery& d : taken)
        deliver(d.generation, d.states, d.outcome.get());
}

void Inet::deliver(unsigned generation, const QVector<int>& states, Outcome* outcome)
{
    // Reports of a cancelled or superseded request are dropped here.
    if (generation != generation_)
        return;
    if (outcome) {
        // busy_ is cleared before emitStates so that it can emit finished.
        busy_ = false;
        completed_ = outcome->completed;
        body_ = std::move(outcome->body);
        responseCode_ = outcome->responseCode;
        effectiveUrl_ = outcome->effectiveUrl;
        contentType_ = outcome->contentType;
        errorText_ = outcome->errorText;
        failure_ = outcome->failure;
        finishedPending_ = true;
    }
    pending_ += states;
    emitStates();
}

void Inet::fail(Failure failure, const QString& why)
{
    errorText_ = why;
    failure_ = failure;
    completed_ = false;
    pending_ << kError;
    finishedPending_ = true;
    // Deferred so that the caller sees the states and finished only after inetExecute has
    // returned; a newer request changes generation_ and silences this call.
    QTimer::singleShot(0, this, [this, generation = generation_] {
        if (generation == generation_)
            emitStates();
    });
}

void Inet::emitStates()
{
    // Guards against re-entry when a slot of inetState leads back here. States added meanwhile are
    // taken by the running loop.
    if (emitting_)
        return;
    emitting_ = true;
    while (!pending_.isEmpty()) {
        const int state = pending_.takeFirst();
        emit inetState(state);
    }
    emitting_ = false;
    // After the states, so that whoever waits for the end has seen them all.
    if (finishedPending_ && !busy_) {
        finishedPending_ = false;
        emit finished();
    }
}

} // namespace inet
