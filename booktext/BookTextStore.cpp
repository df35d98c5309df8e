#include "booktext/BookTextStore.h"

#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"

#include <map>

namespace booktext {

namespace {

QString notStored(const QString& book, const QString& why)
{
    return QStringLiteral("Texterkennung: Der erkannte Text konnte nicht im Buch „%1“ gespeichert werden: %2")
        .arg(book, why);
}

} // namespace

BookTextStore::BookTextStore(QString book) : book_(std::move(book)) {}

bool BookTextStore::store(const std::vector<RecognisedPage>& batch, QString& error)
{
    if (batch.empty())
        return true;
    try {
        const auto book = imaging::BookFile::open(book_);
        // A bitmap has no room for a page's text: storing would mean writing the book as a TIFF.
        if (book->fileType() != imaging::filetype::Tiff) {
            error = notStored(book_, QStringLiteral("Nur TIFF-Bücher können den Text ihrer Seiten aufnehmen."));
            return false;
        }
        // Contents without pixels: every page, the recognised ones too, is moved byte for byte,
        // only the text records of the batch's pages change.
        std::map<int32_t, imaging::PageContent> edits;
        for (const RecognisedPage& page : batch) {
            if (page.page < 1 || page.page > book->pageCount())
                imaging::raise(imaging::status::InvalidPage);
            edits[page.page].pageText = imaging::encodePageText(page.text);
        }
        imaging::writeBookFrom(book.get(), book_, imaging::filetype::Tiff, edits);
    } catch (const imaging::ImageError& e) {
        error = notStored(book_, e.description());
        return false;
    }
    return true;
}

} // namespace booktext
