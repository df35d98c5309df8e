// The viewer's printing: the bound file's pages as stored, never the unsaved ones on view.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgPrint.h"

namespace img {

void ImgEdit::printPages(int32_t first, int32_t last, std::optional<int16_t> format, std::optional<bool> withAnnotations)
{
    if (fileName_.isEmpty())
        fail(status::NoImage);
    try {
        printBook(fileName_, first, last, format.value_or(0), withAnnotations.value_or(true));
    } catch (const ImageError& e) {
        imageStatus_ = e.status();
        throw;
    }
    succeed();
}

} // namespace img
