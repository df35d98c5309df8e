/*
 * Builds a multi-page black-and-white Group 4 TIFF book from rendered sample pages, and beside it
 * a PNG picture and a text file of the known lines for each page, named by a two-digit page
 * number. ensureRenderedBook reuses the book when it and the last page's text file both exist;
 * otherwise it renders every page, writes the book under a ".part" name and renames it into place.
 * The two name functions let callers find each page's picture and known text.
 */
#include "bench/RenderedBook.h"

#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"
#include "platform/ocrengine/SamplePage.h"

#include <QFile>
#include <cstdio>
#include <map>

namespace bench {

QString renderedPagePicture(const QString& folder, int page)
{
    // Width 2 is a minimum: page 7 gives seite-07.png, page 123 gives seite-123.png.
    return QStringLiteral("%1/seite-%2.png").arg(folder).arg(page, 2, 10, QLatin1Char('0'));
}

QString renderedPageTruth(const QString& folder, int page)
{
    return QStringLiteral("%1/seite-%2.txt").arg(folder).arg(page, 2, 10, QLatin1Char('0'));
}

QString ensureRenderedBook(const QString& folder, int pageCount)
{
    QString book = folder + QStringLiteral("/buch.tif");
    // The last page's text file is the last one written by the loop, so with the book it marks a
    // complete earlier run.
    if (QFile::exists(book) && QFile::exists(renderedPageTruth(folder, pageCount)))
        return book;
    std::printf("generating: %s\n", qPrintable(book));
    std::fflush(stdout);
    std::map<int32_t, imaging::PageContent> pages;
    for (int page = 1; page <= pageCount; ++page) {
        ocrengine::sample::PageLayout layout;
        // Every third page has two columns and every fourth a footnote; page 12 has both.
        layout.columns = page % 3 == 0 ? 2 : 1;
        layout.footnote = page % 4 == 0;
        layout.variant = page;
        const ocrengine::sample::RenderedPage rendered = ocrengine::sample::renderPage(layout);
        // Black and white as a scanner stores a text page.
        QImage mono = rendered.picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        mono.setDotsPerMeterX(rendered.picture.dotsPerMeterX());
        mono.setDotsPerMeterY(rendered.picture.dotsPerMeterY());
        QFile truth(renderedPageTruth(folder, page));
        // A page that cannot be saved ends the build with an empty string, before any book is
        // written.
        if (!mono.save(renderedPagePicture(folder, page), "PNG") || !truth.open(QIODevice::WriteOnly))
            return {};
        truth.write(rendered.lines().join(QLatin1Char('\n')).toUtf8());
        imaging::PageContent content;
        content.image = mono;
        content.pageType = imaging::pagetype::BlackWhite;
        content.compression = imaging::compression::Group4;
        content.options = imaging::kGroup4Options;
        pages[page] = content;
    }
    // The book is written under a separate name first, so the book's own name appears only after
    // writeBook has finished.
    const QString partial = book + QStringLiteral(".part");
    imaging::writeBook(QString(), partial, imaging::filetype::Tiff, pages);
    return QFile::rename(partial, book) ? book : QString();
}

} // namespace bench
