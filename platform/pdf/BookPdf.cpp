/*
 * Writes a range of a book's pages to a PDF through PdfWriter, one page at a time and in order.
 * For each page, pageOf builds the picture. It uses the stored coded data when there are no
 * annotations to draw and that data can pass through; otherwise it uses the decoded pixels with
 * any annotations burnt in. The caller's text is attached before addPage, progress is asked before
 * each page and once after the last, and finish runs only after that final check.
 */
#include "platform/pdf/BookPdf.h"
#include "platform/imaging/AnnotationPainter.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/pdf/PassThrough.h"
#include "platform/pdf/PdfWriter.h"
#include "platform/pdf/StoredPage.h"

#include <QFileInfo>
#include <new>

namespace pdf {

namespace {

imaging::Annotations annotationsOf(const imaging::BookFile& book, int32_t page)
{
    // A record that fails to decode counts as no annotations, so the page can still go in as
    // stored.
    if (auto record = imaging::annotationRecord(book, page))
        return imaging::decodeAnnotations(*record).value_or(imaging::Annotations{});
    return {};
}

Page pageOf(const imaging::BookFile& book, int32_t number, bool withAnnotations)
{
    const imaging::PageInfo info = book.info(number);
    Page page;
    page.dpiX = info.xResolution;
    // A missing vertical resolution takes the horizontal one: 300 by 0 becomes 300 by 300.
    page.dpiY = info.yResolution > 0 ? info.yResolution : info.xResolution;
    const imaging::Annotations notes = withAnnotations ? annotationsOf(book, number) : imaging::Annotations{};
    if (notes.empty()) {
        if (const auto stored = storedPage(book, number)) {
            if (auto coded = codedPicture(*stored)) {
                page.picture = std::move(*coded);
                return page;
            }
        }
    }
    // Reached with annotations to burn in, or when codedPicture cannot pass the stored page
    // through.
    QImage pixels = book.decode(number);
    if (!notes.empty()) {
        int16_t pageType = info.pageType;
        pixels = imaging::burnAnnotations(pixels, notes, pageType);
    }
    page.picture = std::move(pixels);
    return page;
}

} // namespace

void exportPdf(const imaging::BookFile& book, const QString& path, const BookExport& options)
{
    // Example: a 12-page book with first 3 and last 0 gives pages 3..12, so total is 10.
    const int32_t last = options.last == 0 ? book.pageCount() : options.last;
    if (options.first < 1 || last < options.first || last > book.pageCount())
        imaging::raise(imaging::status::InvalidPage);
    const int32_t total = last - options.first + 1;
    const QString title = options.title.isEmpty() ? QFileInfo(book.path()).completeBaseName() : options.title;
    const auto goOn = [&](int32_t done) { return !options.progress || options.progress(done, total); };

    PdfWriter writer(path, title);
    for (int32_t number = options.first; number <= last; ++number) {
        if (!goOn(number - options.first))
            imaging::raiseCancelled();
        try {
            Page page = pageOf(book, number, options.withAnnotations);
            const std::optional<imaging::PageText> text = options.text ? options.text(number) : std::nullopt;
            // The pointer refers to text, which lives only until this iteration ends, after
            // addPage has returned.
            page.text = text ? &*text : nullptr;
            writer.addPage(page);
        } catch (const imaging::ImageError& e) {
            throw imaging::PageError(e, number, QString());
        } catch (const std::bad_alloc&) {
            throw imaging::PageError(imaging::errorFor(imaging::status::OutOfMemory), number, QString());
        }
    }
    if (!goOn(total))
        imaging::raiseCancelled();
    writer.finish();
}

} // namespace pdf
