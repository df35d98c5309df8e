#pragma once
// Cut and paste in the pixels of a page: a pasted picture is brought into the page's form when it
// is pasted, so that fixing it copies pixels, and kept apart from the page until it is fixed where
// it lies; a cut leaves paper behind.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>

namespace imaging {

class PastedPicture {
public:
    // picture in the form of page (of type pageType), at `at` moved onto the page as far as its size
    // allows. Throws ImageError as the conversion does (OutOfMemory, InvalidPageType).
    PastedPicture(const QImage& page, int16_t pageType, const QImage& picture, QPoint at);

    const QImage& picture() const { return picture_; }
    QPoint at() const { return at_; }
    // Where the picture lies, in page pixels.
    QRect rect() const { return QRect(at_, picture_.size()); }
    void moveTo(QPoint at) { at_ = at; }
    // page with the picture fixed where it lies.
    QImage fixedOnto(const QImage& page, int16_t pageType) const;

private:
    QImage picture_;
    QPoint at_;
};

// Leaves paper in r (within the page): white, or a palette page's lightest colour.
void paperOver(QImage& page, QRect r);

} // namespace imaging
