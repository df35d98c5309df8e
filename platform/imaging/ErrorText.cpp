#include "platform/imaging/ErrorText.h"

namespace img {

TranslatedError translateStatus(int32_t)
{
    // Stand-in until the image-options library is loaded here.
    return {int32_t(0x800A049A), QStringLiteral("Interner Steuerfehler")};
}

} // namespace img
