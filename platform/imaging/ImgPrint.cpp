#include "platform/imaging/ImgPrint.h"
#include "platform/imaging/AnnotationPainter.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

namespace imaging {

namespace {

// Qt's PDF writer keeps a two-colour picture as its own bits (one bit a pixel, compressed without
// loss) only when its colour table reads black, white; any other becomes a colour JPEG of it,
// lossy and many times larger. Pages decode with white first: their bits are turned round to
// match. A printer gets the same bits either way.
QImage asPrinterBits(const QImage& page)
{
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    if (page.format() != QImage::Format_Mono || page.colorTable() != QList<QRgb>{white, black})
        return page;
    QImage bits = page;
    bits.invertPixels();
    bits.setColorTable({black, white});
    return bits;
}

} // namespace

PrintTarget& printTarget()
{
    static PrintTarget target;
    return target;
}

QString pdfBesideBook(const QString& path)
{
    const QFileInfo book(path);
    return book.absoluteDir().filePath(book.completeBaseName() + QStringLiteral(".pdf"));
}

void printBook(const QString& path, int32_t first, int32_t last, int16_t format, bool withAnnotations)
{
    std::unique_ptr<BookFile> book = BookFile::open(path);
    if (first < 1 || last < first || last > book->pageCount())
        raise(status::InvalidPage);

    const PrintTarget& target = printTarget();
    QPrinter printer(QPrinter::HighResolution);
    if (!target.outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target.outputFile);
    } else if (!target.printer.isEmpty()) {
        printer.setPrinterName(target.printer);
    }
    if (!printer.isValid())
        raise(status::InvalidOptions);
    printer.setCopyCount(std::max(1, target.copies));
    printer.setDocName(path.section(QLatin1Char('/'), -1));

    QPainter painter;
    for (int32_t page = first; page <= last; ++page) {
        const QImage image = book->decode(page);
        const PageInfo info = book->info(page);
        Annotations notes;
        if (withAnnotations) {
            if (auto record = annotationRecord(*book, page))
                notes = decodeAnnotations(*record).value_or(Annotations{});
        }
        // Each page on a sheet turned the way the page is.
        printer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (page == first) {
            if (!painter.begin(&printer))
                raise(status::InvalidOptions);
        } else if (!printer.newPage()) {
            raise(status::InternalError);
        }
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
        const double xDpi = info.xResolution > 0 ? info.xResolution : 300.0;
        const double yDpi = info.yResolution > 0 ? info.yResolution : xDpi;
        QSizeF size(image.width() * printer.resolution() / xDpi, image.height() * printer.resolution() / yDpi);
        if (format == 0 || size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF placed(area.topLeft(), size);
        // No smoothing: the printer gets the page's own pixels and scales them at its resolution.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(placed, asPrinterBits(image));
        if (!notes.empty()) {
            painter.save();
            painter.translate(placed.topLeft());
            painter.scale(placed.width() / image.width(), placed.height() / image.height());
            painter.setRenderHint(QPainter::Antialiasing);
            paintAnnotations(painter, notes, xDpi);
            painter.restore();
        }
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        raise(status::InternalError);
}

} // namespace imaging
