// The book operations: which pages a write holds and where it goes (a new book, the book written
// whole and atomically, or pages added in place), on top of the encoding of one page
// (PageEncoder.h) and, for a change of every page, the pipeline that works pages out ahead
// (PagesAhead.h).
#include "platform/imaging/PageWriter.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/FileSystem.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/InPlaceBook.h"
#include "platform/imaging/PageEncoder.h"
#include "platform/imaging/PagesAhead.h"
#include "platform/imaging/PictureFile.h"
#include "platform/imaging/TiffAssembler.h"
#include "platform/imaging/TiffBook.h"

#include <QFileInfo>
#include <map>
#include <vector>

namespace imaging {

namespace detail {

namespace {

// Writes the pages as a TIFF book; with ahead, every page's content is taken from it.
void writeTiff(AtomicFile& file, const std::vector<OutPage>& pages, const WriteProgress& progress, PagesAhead* ahead)
{
    TiffAssembler out(file);
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (progress && !progress(int32_t(i), int32_t(pages.size())))
            raiseCancelled();
        const OutPage& page = pages[i];
        if (ahead)
            forPage(page, [&] { emitPrepared(out, page, ahead->take(page.page), i, pages.size(), buffer); });
        else
            emitPage(out, page, i, pages.size(), buffer);
    }
    if (progress && !progress(int32_t(pages.size()), int32_t(pages.size())))
        raiseCancelled();
    out.finish();
}

void commitPages(const QString& target, int16_t fileType, const std::vector<OutPage>& pages,
                 const WriteProgress& progress = {}, PagesAhead* ahead = nullptr)
{
    if (fileType != filetype::Tiff && fileType != filetype::Bmp)
        raise(status::InvalidFormat);
    if (pages.empty())
        raise(status::InvalidOptions);
    if (fileType == filetype::Bmp && pages.size() != 1)
        raise(status::InvalidOptions); // a bitmap holds one page; dropping the others would lose them
    AtomicFile file(target);
    if (fileType == filetype::Tiff)
        writeTiff(file, pages, progress, ahead);
    else
        forPage(pages.front(), [&] { writeBmpPage(file, pages.front()); });
    file.commit();
}

void checkRange(int32_t first, int32_t count, int32_t total)
{
    if (first < 1 || count < 1 || int64_t(first) + count - 1 > total)
        raise(status::InvalidPage);
}

std::vector<OutPage> copies(const BookFile& book, int32_t first, int32_t last, std::optional<int16_t> comp = {},
                            std::optional<int32_t> options = {})
{
    std::vector<OutPage> out;
    for (int32_t p = first; p <= last; ++p)
        out.push_back(OutPage{&book, p, comp, options, nullptr, std::nullopt});
    return out;
}

void append(std::vector<OutPage>& to, std::vector<OutPage> more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Puts `added` in the place of the `removed` pages from page `first` on (a page count + 1 adds at
// the end), in the file where it lies; see InPlaceBook.h. Returns false, having changed nothing,
// when the book cannot be changed so: the caller writes the whole book instead.
bool changeInPlace(const BookFile& book, int32_t first, int32_t removed, const std::vector<OutPage>& added)
{
    const auto* tiff = dynamic_cast<const TiffBookFile*>(&book);
    auto file = tiff ? InPlaceBook::open(*tiff) : nullptr;
    if (!file)
        return false;
    const int32_t n = book.pageCount();
    const uint64_t linkAt = file->linkTo(first);
    if (InPlaceBook::tearable(linkAt))
        return false;
    const uint64_t following = first + removed <= n ? tiff->directoryOffset(first + removed) : 0;
    uint64_t target = following;
    if (!added.empty()) {
        TiffAssembler out(*file, file->end());
        std::vector<uint8_t> buffer;
        const size_t total = size_t(n - removed) + added.size();
        try {
            for (size_t i = 0; i < added.size(); ++i)
                emitPage(out, added[i], size_t(first - 1) + i, total, buffer);
        } catch (const ImageError& e) {
            // Only the 4 GiB a classic TIFF addresses ran out: the whole book, written afresh
            // without the bytes of pages taken out earlier, may still fit.
            if (e.status() == status::TempFileFailed && file->error() == 0)
                return false;
            throw;
        }
        out.finish();
        // The last new page leads on to the pages after it.
        const uint8_t next[4] = {uint8_t(following), uint8_t(following >> 8), uint8_t(following >> 16),
                                 uint8_t(following >> 24)};
        file->seek(int64_t(out.lastLink()), SEEK_SET);
        if (!file->write(next, 4))
            file->fail(status::TempFileFailed);
        target = out.firstAppended();
    }
    file->link(linkAt, target);
    return true;
}

// Only records change (a page's text, its annotations): every page from the first changed to the
// last gets a new directory, its strips staying where they lie, and the new directories take the
// old ones' place by one link, as in changeInPlace; the old directories and records stay in the
// file, unread. Storing the text of a few pages so costs a few kilobytes instead of the whole
// book. Returns false, having changed nothing, when the book cannot be changed so.
bool changeRecordsInPlace(const BookFile& book, const std::map<int32_t, PageContent>& edits)
{
    const auto* tiff = dynamic_cast<const TiffBookFile*>(&book);
    if (!tiff || edits.empty())
        return false;
    const int32_t n = book.pageCount();
    const int32_t first = edits.begin()->first, last = edits.rbegin()->first;
    if (first < 1 || last > n)
        return false;
    for (const auto& [page, content] : edits)
        if (!content.image.isNull() || content.inverted || content.quarterTurns % 4 != 0)
            return false;
    auto file = InPlaceBook::open(*tiff);
    if (!file)
        return false;
    const uint64_t linkAt = file->linkTo(first);
    if (InPlaceBook::tearable(linkAt))
        return false;
    const uint64_t following = last < n ? tiff->directoryOffset(last + 1) : 0;
    TiffAssembler out(*file, file->end());
    out.keepStripsInPlace();
    try {
        for (int32_t p = first; p <= last; ++p) {
            const auto edit = edits.find(p);
            if (!emitRecordsOnly(out, *tiff, p, edit == edits.end() ? nullptr : &edit->second, size_t(p - 1),
                                 size_t(n)))
                return false;
        }
        out.finish();
    } catch (const ImageError&) {
        // A page the whole write must look at more closely, or no room: it says which.
        return false;
    }
    const uint8_t next[4] = {uint8_t(following), uint8_t(following >> 8), uint8_t(following >> 16),
                             uint8_t(following >> 24)};
    file->seek(int64_t(out.lastLink()), SEEK_SET);
    if (!file->write(next, 4))
        file->fail(status::TempFileFailed);
    file->link(linkAt, out.firstAppended());
    return true;
}

bool sameFile(const QString& a, const QString& b)
{
    const auto x = identityOfPath(a), y = identityOfPath(b);
    return x && y && x->device == y->device && x->inode == y->inode;
}

// The source as its own book, or null when it is the book itself (a page moved within a book
// needs no second index of a thousand directories).
std::unique_ptr<BookFile> openUnlessSame(const QString& source, const BookFile& book)
{
    if (sameFile(source, book.path()) && !book.changedOnDisk())
        return nullptr;
    return openPageSource(source);
}

void insertInto(const BookFile& book, const QString& source, int32_t firstSourcePage, int32_t destinationPage,
                int32_t count, std::optional<int16_t> compression, std::optional<int32_t> options)
{
    auto other = openUnlessSame(source, book);
    const BookFile& src = other ? *other : book;
    checkRange(firstSourcePage, count, src.pageCount());
    const int32_t n = book.pageCount();
    if (destinationPage < 1 || destinationPage > n + 1)
        raise(status::InvalidPage);
    auto added = copies(src, firstSourcePage, firstSourcePage + count - 1, compression, options);
    if (changeInPlace(book, destinationPage, 0, added))
        return;
    auto pages = copies(book, 1, destinationPage - 1);
    append(pages, std::move(added));
    append(pages, copies(book, destinationPage, n));
    commitPages(book.path(), book.fileType(), pages);
}

} // namespace

} // namespace detail

int32_t placeEncodedPages(const QString& bookPath, int32_t firstPage, int32_t removed,
                          const std::vector<EncodedPage>& pages)
{
    using namespace detail;
    if (pages.empty())
        raise(status::InvalidOptions);
    std::vector<OutPage> added;
    for (const EncodedPage& page : pages) {
        OutPage out;
        out.encoded = &page;
        added.push_back(out);
    }
    if (!QFileInfo::exists(bookPath) && !QFileInfo(bookPath).isSymLink()) {
        if (firstPage > 1 || removed > 0)
            raise(status::InvalidPage);
        commitPages(bookPath, filetype::Tiff, added);
        return 1;
    }
    auto book = openBook(bookPath, false);
    const int32_t n = book->pageCount();
    if (firstPage == 0)
        firstPage = n + 1;
    if (firstPage < 1 || removed < 0 || firstPage > n + 1 || int64_t(firstPage) + removed - 1 > n)
        raise(status::InvalidPage);
    if (book->fileType() != filetype::Tiff)
        raise(status::InvalidFormat);
    if (changeInPlace(*book, firstPage, removed, added))
        return firstPage;
    auto all = copies(*book, 1, firstPage - 1);
    append(all, std::move(added));
    append(all, copies(*book, firstPage + removed, n));
    commitPages(book->path(), book->fileType(), all);
    return firstPage;
}

void writeBook(const QString& source, const QString& target, int16_t fileType,
               const std::map<int32_t, PageContent>& edits)
{
    std::unique_ptr<BookFile> book;
    if (!source.isEmpty())
        book = detail::openBook(source, false);
    writeBookFrom(book.get(), target, fileType, edits);
}

std::vector<int32_t> writeBookFrom(const BookFile* book, const QString& target, int16_t fileType,
                                   const std::map<int32_t, PageContent>& edits, bool skipUnreadable)
{
    using namespace detail;
    const int32_t n = book ? book->pageCount() : 0;
    int32_t next = n + 1; // pages past the end must follow on without a gap
    for (const auto& [page, content] : edits) {
        if (page < 1 || (page > n && page != next++))
            raise(status::InvalidPage);
    }
    if (book && !skipUnreadable && fileType == filetype::Tiff && sameFile(book->path(), target)
        && detail::changeRecordsInPlace(*book, edits))
        return {};
    std::vector<OutPage> pages;
    std::vector<int32_t> skipped;
    for (int32_t p = 1; p < next; ++p) {
        auto e = edits.find(p);
        if (e == edits.end()) {
            if (skipUnreadable && !book->readableNow(p)) {
                skipped.push_back(p);
                continue;
            }
            pages.push_back(OutPage{book, p, std::nullopt, std::nullopt, nullptr, std::nullopt});
        } else {
            OutPage out;
            out.content = &e->second;
            if (p <= n) {
                out.book = book;
                out.page = p;
                try {
                    out.replaced = book->info(p);
                } catch (const ImageError&) {
                    if (!skipUnreadable)
                        throw;
                }
            }
            pages.push_back(out);
        }
    }
    commitPages(target, fileType, pages);
    return skipped;
}

void insertPages(const QString& bookPath, const QString& source, int32_t firstSourcePage, int32_t destinationPage,
                 int32_t count, std::optional<int16_t> compression, std::optional<int32_t> options)
{
    auto book = detail::openBook(bookPath, false);
    detail::insertInto(*book, source, firstSourcePage, destinationPage, count, compression, options);
}

void appendPages(const QString& bookPath, const QString& source, int32_t firstSourcePage, int32_t count,
                 std::optional<int16_t> compression, std::optional<int32_t> options)
{
    using namespace detail;
    if (!bookPath.isEmpty() && !QFileInfo::exists(bookPath) && !QFileInfo(bookPath).isSymLink()) {
        auto src = openPageSource(source);
        checkRange(firstSourcePage, count, src->pageCount());
        const bool bitmap = bookPath.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
        commitPages(bookPath, bitmap ? filetype::Bmp : filetype::Tiff,
                    copies(*src, firstSourcePage, firstSourcePage + count - 1, compression, options));
        return;
    }
    auto book = openBook(bookPath, false);
    insertInto(*book, source, firstSourcePage, book->pageCount() + 1, count, compression, options);
}

void replacePages(const QString& bookPath, const QString& source, int32_t firstSourcePage, int32_t destinationPage,
                  int32_t count, std::optional<int16_t> compression, std::optional<int32_t> options)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    auto other = openUnlessSame(source, *book);
    const BookFile& src = other ? *other : *book;
    checkRange(firstSourcePage, count, src.pageCount());
    const int32_t n = book->pageCount();
    if (destinationPage < 1 || destinationPage > n)
        raise(status::InvalidPage);
    // Source pages that reach past the end of the book are appended rather than refused.
    auto added = copies(src, firstSourcePage, firstSourcePage + count - 1, compression, options);
    if (changeInPlace(*book, destinationPage, std::min(count, n - destinationPage + 1), added))
        return;
    auto pages = copies(*book, 1, destinationPage - 1);
    append(pages, std::move(added));
    append(pages, copies(*book, destinationPage + count, n));
    commitPages(bookPath, book->fileType(), pages);
}

void deletePages(const QString& bookPath, int32_t firstPage, int32_t count)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    const int32_t n = book->pageCount();
    checkRange(firstPage, count, n);
    if (count == n)
        raise(status::InvalidOptions); // a book without pages is no image file
    if (changeInPlace(*book, firstPage, count, {}))
        return;
    auto pages = copies(*book, 1, firstPage - 1);
    append(pages, copies(*book, firstPage + count, n));
    commitPages(bookPath, book->fileType(), pages);
}

void movePage(const QString& bookPath, int32_t page, int32_t destination)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    const int32_t n = book->pageCount();
    checkRange(page, 1, n);
    checkRange(destination, 1, n);
    if (destination == page)
        return;
    auto pages = copies(*book, 1, n);
    const OutPage moved = pages[size_t(page - 1)];
    pages.erase(pages.begin() + (page - 1));
    pages.insert(pages.begin() + (destination - 1), moved);
    commitPages(bookPath, book->fileType(), pages);
}

} // namespace imaging

namespace imaging {

PageError::PageError(const ImageError& cause, int32_t page, QString compression)
    : ImageError(cause), page_(page), compression_(std::move(compression))
{
}

void rewritePages(const QString& bookPath, const PageRewrite& choose, const WriteProgress& progress)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    const int32_t n = book->pageCount();
    std::vector<OutPage> pages;
    bool changes = false;
    for (int32_t p = 1; p <= n; ++p) {
        OutPage out{book.get(), p, std::nullopt, std::nullopt, nullptr, std::nullopt};
        if (auto how = choose(p, book->info(p))) {
            out.compression = how->compression;
            out.options = how->options;
            changes = true;
        }
        pages.push_back(out);
    }
    // Nothing to change: the book is not touched at all.
    if (changes)
        commitPages(bookPath, book->fileType(), pages, progress);
}

void changePages(const QString& bookPath, const PageChanger& change, const WriteProgress& progress)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    if (book->fileType() != filetype::Tiff)
        raise(status::InvalidFormat);
    // Joined before the write's error or cancel leaves here.
    PagesAhead ahead(bookPath, book->pageCount(), change);
    commitPages(bookPath, book->fileType(), copies(*book, 1, book->pageCount()), progress, &ahead);
}

} // namespace imaging
