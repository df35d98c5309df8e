/*
 * Engine keeps a fixed array of job slots, numbered from 1, and one worker that every job shares.
 * The call order is: initialise claims a slot and starts the worker. doJob loads the picture,
 * copies its grey rows into a PictureMemory file and sends the worker a request with a fresh
 * sequence number. jobStatus, jobResults and doJob first call collect, which polls the worker and
 * moves the one running job (running_) to Done or Failed. Every failure passes through fail, which
 * adds the German text of messageFor only in message-box mode. A job is Running only while
 * running_ holds its index.
 */
#include "platform/ocrengine/Engine.h"

#include "platform/ocrengine/Languages.h"
#include "platform/ocrengine/OptionMapping.h"
#include "platform/ocrengine/PictureInput.h"
#include "platform/ocrengine/Records.h"
#include "platform/ocrengine/ResultItems.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ocrengine {

namespace {

// Rows of width bytes, unpadded, from grey into out.
void copyRows(const QImage& grey, uchar* out)
{
    // Width is taken as size_t so that row offsets such as y * width are worked out in size_t.
    // Only width bytes of each scan line are copied, because QImage pads its lines to 32 bits: a
    // 1001-pixel-wide picture of 3 rows packs into 3003 bytes.
    const size_t width = size_t(grey.width());
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(out + size_t(y) * width, grey.constScanLine(y), width);
}

// A memory file of the given size, mapped for writing; -1 when there is no memory for it.
int memoryFile(size_t bytes, uchar** map)
{
    // MFD_CLOEXEC keeps the descriptor out of programs this process executes; the name is only a
    // label.
    const int fd = memfd_create("tocr-picture", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // The file is sized before it is mapped, and mmap is tried only when ftruncate succeeded;
    // either failure ends in the same cleanup below.
    void* at = ftruncate(fd, off_t(bytes)) == 0 ? mmap(nullptr, bytes, PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (at == MAP_FAILED) {
        close(fd);
        return -1;
    }
    *map = static_cast<uchar*>(at);
    // The caller owns both the descriptor and the mapping and must unmap bytes bytes.
    return fd;
}

} // namespace

PictureMemory::~PictureMemory()
{
    release();
}

void PictureMemory::release()
{
    // The mapping is undone with capacity_, the size it was made with. Resetting all three fields
    // makes a later hold treat the memory as empty and create a new file.
    if (map_)
        munmap(map_, capacity_);
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    map_ = nullptr;
    capacity_ = 0;
}

int PictureMemory::hold(const QImage& grey)
{
    // One byte per pixel of the 8-bit grey picture, e.g. 2480 × 3508 gives 8,699,840 bytes.
    const size_t bytes = size_t(grey.width()) * size_t(grey.height());
    // owner_ starts at -1, so the first call also passes through here; release on the empty state
    // does nothing.
    if (owner_ != getpid()) {
        // Inherited through fork: the file is shared with the parent, whose worker may read it.
        release();
        owner_ = getpid();
    }
    // A large picture gets its own file: its mapping is dropped right after the copy, and only the
    // descriptor is returned for the caller to close. With kKeptBytes at 16 MiB (16,777,216), a
    // 5000 × 4000 picture (20,000,000 bytes) takes this path.
    if (bytes > kKeptBytes) {
        uchar* map = nullptr;
        const int fd = memoryFile(bytes, &map);
        if (fd >= 0) {
            copyRows(grey, map);
            munmap(map, bytes);
        }
        return fd;
    }
    // The kept file only grows: a later, smaller picture reuses it, and its first bytes hold the
    // rows. The request carries the width and height that say how many bytes count.
    if (bytes > capacity_) {
        release();
        // If this fails after release, map_ stays null and capacity_ stays 0, so the next call
        // tries again from empty.
        fd_ = memoryFile(bytes, &map_);
        if (fd_ < 0)
            return -1;
        capacity_ = bytes;
    }
    copyRows(grey, map_);
    // A duplicate is handed out so the caller can close its copy while fd_ stays open for the next
    // picture; fcntl gives -1 on failure, which doJob reports as out of memory.
    return fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

QString Engine::messageFor(int32_t status, const QString& file)
{
    // The name comes with its leading space, so "Die Datei%1" reads correctly both with and
    // without a file name.
    const QString named = file.isEmpty() ? QString() : QStringLiteral(" „%1“").arg(file);
    switch (status) {
    case TOCRERR_ILLEGALJOBNO: return QStringLiteral("Texterkennung: Die Auftragsnummer ist ungültig.");
    case TOCRERR_NOFREEJOBSLOTS: return QStringLiteral("Texterkennung: Es sind zu viele Aufträge geöffnet.");
    case TOCRERR_BUSY: return QStringLiteral("Texterkennung: Es läuft bereits eine Erkennung.");
    case TOCRERR_NULLPOINTER: return QStringLiteral("Texterkennung: Ein Aufrufparameter fehlt.");
    case TOCRERR_BADSTRUCTID: return QStringLiteral("Texterkennung: Falsche Kennung der Auftragsdaten.");
    case TOCRERR_BADJOBTYPE: return QStringLiteral("Texterkennung: Unbekannte Auftragsart.");
    case TOCRERR_BADOPTIONS: return QStringLiteral("Texterkennung: Ungültige Verarbeitungsoptionen.");
    case TOCRERR_BADERRORMODE: return QStringLiteral("Texterkennung: Ungültige Fehlerbehandlung.");
    case TOCRERR_OPENINPUT: return QStringLiteral("Texterkennung: Die Datei%1 kann nicht geöffnet werden.").arg(named);
    case TOCRERR_BADINPUTFILE:
        return QStringLiteral("Texterkennung: Die Datei%1 ist keine lesbare Bilddatei der verlangten Art.").arg(named);
    case TOCRERR_BADPAGENO: return QStringLiteral("Texterkennung: Die Datei%1 hat keine solche Seite.").arg(named);
    case TOCRERR_NOCLIPBOARD: return QStringLiteral("Texterkennung: Die Zwischenablage ist nicht erreichbar.");
    case TOCRERR_CLIPBOARDEMPTY: return QStringLiteral("Texterkennung: Die Zwischenablage enthält kein Bild.");
    case TOCRERR_IMAGETOOSMALL:
        // Both %1 markers take the same value.
        return QStringLiteral("Texterkennung: Das Bild ist zu klein (mindestens %1 × %1 Bildpunkte).").arg(TOCR_MIN_SIDE);
    case TOCRERR_IMAGETOOLARGE:
        // The chained arg calls fill %1 and then %2; the pixel limit is shown in whole millions,
        // rounded down by integer division.
        return QStringLiteral("Texterkennung: Das Bild ist zu groß (höchstens %1 Millionen Bildpunkte, "
                              "%2 Bildpunkte je Seite).")
            .arg(TOCR_MAX_PIXELS / 1000000)
            .arg(TOCR_MAX_SIDE);
    case TOCRERR_NOWORKER:
        return QStringLiteral("Texterkennung: Das Erkennungsprogramm%1 kann nicht gestartet werden.").arg(named);
    case TOCRERR_NOJOB: return QStringLiteral("Texterkennung: Für diese Auftragsnummer läuft kein Auftrag.");
    case TOCRERR_BADRESULTSSIZE:
        return QStringLiteral("Texterkennung: Die Puffergröße passt nicht zur Größe der Ergebnisse.");
    case TOCRERR_OUTOFMEMORY: return QStringLiteral("Texterkennung: Nicht genügend Arbeitsspeicher.");
    case TOCRERR_ENGINECRASHED:
        return QStringLiteral("Texterkennung: Das Erkennungsprogramm ist abgestürzt. Die Erkennung wurde abgebrochen.");
    case TOCRERR_TIMEOUT:
        return QStringLiteral("Texterkennung: Die Erkennung hat zu lange gedauert und wurde abgebrochen.");
    case TOCRERR_ENGINEFAILED:
        return QStringLiteral("Texterkennung: Die Sprachdaten der Texterkennung fehlen oder sind beschädigt.");
    case TOCRERR_BADTIMELIMIT: return QStringLiteral("Texterkennung: Ungültige Zeitgrenze.");
    case TOCRERR_BADLANGUAGE:
        // Here file holds the language name that was refused, not a file.
        return QStringLiteral("Texterkennung: Die Erkennungssprache „%1“ ist nicht installiert.").arg(file);
    // An unknown code is shown by its number.
    default: return QStringLiteral("Texterkennung: Fehler %1.").arg(status);
    }
}

Engine::Job* Engine::jobAt(int32_t jobNo)
{
    // Number n is slot n - 1. A Free slot counts as no job, so an unclaimed number is refused just
    // like one out of range.
    if (jobNo < 1 || jobNo > TOCR_MAX_JOBS)
        return nullptr;
    Job& job = jobs_[size_t(jobNo - 1)];
    return job.state == State::Free ? nullptr : &job;
}

Outcome Engine::fail(int32_t status, int32_t errorMode, const QString& file) const
{
    // The status is always returned; the text is added only in message-box mode.
    return {status, errorMode == TOCRERRORMODE_MSGBOX ? messageFor(status, file) : QString()};
}

Outcome Engine::setErrorMode(int32_t jobNo, int32_t mode)
{
    // A bad mode is reported in the default mode, because no mode has been changed.
    if (mode != TOCRERRORMODE_NONE && mode != TOCRERRORMODE_MSGBOX)
        return fail(TOCRERR_BADERRORMODE, defaultErrorMode_);
    // TOCRJOBNO_ALL changes the default for later jobs and every slot, free ones included.
    if (jobNo == TOCRJOBNO_ALL) {
        defaultErrorMode_ = mode;
        for (Job& job : jobs_)
            job.errorMode = mode;
        return {};
    }
    Job* job = jobAt(jobNo);
    if (!job)
        return fail(TOCRERR_ILLEGALJOBNO, defaultErrorMode_);
    job->errorMode = mode;
    return {};
}

Outcome Engine::initialise(int32_t* jobNo)
{
    if (!jobNo)
        return fail(TOCRERR_NULLPOINTER, defaultErrorMode_);
    // The first free slot is taken, so the lowest free number is handed out.
    auto free = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.state == State::Free; });
    if (free == jobs_.end())
        return fail(TOCRERR_NOFREEJOBSLOTS, defaultErrorMode_);
    // Started now, the worker loads its model while the caller prepares the picture.
    std::string tried;
    // The worker is started before the slot is claimed, so a failed start leaves the slot free;
    // tried names the program that was tried, for the message.
    if (!worker_.start(chosenLanguages(), &tried))
        return fail(TOCRERR_NOWORKER, defaultErrorMode_, QString::fromStdString(tried));
    *free = Job{};
    free->state = State::Idle;
    free->errorMode = defaultErrorMode_;
    *jobNo = int32_t(free - jobs_.begin()) + 1;
    return {};
}

Outcome Engine::doJob(int32_t jobNo, const TOCRJOBINFO* info)
{
    Job* job = jobAt(jobNo);
    if (!job)
        return fail(TOCRERR_ILLEGALJOBNO, defaultErrorMode_);
    const int32_t mode = job->errorMode;
    if (!info)
        return fail(TOCRERR_NULLPOINTER, mode);
    // collect first, so that a job that has just ended frees running_. The busy check then refuses
    // while any slot's job runs, not only this one's.
    collect();
    if (running_ >= 0)
        return fail(TOCRERR_BUSY, mode);
    if (info->StructId != 0)
        return fail(TOCRERR_BADSTRUCTID, mode);
    if (const int32_t rc = checkOptions(info->ProcessOptions); rc != TOCR_OK)
        return fail(rc, mode);

    // A new job replaces the last one's results, also when it is refused.
    job->state = State::Idle;
    job->failureTold = false;
    job->results.clear();
    Picture picture = loadPicture(*info);
    if (picture.status != TOCR_OK)
        return fail(picture.status, mode, picture.detail);

    wire::Request request = requestFor(info->ProcessOptions);
    const std::string blacklist = blacklistFor(info->ProcessOptions);
    request.width = picture.grey.width();
    request.height = picture.grey.height();
    request.dpi = picture.dpi;
    // Each sent job gets a new sequence number, so collect can drop an answer that belongs to an
    // earlier request.
    request.sequence = nextSequence_++;
    const std::string languages = chosenLanguages();

    // hold returns a descriptor owned here; the kept file itself stays open inside pictures_.
    const int fd = pictures_.hold(picture.grey);
    if (fd < 0)
        return fail(TOCRERR_OUTOFMEMORY, mode);
    // The pixels are already in the memory file, so the image's own copy is freed before waiting
    // on the worker.
    picture.grey = QImage();
    // A worker that died between jobs (killed, or ended with a thread of ours) is replaced once.
    std::string tried;
    bool sent = worker_.start(languages, &tried) && worker_.send(request, fd, blacklist, languages);
    if (!sent)
        sent = worker_.start(languages, &tried) && worker_.send(request, fd, blacklist, languages);
    // The local descriptor is closed whether or not the send succeeded.
    close(fd);
    if (!sent)
        return fail(TOCRERR_NOWORKER, mode, QString::fromStdString(tried));

    job->state = State::Running;
    job->sequence = request.sequence;
    // The deadline runs from the moment of sending, on the steady clock, so changes to the wall
    // clock do not shorten or stretch it.
    job->deadline = std::chrono::steady_clock::now() + timeLimit_;
    job->options = info->ProcessOptions;
    job->dpi = picture.dpi;
    running_ = int(job - jobs_.data());
    return {};
}

void Engine::finish(Job& job, const wire::ReplyHeader& header, const std::vector<char>& body)
{
    std::vector<Block> blocks;
    // A non-Ok reply and a body that cannot be parsed both end as TOCRERR_ENGINEFAILED.
    if (header.status != wire::ReplyStatus::Ok || !parseRecords(body.data(), body.size(), blocks)) {
        job.state = State::Failed;
        job.failure = TOCRERR_ENGINEFAILED;
    } else {
        // The records go through lines, then items filtered by the options saved at doJob, then
        // bytes encoded with the saved dpi.
        job.results = resultBytes(buildItems(linesOf(blocks), filtersFor(job.options)), job.dpi);
        job.state = State::Done;
    }
    running_ = -1;
}

// Advances the running job: takes the worker's answer, or notices its death or overlong work.
void Engine::collect()
{
    if (running_ < 0)
        return;
    Job& job = jobs_[size_t(running_)];
    wire::ReplyHeader header;
    std::vector<char> body;
    switch (worker_.poll(header, body)) {
    case Worker::Progress::Answered:
        // An answer with another sequence is dropped, and the job stays Running until a later call
        // sees its own answer.
        if (header.sequence == job.sequence)
            finish(job, header, body);
        return;
    case Worker::Progress::Died:
        job.state = State::Failed;
        job.failure = TOCRERR_ENGINECRASHED;
        running_ = -1;
        return;
    case Worker::Progress::Waiting:
        // Once the deadline has passed the worker is stopped, so no late answer can arrive for
        // this job, and the job fails with TOCRERR_TIMEOUT.
        if (std::chrono::steady_clock::now() >= job.deadline) {
            worker_.stop();
            job.state = State::Failed;
            job.failure = TOCRERR_TIMEOUT;
            running_ = -1;
        }
        return;
    }
}

Outcome Engine::jobStatus(int32_t jobNo, int32_t* status)
{
    Job* job = jobAt(jobNo);
    if (!job)
        return fail(TOCRERR_ILLEGALJOBNO, defaultErrorMode_);
    if (!status)
        return fail(TOCRERR_NULLPOINTER, job->errorMode);
    collect();
    switch (job->state) {
    case State::Running: *status = TOCRJOBSTATUS_BUSY; return {};
    case State::Done: *status = TOCRJOBSTATUS_DONE; return {};
    case State::Failed: {
        *status = TOCRJOBSTATUS_ERROR;
        // Told once, when the caller first learns of the failure.
        Outcome o = job->failureTold ? Outcome{} : fail(job->failure, job->errorMode);
        job->failureTold = true;
        // The call itself succeeded: the failure is reported through *status as
        // TOCRJOBSTATUS_ERROR, and its code goes out only in the message.
        o.status = TOCR_OK;
        return o;
    }
    // Only Idle reaches here, because jobAt has already turned away Free slots.
    default: return fail(TOCRERR_NOJOB, job->errorMode);
    }
}

Outcome Engine::jobResults(int32_t jobNo, int32_t* size, void* results)
{
    Job* job = jobAt(jobNo);
    if (!job)
        return fail(TOCRERR_ILLEGALJOBNO, defaultErrorMode_);
    if (!size)
        return fail(TOCRERR_NULLPOINTER, job->errorMode);
    collect();
    switch (job->state) {
    case State::Running: return fail(TOCRERR_BUSY, job->errorMode);
    case State::Failed: return fail(job->failure, job->errorMode);
    case State::Done: break;
    default: return fail(TOCRERR_NOJOB, job->errorMode);
    }
    const auto bytes = int32_t(job->results.size());
    // A null buffer asks for the size. The caller then calls again with a buffer of exactly that
    // many bytes, e.g. *size = 1200 for 1200 bytes of results.
    if (!results) {
        *size = bytes;
        return {};
    }
    // Only an exact match is accepted; a larger buffer is refused as well.
    if (*size != bytes)
        return fail(TOCRERR_BADRESULTSSIZE, job->errorMode);
    std::memcpy(results, job->results.data(), job->results.size());
    return {};
}

Outcome Engine::shutdown(int32_t jobNo)
{
    auto release = [this](Job& job) {
        if (job.state == State::Running) {
            // Its answer would be for no one; the next job gets a fresh worker.
            worker_.stop();
            running_ = -1;
        }
        // Job{} makes the slot Free, so its number is refused until initialise hands it out again.
        job = Job{};
    };
    if (jobNo == TOCRJOBNO_ALL) {
        for (Job& job : jobs_)
            if (job.state != State::Free)
                release(job);
        return {};
    }
    Job* job = jobAt(jobNo);
    if (!job)
        return fail(TOCRERR_ILLEGALJOBNO, defaultErrorMode_);
    release(*job);
    return {};
}

Outcome Engine::jobEventHandle(int32_t jobNo, int32_t* handle)
{
    Job* job = jobAt(jobNo);
    if (!job)
        return fail(TOCRERR_ILLEGALJOBNO, defaultErrorMode_);
    if (!handle)
        return fail(TOCRERR_NULLPOINTER, job->errorMode);
    // The worker's socket is given only while this job is the one running and the worker is alive;
    // otherwise -1.
    const bool runs = running_ >= 0 && &jobs_[size_t(running_)] == job && worker_.running();
    *handle = runs ? worker_.socket() : -1;
    return {};
}

Outcome Engine::setLanguages(const char* languages)
{
    // A non-empty choice runs the worker program to learn which languages are installed.
    const LanguageCheck check = checkLanguages(languages);
    if (check.status != TOCR_OK)
        return fail(check.status, defaultErrorMode_, check.detail);
    // The choice applies to jobs sent after this call, since doJob reads it when it builds the
    // request.
    chooseLanguages(check.languages);
    return {};
}

Outcome Engine::setTimeLimit(int32_t seconds)
{
    // Limits of 1 to 3600 seconds are accepted; the new limit sets the deadline of jobs sent after
    // this call.
    if (seconds < 1 || seconds > 3600)
        return fail(TOCRERR_BADTIMELIMIT, defaultErrorMode_);
    timeLimit_ = std::chrono::seconds(seconds);
    return {};
}

} // namespace ocrengine
