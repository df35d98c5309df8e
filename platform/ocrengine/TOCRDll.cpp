// The exported C functions: one engine per process, one call at a time, and the error message of
// a call shown after the call has let go of the engine (a message box runs an event loop, from
// which the caller's polling may well call in again).
#include "platform/ocrengine/TOCRDll.h"

#include "platform/ocrengine/Engine.h"
#include "platform/prompt/Prompt.h"

#include <QApplication>
#include <cstdio>
#include <mutex>
#include <new>

namespace {

struct Library {
    std::mutex lock;
    ocrengine::Engine engine;
    TOCRMESSAGEHANDLER handler = nullptr;
    void* context = nullptr;
};

Library& library()
{
    static Library lib;
    return lib;
}

void show(const QString& message, TOCRMESSAGEHANDLER handler, void* context)
{
    if (handler) {
        handler(message.toUtf8().constData(), context);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        prompt::current().message(nullptr, message, prompt::Buttons::Ok, prompt::Icon::Critical);
    } else {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

template <typename Call>
int32_t run(Call call)
{
    Library& lib = library();
    ocrengine::Outcome outcome;
    TOCRMESSAGEHANDLER handler;
    void* context;
    {
        std::lock_guard guard(lib.lock);
        // Nothing may leave a C function by exception.
        try {
            outcome = call(lib.engine);
        } catch (const std::bad_alloc&) {
            outcome = {TOCRERR_OUTOFMEMORY, {}};
        } catch (...) {
            outcome = {TOCRERR_ENGINEFAILED, {}};
        }
        handler = lib.handler;
        context = lib.context;
    }
    if (!outcome.message.isEmpty())
        show(outcome.message, handler, context);
    return outcome.status;
}

} // namespace

extern "C" {

int32_t TOCRSetErrorMode(int32_t JobNo, int32_t ErrorMode)
{
    return run([&](ocrengine::Engine& e) { return e.setErrorMode(JobNo, ErrorMode); });
}

int32_t TOCRInitialise(int32_t* JobNo)
{
    return run([&](ocrengine::Engine& e) { return e.initialise(JobNo); });
}

int32_t TOCRDoJob(int32_t JobNo, TOCRJOBINFO* JobInfo)
{
    return run([&](ocrengine::Engine& e) { return e.doJob(JobNo, JobInfo); });
}

int32_t TOCRGetJobStatus(int32_t JobNo, int32_t* JobStatus)
{
    return run([&](ocrengine::Engine& e) { return e.jobStatus(JobNo, JobStatus); });
}

int32_t TOCRGetJobResults(int32_t JobNo, int32_t* ResultsInf, void* Results)
{
    return run([&](ocrengine::Engine& e) { return e.jobResults(JobNo, ResultsInf, Results); });
}

int32_t TOCRShutdown(int32_t JobNo)
{
    return run([&](ocrengine::Engine& e) { return e.shutdown(JobNo); });
}

int32_t TOCRSetMessageHandler(TOCRMESSAGEHANDLER Handler, void* Context)
{
    Library& lib = library();
    std::lock_guard guard(lib.lock);
    lib.handler = Handler;
    lib.context = Context;
    return TOCR_OK;
}

int32_t TOCRSetTimeLimit(int32_t Seconds)
{
    return run([&](ocrengine::Engine& e) { return e.setTimeLimit(Seconds); });
}

int32_t TOCRSetLanguages(const char* Languages)
{
    return run([&](ocrengine::Engine& e) { return e.setLanguages(Languages); });
}

int32_t TOCRGetJobEventHandle(int32_t JobNo, int32_t* Handle)
{
    return run([&](ocrengine::Engine& e) { return e.jobEventHandle(JobNo, Handle); });
}

} // extern "C"
