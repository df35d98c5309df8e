// tocr-worker: the recognition engine's own process. The library starts it with one end of a
// socket and keeps it for job after job; it holds the loaded model, so only its first job pays for
// loading it. Whatever goes wrong in here ends this process only.
// Usage: tocr-worker SOCKET-FD PARENT-PID LANGUAGES   (the model to load at once: "deu+frk")
//        tocr-worker --languages                     (lists the installed languages and ends)
#include "platform/ocrengine/Protocol.h"
#include "platform/ocrengine/Records.h"
#include "platform/ocrengine/worker/Preprocess.h"
#include "platform/ocrengine/worker/Recogniser.h"

#include <leptonica/allheaders.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace ocrengine;

bool readAll(int fd, void* buffer, size_t size)
{
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = recv(fd, at, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* buffer, size_t size)
{
    const auto* at = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// Reads the fixed part of a request and the picture's memory file that travels with it.
bool readRequest(int socket, wire::Request& request, int& pictureFd)
{
    pictureFd = -1;
    char control[CMSG_SPACE(sizeof(int))];
    auto* at = reinterpret_cast<char*>(&request);
    size_t left = sizeof request;
    while (left > 0) {
        iovec iov{at, left};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
                if (pictureFd >= 0)
                    close(pictureFd);
                pictureFd = fd;
            }
        at += n;
        left -= size_t(n);
    }
    return request.magic == wire::kRequestMagic && request.version == wire::kProtocolVersion;
}

// The picture as Leptonica's 8-bit grey, from the rows in the memory file.
worker::PixPtr pictureFrom(int fd, const wire::Request& request)
{
    if (fd < 0 || request.width <= 0 || request.height <= 0)
        return nullptr;
    const size_t bytes = size_t(request.width) * size_t(request.height);
    void* map = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return nullptr;
    worker::PixPtr pix(pixCreateNoInit(request.width, request.height, 8));
    if (pix) {
        // Leptonica keeps the bytes of a 32-bit word in the machine's order: copy the rows as
        // they are, then swap them into its order in one pass.
        const auto* src = static_cast<const unsigned char*>(map);
        l_uint32* data = pixGetData(pix.get());
        const int wpl = pixGetWpl(pix.get());
        for (int y = 0; y < request.height; ++y) {
            auto* row = reinterpret_cast<unsigned char*>(data + size_t(y) * size_t(wpl));
            std::memcpy(row, src + size_t(y) * size_t(request.width), size_t(request.width));
            std::memset(row + request.width, 0, size_t(wpl) * 4 - size_t(request.width));
        }
        pixEndianByteSwap(pix.get());
        pixSetResolution(pix.get(), request.dpi, request.dpi);
    }
    munmap(map, bytes);
    return pix;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--languages") == 0) {
        // The engine's complaints about the data it looked for are no one's business here.
        if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0)
            dup2(null, STDERR_FILENO);
        for (const std::string& language : worker::Recogniser::installedLanguages())
            std::printf("%s\n", language.c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc < 4)
        return 2;
    const int socket = std::atoi(argv[1]);
    const pid_t parent = pid_t(std::atol(argv[2]));
    // The worker must never outlive the program that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(0);
    // A session of its own. The kernel's automatic grouping shares the processor out by session
    // first: in the program's session, all of its workers together would get no more than one
    // session's share beside other busy sessions (one core, however many they are), and would
    // take it from the window's thread.
    setsid();
    // Whatever else the program had open is not ours to keep open.
    close_range(unsigned(socket) + 1, ~0U, 0);
    setMsgSeverity(L_SEVERITY_NONE);

    // Loaded before the first job asks, so that it finds the model ready.
    worker::Recogniser recogniser;
    recogniser.load(argv[3]);

    for (;;) {
        wire::Request request;
        int pictureFd = -1;
        if (!readRequest(socket, request, pictureFd))
            break;
        if (request.blacklistBytes > wire::kMaxBlacklistBytes || request.languageBytes > wire::kMaxLanguageBytes)
            break;
        std::string blacklist(request.blacklistBytes, '\0'), languages(request.languageBytes, '\0');
        if (!readAll(socket, blacklist.data(), blacklist.size()) || !readAll(socket, languages.data(), languages.size()))
            break;

        worker::Outcome outcome;
        if (worker::PixPtr pix = pictureFrom(pictureFd, request)) {
            outcome = recogniser.run(request, blacklist, languages, pix.get());
        } else {
            outcome.status = wire::ReplyStatus::BadPicture;
        }
        if (pictureFd >= 0)
            close(pictureFd);

        std::string body;
        for (const Block& block : outcome.blocks) {
            appendBlock(body, block.box);
            for (const Paragraph& paragraph : block.paragraphs) {
                appendParagraph(body, paragraph.box);
                for (const Line& line : paragraph.lines) {
                    appendLine(body, line.box);
                    for (const Word& word : line.words) {
                        appendWord(body, word.box, word.confidence);
                        for (const Symbol& s : word.symbols)
                            appendSymbol(body, s.box, s.confidence, s.utf8);
                    }
                }
            }
        }
        wire::ReplyHeader reply;
        reply.sequence = request.sequence;
        reply.status = outcome.status;
        reply.quarterTurns = outcome.quarterTurns;
        reply.bodyBytes = uint32_t(body.size());
        if (!writeAll(socket, &reply, sizeof reply) || !writeAll(socket, body.data(), body.size()))
            break;
    }
    // Nothing to tidy: the model and the pictures go with the process.
    _exit(0);
}
