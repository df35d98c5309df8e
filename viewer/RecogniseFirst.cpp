#include "viewer/RecogniseFirst.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/BookRecognition.h"
#include "viewer/frmSample.h"

#include <chrono>

namespace viewer {

bool recogniseFirst(frmSample& window, int32_t first, int32_t last)
{
    BookRecognition& recognition = window.bookRecognition();
    if (!recognition.recogniseMissing(first, last))
        return false;
    if (recognition.running()) {
        // The export waits for the text, and the user waits with it: only "Abbrechen" and Escape
        // get through, and no window closes under the run.
        prompt::RunGuard guard(&window, QStringLiteral("Die Seiten ohne Text werden erkannt ..."),
                               recognition.runTotal(), [&recognition] { recognition.cancel(); }, 0);
        QObject::connect(&recognition, &BookRecognition::progressed, &guard,
                         [&guard](int done, int) { guard.step(done); });
        // A thousand pages take well under an hour on two workers; the bound only keeps the wait finite.
        guard.waitUntil([&recognition] { return !recognition.running(); }, std::chrono::hours(24));
        if (recognition.running())
            recognition.cancel();
    }
    // A cancel or a failure the recognition has told about stops the export; the text read up to
    // then stays in the book for the next try.
    return recognition.lastEnd() == booktext::BookRun::End::Done;
}

} // namespace viewer
