#pragma once
// Writing books. Every write to an existing file is atomic: the new file is written beside the
// old one, flushed, and renamed over it; on any failure the old file stays byte-identical and an
// ImageError is raised. Pages that a write does not change are copied as raw strips or tiles with
// their tags, never decoded and re-encoded.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageTypes.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace imaging {

// A page's new content and how to store it. Without a compression the page keeps the
// compression it had (for a new page: a lossless default for its page type).
// A null image keeps the page's stored pixels (copied raw where it can be): a change of its
// annotations alone, or an inversion of a black-and-white page, then costs no decoding.
struct PageContent {
    QImage image;
    int16_t pageType = pagetype::BlackWhite;
    std::optional<int16_t> compression;
    std::optional<int32_t> options;
    // The page's annotation record (AnnotationRecord.h); nullopt keeps the one the page had, an
    // empty array stores none.
    std::optional<QByteArray> annotations{};
    // The page's recognised text (PageTextRecord.h), kept and given like annotations.
    std::optional<QByteArray> pageText{};
    // With a null image: the stored page inverted. A black-and-white page that keeps its
    // compression (none asked, or the one it has) only changes which of its bit values means black;
    // other pages are decoded, inverted and stored in the compression asked, else in their own.
    bool inverted = false;
    // With a null image: the stored page turned clockwise by quarterTurns × 90 degrees (negative
    // turns left), decoded and stored in the compression asked, else in its own.
    int quarterTurns = 0;
};

// Writes source to target as fileType (filetype::Tiff or Bmp), with the pages in edits
// (1-based page number -> content) replacing the source's pages. A page number one past the
// end appends. source may equal target (in-place save) and may be empty (a new book made only
// of edits, which then must be pages 1..n). A bitmap holds one page: a book of several pages
// is refused with InvalidOptions rather than silently dropping pages.
void writeBook(const QString& source, const QString& target, int16_t fileType,
               const std::map<int32_t, PageContent>& edits);
// The same from a book already open (null for a new book), as it was read: a book replaced or
// removed on disk since is still written as it was. With skipUnreadable, pages that can no longer
// be read (the file was truncated or overwritten since) are left out, an edit keeping its place
// among the others, and their numbers are returned; without it they raise InvalidFile.
std::vector<int32_t> writeBookFrom(const BookFile* book, const QString& target, int16_t fileType,
                                   const std::map<int32_t, PageContent>& edits, bool skipUnreadable = false);

// Told how far a long write is (pages done of total); returning false cancels it, which raises
// the cancel error (number 32755) and leaves the book as it was.
using WriteProgress = std::function<bool(int32_t done, int32_t total)>;

// A write that failed on one of the pages it reads: which page (1-based, in its book) and why;
// compression names the page's compression when that is one we cannot read or write.
class PageError : public ImageError {
public:
    PageError(const ImageError& cause, int32_t page, QString compression);
    int32_t page() const { return page_; }
    const QString& compression() const { return compression_; }

private:
    int32_t page_;
    QString compression_;
};

// A page encoded ahead of the write that stores it, in any thread: pages that come faster than
// one write each (a scanner's feeder) are encoded as they come and written together, the write
// only moving their bytes in.
struct EncodedPage {
    QByteArray tiff; // a one-page TIFF
};
// Throws ImageError as a write of the content would (InvalidCompression, OutOfMemory, ...).
EncodedPage encodePage(const PageContent& content);
// Puts pages in the place of `removed` pages from firstPage on (0: after the last page), in one
// atomic write of a TIFF book, which is created when it does not exist. Returns the number the
// first of the pages has in the book.
int32_t placeEncodedPages(const QString& book, int32_t firstPage, int32_t removed,
                          const std::vector<EncodedPage>& pages);

// Page-structure changes of the file-administration control, on a TIFF book in place.
// Source pages are taken from any readable image file (TIFF or bitmap). Compression 5 applies to
// black-and-white pages; other pages keep their own compression (a page type group 4 cannot
// hold is never forced into it). A source page already stored the requested way is copied raw.
void insertPages(const QString& book, const QString& source, int32_t firstSourcePage,
                 int32_t destinationPage, int32_t count,
                 std::optional<int16_t> compression = {}, std::optional<int32_t> options = {});
// appendPages creates the book when it does not exist yet.
void appendPages(const QString& book, const QString& source, int32_t firstSourcePage, int32_t count,
                 std::optional<int16_t> compression = {}, std::optional<int32_t> options = {});
// Source pages that reach past the end of the book are appended.
void replacePages(const QString& book, const QString& source, int32_t firstSourcePage,
                  int32_t destinationPage, int32_t count,
                  std::optional<int16_t> compression = {}, std::optional<int32_t> options = {});
// Deleting every page is refused with InvalidOptions: a file without pages is no image.
void deletePages(const QString& book, int32_t firstPage, int32_t count);
// Moves a page so that it stands at destination afterwards (both 1-based), in one atomic write:
// the book holds the old order or the new one, never the page twice or not at all.
void movePage(const QString& book, int32_t page, int32_t destination);

// How one page is stored again.
struct PageStorage {
    int16_t compression = 0;
    int32_t options = 0;
};
// Decides for each page (1-based, with what it is now) how it is stored again; nothing leaves the
// page as it is.
using PageRewrite = std::function<std::optional<PageStorage>(int32_t page, const PageInfo& now)>;

// Gives the new content of a page while a book is stored again, or nullopt to keep the page as it
// is. Called once per page, in order, on one thread of its own with a reader of its own (book), a
// few pages ahead of the writer, so only a few pages' pixels are held at a time. What a content
// without pixels asks of the stored page (a turn, an inversion) is done beside it, on as many
// threads as the processor has cores (two at most).
using PageChanger = std::function<std::optional<PageContent>(int32_t page, const BookFile& book)>;
// Stores every page of a TIFF book through change, in one atomic write. progress is told before
// each page; cancelling leaves the book byte for byte as it was.
void changePages(const QString& book, const PageChanger& change, const WriteProgress& progress = {});

// Stores pages of a TIFF book again, all in one atomic write. A page kept in its own compression is
// moved unchanged; the book is not written at all when no page is chosen. A page that cannot be
// stored as chosen (its compression is one we cannot decode or write, its data is damaged) raises a
// PageError, and the book stays as it was.
void rewritePages(const QString& book, const PageRewrite& choose, const WriteProgress& progress = {});
// Page numbers outside the book raise InvalidPage; a compression the page type cannot hold
// (JPEG for black-and-white or palette pages, an unknown code) raises InvalidCompression.
// A bitmap is always written uncompressed: the compression asked for is not an error there.

} // namespace imaging
