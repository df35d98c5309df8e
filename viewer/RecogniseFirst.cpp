#include "viewer/RecogniseFirst.h"
#include "platform/prompt/Prompt.h"
#include "viewer/frmSample.h"

namespace viewer {

bool recogniseFirst(frmSample& window, int32_t, int32_t)
{
    // The recognition of whole books comes with its own command; until the window has it, the
    // user hears why the pages stay without text, and the export goes on.
    prompt::current().message(&window,
                              QStringLiteral("Das Erkennen ganzer Seiten ist in dieser Fassung noch nicht verfügbar. "
                                             "Die Seiten ohne Text werden ohne Text exportiert."),
                              prompt::Buttons::Ok, prompt::Icon::Information);
    return true;
}

} // namespace viewer
