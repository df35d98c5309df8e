#pragma once
// Files that pages are taken from. Besides books (TIFF, bitmap) any picture that Qt's image
// readers know (PNG, JPEG, GIF, ...) gives pages: one, or one per frame of a multi-frame file.
#include "platform/imaging/BookFile.h"

#include <QImage>
#include <memory>

namespace imaging {

// Opens path as a source of pages. A book is indexed only as far as the copy needs it unless
// checkEveryPage is set (then as BookFile::open does). Throws ImageError: FileNotFound,
// AccessDenied, InvalidFormat (no image file), InvalidFile (damaged).
std::unique_ptr<BookFile> openPageSource(const QString& path, bool checkEveryPage = false);

// The page type a picture has as it stands: 1 for two colours, 3 for grey, 5 (or 4, with at most
// sixteen colours) for a palette of colours, 6 for direct colour.
int16_t pageTypeOfPicture(const QImage& picture);

} // namespace imaging
