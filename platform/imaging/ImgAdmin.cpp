/*
 * Administers one book file named by file_. status_ records the outcome of the last operation, and
 * bound_ keeps an opened page source for an existing book. Page counts and page-editing operations
 * go through run, which updates status_. Editing operations also go through change, which first
 * refuses a book with unreadable pages. The file and print dialogs take their answers from
 * prompt::current(). On Cancel they set status_ and raise the cancel error.
 */
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgPrint.h"
#include "platform/imaging/PageWriter.h"
#include "platform/imaging/PictureFile.h"
#include "platform/prompt/Prompt.h"

#include <QFileInfo>

namespace imaging {

ImgAdmin::ImgAdmin(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("oleImgAdmin1"));
}

ImgAdmin::~ImgAdmin() = default;

template <typename F> void ImgAdmin::run(F&& operation)
{
    try {
        operation();
        // status_ becomes Ok only when the operation returns normally.
        status_ = status::Ok;
    } catch (const ImageError& e) {
        status_ = e.status();
        // The status is recorded and the same error is rethrown to the caller.
        throw;
    } catch (const std::bad_alloc&) {
        // A page too large for the memory left must not end the program.
        status_ = status::OutOfMemory;
        // The memory failure is turned into an ImageError, so callers see it like any other image
        // error.
        raise(status::OutOfMemory);
    }
}

template <typename F> void ImgAdmin::change(F&& operation)
{
    run([&] {
        // Only a bound book is checked. A path set while the file did not yet exist has no
        // binding, so edits to it go through unchecked.
        if (bound_ && bound_->unreadablePages() > 0) {
            const ImageError invalid = errorFor(status::InvalidFile);
            // The number and status of InvalidFile are kept, but the description names the file
            // and the operations it blocks.
            throw ImageError(invalid.number(), invalid.status(),
                             QStringLiteral("Die Datei %1 ist beschädigt. Seiten können darin erst eingefügt, "
                                            "angefügt, ersetzt, versetzt oder gelöscht werden, wenn sie mit den "
                                            "lesbaren Seiten gespeichert wurde.")
                                 .arg(file_));
        }
        operation();
    });
}

void ImgAdmin::setAdminFile(const QString& path)
{
    file_ = path;
    status_ = status::Ok;
    bound_.reset();
    // An empty or missing path leaves bound_ empty and status_ Ok.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;   // a book about to be made: nothing to check yet
    try {
        // Its pages are counted when a change needs to know whether some cannot be read; the
        // viewer that binds the same book shares the count meanwhile.
        bound_ = openPageSource(path, true);
    } catch (const ImageError& e) {
        // A failure to open is recorded in status_ only, so setting the file never throws an
        // ImageError.
        status_ = e.status();
    }
}

void ImgAdmin::fileDialog(int16_t kind, QWidget* owner)
{
    prompt::FileRequest request;
    request.save = kind == 1;
    // The filter alternates description and pattern. For example, "TIFF|*.tif|Alle|*.*" gives two
    // filters, and an unpaired last part is ignored.
    QStringList parts = filter_.split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        request.filters << parts[i];
        request.patterns << parts[i + 1];
    }
    request.filterIndex = filterIndex_;
    if (!file_.isEmpty())
        request.directory = QFileInfo(file_).absolutePath();
    prompt::FileAnswer answer = prompt::current().file(owner, request);
    if (!answer.accepted) {
        status_ = status::Cancelled;
        raiseCancelled();
    }
    filterIndex_ = answer.filterIndex;
    // A save answer only records the path, because that file may not exist yet. An open answer
    // goes through setAdminFile, so the book gets bound.
    if (request.save) {
        file_ = answer.path;
        status_ = status::Ok;
        bound_.reset();
    } else {
        setAdminFile(answer.path);
    }
}

int32_t ImgAdmin::adminPageCount()
{
    int32_t count = 0;
    // Each call opens the page source again, so the count reflects the file as it is now.
    run([&] { count = openPageSource(file_)->pageCount(); });
    return count;
}

int16_t ImgAdmin::adminPageType()
{
    int16_t type = 0;
    // The type reported is that of page 1.
    run([&] { type = openPageSource(file_)->info(1).pageType; });
    return type;
}

void ImgAdmin::insertPages(const QString& source, int32_t firstSourcePage, int32_t destinationPage, int32_t count,
                           std::optional<int16_t> compression, std::optional<int32_t> options)
{
    change([&] { imaging::insertPages(file_, source, firstSourcePage, destinationPage, count, compression, options); });
}

void ImgAdmin::appendPages(const QString& source, int32_t firstSourcePage, int32_t count,
                           std::optional<int16_t> compression, std::optional<int32_t> options)
{
    change([&] { imaging::appendPages(file_, source, firstSourcePage, count, compression, options); });
}

void ImgAdmin::replacePages(const QString& source, int32_t firstSourcePage, int32_t destinationPage, int32_t count,
                            std::optional<int16_t> compression, std::optional<int32_t> options)
{
    change([&] { imaging::replacePages(file_, source, firstSourcePage, destinationPage, count, compression, options); });
}

void ImgAdmin::deletePages(int32_t firstPage, int32_t count)
{
    change([&] { imaging::deletePages(file_, firstPage, count); });
}

void ImgAdmin::printDialog(QWidget* owner, int32_t currentPage)
{
    prompt::PrintRequest request;
    // A book that cannot be opened raises before the dialog is shown.
    run([&] { request.pageTotal = BookFile::open(file_)->pageCount(); });
    request.currentPage = std::clamp(currentPage, 1, request.pageTotal);
    request.pdfFile = pdfBesideBook(file_);
    const prompt::PrintAnswer answer = prompt::current().print(owner, request);
    if (!answer.accepted) {
        status_ = status::Cancelled;
        raiseCancelled();
    }
    printFrom_ = answer.from;
    printTo_ = answer.to;
    printFormat_ = int16_t(answer.format);
    printFlag_ = answer.flag;
    // The printer, output file and copies are stored in the shared print target, where later
    // printing reads them.
    printTarget() = PrintTarget{answer.printer, answer.outputFile, answer.copies};
    status_ = status::Ok;
}

void ImgAdmin::movePage(int32_t page, int32_t destination)
{
    change([&] { imaging::movePage(file_, page, destination); });
}

} // namespace imaging
