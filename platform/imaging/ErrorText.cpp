#include "platform/imaging/ErrorText.h"

#include "platform/imaging/AmbrelLoader.h"

namespace imaging {

TranslatedError translateStatus(int32_t status)
{
    TranslatedError result;
    if (ambrel::xlate(status, result.hresult, result.description))
        return result;
    // Without the image-options library the error number stays that of an internal error.
    return {int32_t(0x800A049A), QStringLiteral("Fehler der Bildsteuerung")};
}

} // namespace imaging
