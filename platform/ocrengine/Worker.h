#pragma once
// The library's side of the worker process: starting it, handing it a job, collecting the answer
// without ever blocking the caller, and ending it.
#include "platform/ocrengine/Protocol.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ocrengine {

class Worker {
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The worker program, beside this library (in the build tree as installed). Empty when there
    // is none.
    static std::string programPath();

    // The recognition languages installed where the engine looks for them, sorted, as the worker
    // program finds them (a run of its own that loads no model); nullopt when it cannot be run.
    static std::optional<std::vector<std::string>> installedLanguages();

    // Starts the worker unless one runs, loading the model of languages ("deu+frk") at once.
    // False (with the program path tried) when it cannot.
    bool start(const std::string& languages, std::string* tried = nullptr);
    bool running() const { return pid_ > 0; }
    // Readable when the worker has said something or has gone; -1 without a worker.
    int socket() const { return socket_; }
    pid_t pid() const { return pid_; }

    // Hands over a job with its picture (a memory file), blacklist and languages. False when the
    // worker is gone; it has then been reaped.
    bool send(const wire::Request& request, int pictureFd, const std::string& blacklist,
              const std::string& languages);

    enum class Progress { Waiting, Answered, Died };
    // Reads what the worker has said so far, without waiting.
    Progress poll(wire::ReplyHeader& header, std::vector<char>& body);

    // Ends the worker at once and reaps it.
    void stop();

private:
    void forget();

    pid_t pid_ = -1;
    pid_t owner_ = -1;   // the process that started it; a forked copy of us must leave it alone
    int socket_ = -1;
    std::vector<char> inbox_;
};

} // namespace ocrengine
