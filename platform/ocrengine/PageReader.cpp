/*
 * Reads one whole page per call. bind() keeps the opened book and reopens it only when the path or
 * the file changed; the page is decoded to grey and handed to the worker process through a memory
 * file, with a request that carries a fresh sequence number. await() then polls the worker's
 * socket and the wake eventfd until a reply with that sequence comes, the time limit passes, or
 * interrupt() sets the atomic flag and raises the event from another thread. The worker is ended
 * on cancel, timeout or a poll error. After a good or a failed answer it is kept running with its
 * model loaded.
 */
#include "platform/ocrengine/PageReader.h"

#include "platform/imaging/BookFile.h"
#include "platform/ocrengine/Engine.h"
#include "platform/ocrengine/Languages.h"
#include "platform/ocrengine/OptionMapping.h"
#include "platform/ocrengine/PageStructure.h"
#include "platform/ocrengine/PictureInput.h"
#include "platform/ocrengine/Worker.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ocrengine {

struct PageReader::Impl {
    PageOptions options;
    Worker worker;
    PictureMemory pictures;
    std::unique_ptr<OpenedBook> opened;   // kept from page to page of the same book
    int wake = -1;                        // an event that interrupt() raises
    std::atomic<bool> interrupted{false};
    std::atomic<pid_t> pid{0};
    // Each sent request takes the next number, so await() can skip a late reply that still belongs
    // to an earlier job.
    uint32_t nextSequence = 1;

    // Waits for the worker's answer to the job handed to it, and makes the page's text of it.
    PageResult await(uint32_t sequence, PageShape shape, int32_t page);
    // The book at path as it is now, bound once and again only when it changed.
    int32_t bind(const QString& path);
};

namespace {

using Clock = std::chrono::steady_clock;

PageResult failed(int32_t page, int32_t status, const QString& file = {})
{
    PageResult r;
    r.status = status;
    r.message = pageFailureMessage(page, status, file);
    return r;
}

PageResult cancelled()
{
    PageResult r;
    r.cancelled = true;
    return r;
}

} // namespace

// The engine's own text may already begin with the prefix; it is cut off so that the result reads
// "Texterkennung: Seite 12: <why>" and not the prefix twice.
QString pageFailureMessage(int32_t page, int32_t status, const QString& file)
{
    static const QString prefix = QStringLiteral("Texterkennung: ");
    QString why = Engine::messageFor(status, file);
    if (why.startsWith(prefix))
        why.remove(0, prefix.size());
    return QStringLiteral("Texterkennung: Seite %1: %2").arg(page).arg(why);
}

PageReader::PageReader(const PageOptions& options) : d_(std::make_unique<Impl>())
{
    d_->options = options;
    // Non-blocking, so that resetInterrupt() returns at once when nothing was raised. If eventfd
    // fails, wake stays -1, and poll() ignores a negative descriptor.
    d_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PageReader::~PageReader()
{
    d_->worker.stop();
    if (d_->wake >= 0)
        close(d_->wake);
}

bool PageReader::warmUp()
{
    const bool started = d_->worker.start(chosenLanguages());
    // A pid that is not positive is stored as 0, the "none runs" value of workerPid().
    d_->pid = d_->worker.pid() > 0 ? d_->worker.pid() : 0;
    return started;
}

void PageReader::interrupt()
{
    // The flag is set before the event is raised, so the wakened poll in await() finds it set when
    // it checks.
    d_->interrupted = true;
    const uint64_t one = 1;
    // A full counter is raised already.
    [[maybe_unused]] const ssize_t n = ::write(d_->wake, &one, sizeof one);
}

void PageReader::resetInterrupt()
{
    // Draining the counter to zero keeps the next poll from waking at once. On a counter that was
    // never raised, the non-blocking read just fails.
    d_->interrupted = false;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(d_->wake, &count, sizeof count);
}

pid_t PageReader::workerPid() const
{
    return d_->pid;
}

int32_t PageReader::Impl::bind(const QString& path)
{
    // The book is reused only for the same path while current() holds. Otherwise the old one is
    // dropped first, so a failed open leaves no book bound.
    if (opened && opened->path() == path && opened->current())
        return TOCR_OK;
    opened.reset();
    int32_t status = TOCR_OK;
    auto book = std::make_unique<OpenedBook>(QFile::encodeName(path), status);
    if (status == TOCR_OK)
        opened = std::move(book);
    return status;
}

void PageReader::setOptions(const PageOptions& options)
{
    d_->options = options;
}

PageResult PageReader::read(const QString& path, int32_t page, const std::function<void(pid_t)>& started)
{
    Impl& d = *d_;
    // The flag stays set until resetInterrupt(), so every read until then ends here as cancelled.
    if (d.interrupted)
        return cancelled();
    if (const int32_t rc = checkOptions(d.options.process); rc != TOCR_OK)
        return failed(page, rc);
    if (d.options.timeLimit < 1 || d.options.timeLimit > 3600)
        return failed(page, TOCRERR_BADTIMELIMIT);
    if (const int32_t rc = d.bind(path); rc != TOCR_OK)
        return failed(page, rc, path);
    Picture picture = loadPage(*d.opened->book(), page);
    if (picture.status != TOCR_OK)
        return failed(page, picture.status, path);

    wire::Request request = requestFor(d.options.process);
    request.autoSegment = 1;
    request.wholePage = 1;
    request.width = picture.grey.width();
    request.height = picture.grey.height();
    request.dpi = picture.dpi;
    request.sequence = d.nextSequence++;
    const std::string blacklist = blacklistFor(d.options.process);
    const std::string languages = chosenLanguages();
    const int fd = d.pictures.hold(picture.grey);
    picture.grey = QImage();
    if (fd < 0)
        return failed(page, TOCRERR_OUTOFMEMORY);
    // A worker that died since the last page (killed, or interrupted) is replaced once.
    std::string tried;
    // If start or send fails, the pair is tried exactly once more; tried gathers what was
    // attempted, for the failure message.
    bool sent = d.worker.start(languages, &tried) && d.worker.send(request, fd, blacklist, languages);
    if (!sent)
        sent = d.worker.start(languages, &tried) && d.worker.send(request, fd, blacklist, languages);
    // The descriptor is closed here whatever the outcome; only the sent flag decides what follows.
    close(fd);
    d.pid = sent ? d.worker.pid() : 0;
    if (!sent)
        return failed(page, TOCRERR_NOWORKER, QString::fromStdString(tried));
    if (started)
        started(d.worker.pid());

    PageShape shape;
    shape.size = QSize(request.width, request.height);
    shape.dpi = picture.dpi;
    // The joined language string is split on '+': "deu+frk" gives the list deu, frk.
    shape.languages = QString::fromStdString(languages).split(QLatin1Char('+'));
    return d.await(request.sequence, std::move(shape), page);
}

PageResult PageReader::Impl::await(uint32_t sequence, PageShape shape, int32_t page)
{
    // The deadline is fixed once. Each pass waits at most the time left, capped at 60000 ms, and
    // the remaining time is computed again on the next pass.
    const auto deadline = Clock::now() + std::chrono::seconds(options.timeLimit);
    // Ends the worker and clears pid, so the next read starts a fresh one. It is used for a poll
    // error, a cancel and a timeout, not for a death or an answer.
    const auto end = [this](PageResult r) {
        worker.stop();
        pid = 0;
        return r;
    };
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched[2] = {{worker.socket(), POLLIN, 0}, {wake, POLLIN, 0}};
        // With no time left, poll is skipped and ready is 0, which leads to the timeout check
        // below.
        const int ready = left > 0 ? ::poll(watched, 2, int(std::min<long long>(left, 60000))) : 0;
        // EINTR only loops again.
        if (ready < 0 && errno != EINTR)
            return end(failed(page, TOCRERR_ENGINEFAILED));
        if (interrupted)
            return end(cancelled());
        // A timeout is declared only when nothing was ready. A socket that becomes ready at the
        // deadline is still read.
        if (ready == 0 && Clock::now() >= deadline)
            return end(failed(page, TOCRERR_TIMEOUT));
        wire::ReplyHeader header;
        std::vector<char> body;
        // This is reached after the wake event or a capped wait as well. Waiting then loops back
        // and recomputes the time left.
        switch (worker.poll(header, body)) {
        case Worker::Progress::Waiting:
            continue;
        case Worker::Progress::Died:
            pid = 0;
            return failed(page, TOCRERR_ENGINECRASHED);
        case Worker::Progress::Answered:
            break;
        }
        if (header.sequence != sequence)
            continue;
        std::vector<Block> blocks;
        // A bad status or unparsable records fail the page, but the worker is kept running.
        if (header.status != wire::ReplyStatus::Ok || !parseRecords(body.data(), body.size(), blocks))
            return failed(page, TOCRERR_ENGINEFAILED);
        // The turn the worker reports lets pageTextOf() turn the boxes back onto the stored page.
        shape.quarterTurns = header.quarterTurns;
        PageResult r;
        r.text = pageTextOf(blocks, filtersFor(options.process), shape);
        return r;
    }
}

} // namespace ocrengine
