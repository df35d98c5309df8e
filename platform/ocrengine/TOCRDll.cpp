// Placeholder until the engine lands: every job number request fails, so callers see
// "cannot start" rather than a missing symbol.
#include "platform/ocrengine/TOCRDll.h"

extern "C" {

int32_t TOCRSetErrorMode(int32_t, int32_t) { return TOCR_OK; }
int32_t TOCRInitialise(int32_t* JobNo)
{
    if (!JobNo)
        return TOCRERR_NULLPOINTER;
    *JobNo = 0;
    return TOCRERR_NOWORKER;
}
int32_t TOCRDoJob(int32_t, TOCRJOBINFO*) { return TOCRERR_ILLEGALJOBNO; }
int32_t TOCRGetJobStatus(int32_t, int32_t*) { return TOCRERR_ILLEGALJOBNO; }
int32_t TOCRGetJobResults(int32_t, int32_t*, void*) { return TOCRERR_ILLEGALJOBNO; }
int32_t TOCRShutdown(int32_t) { return TOCR_OK; }
int32_t TOCRSetMessageHandler(TOCRMESSAGEHANDLER, void*) { return TOCR_OK; }
int32_t TOCRSetTimeLimit(int32_t) { return TOCR_OK; }

}
