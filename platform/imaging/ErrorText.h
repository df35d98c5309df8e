#pragma once
// Translation of a status code into the reported error number and its German description.
// The image-options library does the translation when it can be loaded; without it a plain
// text stands in, so the controls keep working.
#include <QString>
#include <cstdint>

namespace imaging {

struct TranslatedError {
    int32_t hresult = 0;   // what the translation reports; the error number is its low word
    QString description;
};

TranslatedError translateStatus(int32_t status);

} // namespace imaging
