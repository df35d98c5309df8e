#pragma once
// The state behind the C interface: the job numbers, the one job that runs at a time, and the
// worker shared by all of them. Every call returns its status and, for error mode 1, the German
// message to show; showing it is the caller's business, outside any lock.
#include "platform/ocrengine/TOCRDll.h"
#include "platform/ocrengine/Worker.h"

#include <QImage>
#include <QString>
#include <array>
#include <chrono>
#include <vector>

namespace ocrengine {

struct Outcome {
    int32_t status = TOCR_OK;
    QString message;   // empty unless the error is to be shown
};

// The memory file pictures travel to the worker in. One is kept from job to job, so that its
// pages are not taken and first touched anew for every picture; only one job runs at a time, and
// the worker has let go of a picture by the time it answers. A picture above kKeptBytes gets a
// file of its own, so that the program does not hold on to that much memory.
class PictureMemory {
public:
    static constexpr size_t kKeptBytes = size_t(16) << 20;

    PictureMemory() = default;
    ~PictureMemory();
    PictureMemory(const PictureMemory&) = delete;
    PictureMemory& operator=(const PictureMemory&) = delete;

    // A descriptor of a memory file with the picture's rows, unpadded, for the caller to close;
    // -1 when there is no memory for it. grey is 8 bits deep.
    int hold(const QImage& grey);

private:
    void release();

    int fd_ = -1;
    uchar* map_ = nullptr;
    size_t capacity_ = 0;
    pid_t owner_ = -1;   // a forked copy of us must not write into the pictures of its parent
};

class Engine {
public:
    Outcome setErrorMode(int32_t jobNo, int32_t mode);
    Outcome initialise(int32_t* jobNo);
    Outcome doJob(int32_t jobNo, const TOCRJOBINFO* info);
    Outcome jobStatus(int32_t jobNo, int32_t* status);
    Outcome jobResults(int32_t jobNo, int32_t* size, void* results);
    Outcome shutdown(int32_t jobNo);
    Outcome setTimeLimit(int32_t seconds);
    // Checks the languages against those installed (which runs the worker program once).
    Outcome setLanguages(const char* languages);
    Outcome jobEventHandle(int32_t jobNo, int32_t* handle);

    // The German text of a status code; file is the input file where one is involved.
    static QString messageFor(int32_t status, const QString& file = {});

private:
    enum class State { Free, Idle, Running, Done, Failed };
    struct Job {
        State state = State::Free;
        int32_t errorMode = TOCRERRORMODE_NONE;
        int32_t failure = TOCR_OK;           // why a Failed job failed
        bool failureTold = false;            // its message has been given
        uint32_t sequence = 0;
        std::chrono::steady_clock::time_point deadline;
        TOCRPROCESSOPTIONS options{};
        int32_t dpi = 300;
        std::vector<char> results;
    };

    Job* jobAt(int32_t jobNo);
    Outcome fail(int32_t status, int32_t errorMode, const QString& file = {}) const;
    void finish(Job& job, const wire::ReplyHeader& header, const std::vector<char>& body);
    void collect();

    std::array<Job, TOCR_MAX_JOBS> jobs_{};
    int32_t defaultErrorMode_ = TOCRERRORMODE_NONE;
    int running_ = -1;                        // index of the running job
    uint32_t nextSequence_ = 1;
    std::chrono::seconds timeLimit_{TOCR_DEFAULT_TIME_LIMIT};
    Worker worker_;
    PictureMemory pictures_;
};

} // namespace ocrengine
