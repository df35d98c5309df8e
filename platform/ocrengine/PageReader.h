#pragma once
// Whole pages for C++ callers of libtocr: a page of a book recognised with the engine's sectioning
// on, and its text with its structure as the book keeps it (imaging::PageText): blocks in reading order
// (columns, headings and footnotes as a reader reads them), their paragraphs, lines and words,
// every box in pixels of the page as stored, words in Unicode with the engine's confidence.
//
// A reader owns a worker process of its own, kept with its model loaded from page to page; it is
// used from one thread at a time, and its read() waits for the page, so it belongs on a thread of
// its own (PagePool runs several). The recognition languages are those of every job
// (TOCRSetLanguages); the processing options are a job's (TOCRDll.h).
#include "platform/imaging/PageText.h"
#include "platform/ocrengine/TOCRDll.h"

#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace ocrengine {

struct PageOptions {
    // As for a job; SectioningOn is always on for a whole page. The factory default (all zero)
    // straightens and cleans the page and finds its orientation; the boxes are turned back onto
    // the page as stored in any case.
    TOCRPROCESSOPTIONS process{};
    // Seconds a page may take before its worker counts as hung and is ended (1..3600).
    int32_t timeLimit = TOCR_DEFAULT_TIME_LIMIT;
};

struct PageResult {
    // TOCR_OK, or why the page was not read: the TOCRERR_* codes of a job (TOCRERR_BADPAGENO,
    // TOCRERR_IMAGETOOLARGE, TOCRERR_BADINPUTFILE, TOCRERR_ENGINECRASHED, TOCRERR_TIMEOUT, ...).
    int32_t status = TOCR_OK;
    bool cancelled = false;     // interrupted: neither text nor a failure to tell
    QString message;            // German, naming the page: "Texterkennung: Seite 12: ..."
    imaging::PageText text;         // the page's text; without blocks when the page holds none
};

class TOCR_API PageReader {
public:
    explicit PageReader(const PageOptions& options = {});
    ~PageReader();   // ends the worker
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Starts the worker now, so that the first page finds the model loaded. False when the worker
    // program cannot be started.
    bool warmUp();

    // The options of the pages read from now on.
    void setOptions(const PageOptions& options);

    // Recognises page (1-based) of the book file at path (a TIFF or a bitmap). Waits for the text,
    // a failure, the time limit, or interrupt(). A worker that dies or hangs on the page is ended
    // (TOCRERR_ENGINECRASHED, TOCRERR_TIMEOUT); the next read starts a fresh one. started, when
    // given, is called on this thread once the worker (its process id) has the page.
    PageResult read(const QString& path, int32_t page, const std::function<void(pid_t)>& started = {});

    // From any thread: the read under way ends at once as cancelled, its worker ended; so does
    // every read until resetInterrupt().
    void interrupt();
    void resetInterrupt();

    // The worker process now running, 0 when none runs.
    pid_t workerPid() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The German message of a page that was not read: "Texterkennung: Seite 12: <why>".
TOCR_API QString pageFailureMessage(int32_t page, int32_t status, const QString& file = {});

} // namespace ocrengine
