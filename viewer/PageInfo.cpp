// "&Eigenschaften" of the page menu.
#include "viewer/PageInfo.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"

namespace viewer {

void pageInfo(QWidget* owner, imaging::ImgEdit& viewer)
{
    if (viewer.fileName().isEmpty())
        return;
    try {
        // Nothing chosen in the sheet is applied to the page, so it only shows the page's values.
        viewer.pageInfoDialog(true);
    } catch (const imaging::ImageError& e) {
        // A page that could not be shown has no properties: why it could not is what is known.
        prompt::current().message(owner,
                                  QStringLiteral("Seite %1 kann nicht angezeigt werden: ").arg(viewer.shownPage()) +
                                      imaging::failureMessage(e.description(), e.status()),
                                  prompt::Buttons::Ok, prompt::Icon::Critical);
    }
}

} // namespace viewer
