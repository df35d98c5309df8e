#pragma once
// A bound image file: a multi-page TIFF or a one-page Windows bitmap.
// The file stays open while it is bound and its pages are indexed once, as far as they are used:
// showing page 1 of a book of thousands of pages reads the directories of its first pages only,
// and showing page N decodes only that page.
#include "platform/imaging/PageTypes.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace imaging {

struct PageInfo {
    int32_t width = 0;
    int32_t height = 0;
    double xResolution = 0;       // dots per inch
    double yResolution = 0;
    int16_t pageType = 0;         // pagetype::*
    int16_t compressionType = 0;  // compression::*
    int32_t compressionInfo = 0;  // the options word stored with the page, 0 when none
};

// How long a window counts the pages of a big book at a time while it waits for its next event:
// short enough that it stays smooth.
constexpr int kCountSliceMs = 5;

class BookFile {
public:
    // Opens and indexes path. Throws ImageError: FileNotFound, AccessDenied, InvalidFormat
    // (not a TIFF or bitmap), InvalidFile (damaged so that no page can be read).
    // A book that is only partly damaged (truncated, a page's data beyond the end of the file, a
    // page of absurd size, a broken chain of pages) opens with the pages that can be read, in their
    // order; unreadablePages() tells how many could not be.
    // The pages are counted as they are used (see counted()).
    static std::unique_ptr<BookFile> open(const QString& path);
    virtual ~BookFile() = default;

    virtual const QString& path() const = 0;
    virtual int16_t fileType() const = 0;
    // Counts the pages first when they are not counted yet.
    virtual int32_t pageCount() const = 0;
    // True when page (1-based) is in the book; counts no further than that page.
    virtual bool hasPage(int32_t page) const { return page >= 1 && page <= pageCount(); }
    // True when the pages are counted: pageCount() and unreadablePages() then read nothing more.
    // A book opens with its first pages counted, and with all of them when it has few.
    virtual bool counted() const { return true; }
    // The pages counted so far.
    virtual int32_t pagesCounted() const { return pageCount(); }
    // Counts on for about ms milliseconds (kCountSliceMs while a window waits for its next event);
    // true once every page is counted.
    virtual bool countSome(int ms) const
    {
        (void)ms;
        return true;
    }

    // page is 1-based; throws ImageError InvalidPage outside 1..pageCount, InvalidFile on bad data.
    virtual PageInfo info(int32_t page) const = 0;
    // The page's pixels: black and white as QImage::Format_Mono (index 0 white, 1 black),
    // grey as Format_Grayscale8, palette as Format_Indexed8 with its colour table,
    // RGB and BGR as Format_RGB888. Resolution is set through dotsPerMeter.
    virtual QImage decode(int32_t page) const = 0;

    // True when the file on disk is no longer the one that was indexed (it was rewritten,
    // replaced or removed since open): the binding must be renewed before the next page is read.
    virtual bool changedOnDisk() const = 0;

    // Pages of the file that cannot be read and are not counted in pageCount() (counts the pages
    // first). When the chain of pages broke, the pages beyond the break are counted as far as the
    // pages before it tell their number, else as one.
    virtual int32_t unreadablePages() const { return 0; }
    // True when unreadablePages() is only the least there may be (the chain broke, and nothing
    // told how many pages followed).
    virtual bool unreadableAtLeast() const { return false; }
    // True when page can still be read from what was opened (the file may have been truncated or
    // overwritten since; a file replaced by another is still read as it was).
    virtual bool readableNow(int32_t page) const { return page >= 1 && page <= pageCount(); }
    // A value that two pages share when they are stored alike, byte for byte; nothing when the
    // page cannot be read now.
    virtual std::optional<uint64_t> fingerprint(int32_t) const { return std::nullopt; }
};

// Where page of book `from` stands in book `in`, two states of one file: the nearest page of `in`
// stored byte for byte alike, looked for outward from the same number; 0 when there is none.
int32_t locatePage(const BookFile& from, int32_t page, const BookFile& in);

} // namespace imaging
