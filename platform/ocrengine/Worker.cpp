/*
 * Starts and talks to the recognition worker, a separate program found beside this shared library.
 * The worker gets one end of a Unix socket pair at descriptor 3. Each job goes out as a single
 * sendmsg: the request record, the blacklist bytes and the language bytes, with the picture
 * descriptor attached. Replies are collected by non-blocking reads into inbox_ until a whole
 * header and its body have arrived. Any short send, broken stream or unknown reply header ends the
 * worker. installedLanguages runs a separate, short-lived copy of the program instead.
 */
#include "platform/ocrengine/Worker.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ocrengine {

namespace {

constexpr const char* kProgram = "tocr-worker";
// The descriptor number the worker finds its socket at.
constexpr int kWorkerSocket = 3;

// dladdr on this function's own address yields the file of the shared object that holds this code.
// canonical resolves links so that the real folder is used; if that fails, the folder of the
// unresolved name is used. Empty when dladdr fails.
std::string libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    const auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::path(info.dli_fname).parent_path().string() : path.parent_path().string();
}

// The worker's environment: ours, with one engine thread. More threads cost more than they bring
// on the small pictures of a marked rectangle, and the program has other work for the cores.
std::vector<std::string> workerEnvironment()
{
    // Any inherited OMP_THREAD_LIMIT is dropped, so the environment holds exactly one such entry,
    // the one appended below.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0)
            env.emplace_back(*e);
    env.emplace_back("OMP_THREAD_LIMIT=1");
    return env;
}

} // namespace

Worker::~Worker()
{
    // Destroying a Worker kills and reaps its process, as stop does.
    stop();
}

std::string Worker::programPath()
{
    const std::filesystem::path folder = libraryFolder();
    if (folder.empty())
        return {};
    const auto candidate = folder / kProgram;
    // Only an executable file counts; otherwise the result is empty, and start reports the bare
    // program name as tried.
    return access(candidate.c_str(), X_OK) == 0 ? candidate.string() : std::string();
}

std::optional<std::vector<std::string>> Worker::installedLanguages()
{
    const std::string program = programPath();
    int out[2];
    if (program.empty() || pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end. The pipe is close-on-exec, so the read end
    // never reaches the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--languages"), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go now; otherwise read would never see end-of-stream when the
    // child exits.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return std::nullopt;
    }
    // It reads a folder and ends; one that takes longer than this is stuck.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{out[0], POLLIN, 0};
        // The time left is recomputed on each pass. Once the deadline has passed, ready is 0 and
        // the loop stops as on a timeout.
        const int ready = left.count() > 0 ? ::poll(&readable, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[4096];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Only n == 0, a clean end-of-stream, marks the child as ended; a read error leaves it
        // unfinished, so it is killed.
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        text.append(chunk, size_t(n));
    }
    close(out[0]);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    // The child is always reaped, killed or not, so that no zombie remains.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::vector<std::string> languages;
    // Splits on newlines and skips empty lines: "deu\nfrk\n" gives deu and frk. A last line
    // without a newline is kept, since npos is clamped to the text size.
    for (size_t from = 0; from < text.size();) {
        const size_t to = std::min(text.find('\n', from), text.size());
        if (to > from)
            languages.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return languages;
}

bool Worker::start(const std::string& languages, std::string* tried)
{
    // A running worker is kept as it is, so the languages passed here are ignored until it has
    // been stopped.
    if (running())
        return true;
    const std::string program = programPath();
    if (tried)
        *tried = program.empty() ? std::string(kProgram) : program;
    if (program.empty())
        return false;

    int pair[2];
    // The socket pair is close-on-exec, so our end never reaches the worker.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto a fixed number clears close-on-exec for the worker's end only.
    posix_spawn_file_actions_adddup2(&actions, pair[1], kWorkerSocket);
    const std::string socketArg = std::to_string(kWorkerSocket);
    const std::string parentArg = std::to_string(getpid());
    std::vector<std::string> env = workerEnvironment();
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(socketArg.c_str()),
                    const_cast<char*>(parentArg.c_str()), const_cast<char*>(languages.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Closing the worker's end here lets recv see end-of-stream once the worker dies.
    close(pair[1]);
    if (rc != 0) {
        close(pair[0]);
        return false;
    }
    // Non-blocking, so that poll's read loop returns on EAGAIN instead of stalling the caller.
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    // owner_ records the starting process for the check in stop.
    owner_ = getpid();
    socket_ = pair[0];
    inbox_.clear();
    return true;
}

bool Worker::send(const wire::Request& request, int pictureFd, const std::string& blacklist,
                  const std::string& languages)
{
    if (!running())
        return false;
    // Works on a copy, so the caller's request is left unchanged while the byte counts are filled
    // in.
    wire::Request sent = request;
    sent.blacklistBytes = uint16_t(blacklist.size());
    sent.languageBytes = uint16_t(languages.size());
    iovec iov[3] = {{&sent, sizeof sent},
                    {const_cast<char*>(blacklist.data()), blacklist.size()},
                    {const_cast<char*>(languages.data()), languages.size()}};
    // The control buffer holds one SCM_RIGHTS descriptor, which passes the picture to the worker.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 3;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pictureFd, sizeof pictureFd);
    // A request is a few kilobytes at most and the worker reads only between jobs, so it fits
    // into the empty socket buffer at once; anything short of all of it means the worker is gone.
    ssize_t n;
    do
        n = sendmsg(socket_, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(sizeof request + blacklist.size() + languages.size())) {
        stop();
        return false;
    }
    // Bytes left over from an earlier job must not be read as this job's answer.
    inbox_.clear();
    return true;
}

Worker::Progress Worker::poll(wire::ReplyHeader& header, std::vector<char>& body)
{
    if (!running())
        return Progress::Died;
    char chunk[65536];
    // Drains everything queued until EAGAIN. A return of 0 means the worker closed the stream.
    for (;;) {
        const ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
        if (n > 0) {
            inbox_.insert(inbox_.end(), chunk, chunk + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of stream or a broken connection: the worker has died.
        stop();
        return Progress::Died;
    }
    // The header must be complete before its magic is checked; its bodyBytes then decides how much
    // more is needed. With bodyBytes 100, the result stays Waiting until inbox_ holds the header
    // size plus 100 bytes. Any bytes beyond that stay in inbox_.
    if (inbox_.size() < sizeof header)
        return Progress::Waiting;
    std::memcpy(&header, inbox_.data(), sizeof header);
    if (header.magic != wire::kReplyMagic || header.version != wire::kProtocolVersion) {
        stop();
        return Progress::Died;
    }
    if (inbox_.size() < sizeof header + header.bodyBytes)
        return Progress::Waiting;
    body.assign(inbox_.begin() + sizeof header, inbox_.begin() + sizeof header + header.bodyBytes);
    inbox_.erase(inbox_.begin(), inbox_.begin() + sizeof header + header.bodyBytes);
    return Progress::Answered;
}

void Worker::stop()
{
    if (socket_ >= 0)
        close(socket_);
    socket_ = -1;
    // In a forked copy, pid_ is not our child, so only the socket is closed and the process is
    // left alone.
    if (pid_ > 0 && owner_ == getpid()) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    forget();
}

void Worker::forget()
{
    pid_ = -1;
    inbox_.clear();
}

} // namespace ocrengine
