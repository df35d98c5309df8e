#include "viewer/RecogniseFirst.h"
#include "platform/prompt/Prompt.h"
#include "viewer/frmSample.h"

namespace viewer {

bool recogniseFirst(frmSample& window, int32_t, int32_t)
{
    // The recognition of whole books runs in the background with a progress of its own; an
    // export does not wait for it yet. The user hears how to get the text, and the export goes on.
    prompt::current().message(&window,
                              QStringLiteral("Die Seiten ohne Text werden diesmal ohne Text exportiert. Erkennen Sie "
                                             "sie zuerst mit \"Buch erkennen...\" im Menü \"Texterkennung\", "
                                             "und exportieren Sie danach noch einmal."),
                              prompt::Buttons::Ok, prompt::Icon::Information);
    return true;
}

} // namespace viewer
