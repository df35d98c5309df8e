/*
 * Supports pasting a picture onto a page and cutting from one, working directly on the page's
 * pixels. PastedPicture converts the picture to the page's format and palette once, when it is
 * built, and keeps it apart from the page with a position clamped inside the page. fixedOnto then
 * copies its pixels in place when page and picture still share format and palette, and otherwise
 * draws it in RGB32 and converts the result back to the page type. paperOver fills a rectangle
 * with the paper colour for each pixel format.
 */
#include "platform/imaging/PagePaste.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageImage.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/Threshold.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// The index of the lightest colour of a palette page: what paper is on it.
int paperIndex(const QImage& page)
{
    // An empty colour table leaves best at 0, so index 0 is returned.
    const auto table = page.colorTable();
    int best = 0;
    for (int i = 1; i < table.size(); ++i)
        if (qGray(table[i]) > qGray(table[best]))
            best = i;
    return best;
}

// The clipboard picture in the form of the page it goes onto, so fixing it copies pixels.
QImage inFormOf(const QImage& page, int16_t pageType, const QImage& picture)
{
    if (page.format() == QImage::Format_Indexed8) {
        // Converting against the page's own colour table gives the picture the same palette, so
        // fixedOnto can take its byte-copy path.
        QImage out = detail::onWhitePaper(picture).convertToFormat(QImage::Format_Indexed8, page.colorTable(),
                                                                   Qt::ThresholdDither | Qt::AvoidDither);
        // A null result from the conversion is reported as out of memory rather than returned as
        // an empty picture.
        if (out.isNull())
            raise(status::OutOfMemory);
        return out;
    }
    // Page types in this range go through the same conversion as page images; any other type takes
    // a plain format conversion.
    if (pageType >= pagetype::BlackWhite && pageType <= pagetype::Bgr24)
        return detail::toPageImage(picture, pageType);
    return picture.convertToFormat(page.format());
}

// Copies picture onto page with its top left at `at`; both are of one format and palette.
void place(QImage& page, const QImage& picture, QPoint at)
{
    // Only the part inside the page is copied; a picture lying wholly outside it changes nothing.
    const QRect r = QRect(at, picture.size()).intersected(page.rect());
    if (r.isEmpty())
        return;
    // dx and dy are the offsets into the picture of the first copied pixel, which are non-zero
    // when at lies left of or above the page.
    const int dx = r.left() - at.x(), dy = r.top() - at.y();
    // One-bit pixels are written bit by bit, because the source and target bit offsets may differ
    // within a byte.
    if (page.format() == QImage::Format_Mono) {
        for (int y = 0; y < r.height(); ++y) {
            const uchar* s = picture.constScanLine(dy + y);
            uchar* d = page.scanLine(r.top() + y);
            for (int x = 0; x < r.width(); ++x) {
                const int sx = dx + x, tx = r.left() + x;
                const bool ink = s[sx / 8] & (0x80 >> (sx % 8));
                if (ink)
                    d[tx / 8] |= uchar(0x80 >> (tx % 8));
                else
                    d[tx / 8] &= uchar(~(0x80 >> (tx % 8)));
            }
        }
        return;
    }
    // All other formats reaching here have whole-byte pixels, so each row is one memcpy of width
    // times bytes per pixel.
    const int bytes = page.depth() / 8;
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(page.scanLine(r.top() + y) + size_t(r.left()) * bytes,
                    picture.constScanLine(dy + y) + size_t(dx) * bytes, size_t(r.width()) * bytes);
}

} // namespace

PastedPicture::PastedPicture(const QImage& page, int16_t pageType, const QImage& picture, QPoint at)
    : picture_(inFormOf(page, pageType, picture))
{
    // The picture is held inside the page where it fits: page 1000 wide, picture 300, x 900 gives
    // min(900, 700) = 700. A picture wider than the page makes the bound negative, and max then
    // gives 0.
    at.setX(std::max(0, std::min(at.x(), page.width() - picture_.width())));
    at.setY(std::max(0, std::min(at.y(), page.height() - picture_.height())));
    at_ = at;
}

QImage PastedPicture::fixedOnto(const QImage& page, int16_t pageType) const
{
    QImage changed = page;
    // Colour tables are compared as well, since two Indexed8 images with different palettes cannot
    // be copied byte for byte.
    if (changed.format() == picture_.format() && changed.colorTable() == picture_.colorTable()) {
        place(changed, picture_, at_);
        return changed;
    }
    // A page in a form the picture could not take on: composed in colour, then brought back.
    QImage colour = changed.convertToFormat(QImage::Format_RGB32);
    QPainter p(&colour);
    p.drawImage(at_, picture_);
    p.end();
    return detail::toPageImage(colour, pageType);
}

void paperOver(QImage& page, QRect r)
{
    // Clipping first keeps every scan-line write inside the page.
    r = r.intersected(page.rect());
    if (r.isEmpty())
        return;
    switch (page.format()) {
    case QImage::Format_Mono:
        // Each pixel bit is cleared one at a time, because r need not start or end on a byte
        // boundary.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            uchar* line = page.scanLine(y);
            for (int x = r.left(); x <= r.right(); ++x)
                line[x / 8] &= uchar(~(0x80 >> (x % 8)));
        }
        break;
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(page.scanLine(y) + r.left() * page.depth() / 8, 255, size_t(r.width()) * page.depth() / 8);
        break;
    case QImage::Format_Indexed8: {
        // On a palette page, paper is the lightest entry of its own table, not a fixed index.
        const uchar paper = uchar(paperIndex(page));
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(page.scanLine(y) + r.left(), paper, size_t(r.width()));
        break;
    }
    // Formats with no case of their own are filled through QPainter.
    default: {
        QPainter p(&page);
        p.fillRect(r, Qt::white);
        break;
    }
    }
}

} // namespace imaging
