/*
 * Names the output formats, checks whether a target path can take a book's output, and writes one
 * output through either the PDF exporter or the text-file exporter. writeOutput wraps the job's
 * progress and cancel callbacks into a single goOn callback that it hands to both exporters. goOn
 * stops the writer when the job is cancelled, or when at its last call the target has appeared
 * meanwhile and force is off. Exporter exceptions become German messages, and the
 * replacedMeanwhile flag, shared by the callback and the handlers, tells such a stop apart from a
 * cancel or a failed write.
 */
#include "batch/BookExports.h"

#include "booktext/TextFileExport.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageWriter.h"
#include "platform/pdf/BookPdf.h"

#include <QFileInfo>
#include <new>
#include <unistd.h>

namespace batch {

namespace {

QString bookName(const imaging::BookFile& book)
{
    return book.path();
}

// Shared by the check before work and the stop during writing, so both cases read alike.
QString existsMessage(const QString& target)
{
    return QStringLiteral("Die Datei „%1“ gibt es schon; --force ersetzt sie.").arg(target);
}

} // namespace

QString formatName(Format format)
{
    switch (format) {
    case Format::Pdf:
        return QStringLiteral("PDF");
    case Format::Txt:
        return QStringLiteral("Text");
    case Format::Hocr:
        return QStringLiteral("hOCR");
    }
    // Reached only for a value outside the three enumerators; gives an empty name.
    return {};
}

QString outputProblem(const QString& target, const QString& book, bool force)
{
    const QFileInfo out(target);
    if (out.exists()) {
        // Canonical paths see through links and relative forms, so a target naming the book
        // another way still matches; an empty path, as for a missing book, is never compared.
        const QString bookPath = QFileInfo(book).canonicalFilePath();
        if (!bookPath.isEmpty() && out.canonicalFilePath() == bookPath)
            return QStringLiteral("Die Ausgabe „%1“ wäre das Buch selbst.").arg(target);
        if (out.isDir())
            return QStringLiteral("Die Ausgabe „%1“ ist ein Ordner.").arg(target);
        if (!force)
            return existsMessage(target);
    }
    // The temporary is made beside the target, so its folder must exist and allow writing and
    // entering (W_OK | X_OK), even when the target itself is not there yet.
    const QFileInfo folder(out.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("Den Ordner „%1“ für die Ausgabe gibt es nicht.").arg(folder.filePath());
    if (::access(QFile::encodeName(folder.filePath()).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("In den Ordner „%1“ kann nicht geschrieben werden.").arg(folder.filePath());
    return {};
}

QString writeOutput(Format format, const QString& target, const ExportJob& job)
{
    const QString book = bookName(*job.book);
    bool replacedMeanwhile = false;
    // Someone may have put a file under the name since it was checked: it stays.
    const auto stillFree = [&] { return job.force || !QFileInfo::exists(target); };
    // Both writers ask before each page and once more before the file takes its name.
    const auto goOn = [&](int32_t done, int32_t total) {
        if (job.cancelled && job.cancelled())
            return false;
        if (job.progress)
            job.progress(done, total);
        // The done == total call comes just before the file takes its name, which is the last
        // moment to keep a file that appeared meanwhile.
        if (done == total && !stillFree()) {
            replacedMeanwhile = true;
            return false;
        }
        return true;
    };
    try {
        // What a run killed before left beside the target, and no running write holds.
        imaging::detail::AtomicFile::removeStaleTemporaries(target);
        if (format == Format::Pdf) {
            pdf::BookExport options;
            options.first = job.first;
            options.last = job.last;
            options.text = job.text;
            options.progress = goOn;
            pdf::exportPdf(*job.book, target, options);
        } else {
            booktext::TextFileExport options;
            options.first = job.first;
            options.last = job.last;
            // Every format other than Pdf and Txt goes out as hOCR here.
            options.format = format == Format::Txt ? booktext::TextFormat::Plain : booktext::TextFormat::Hocr;
            options.progress = goOn;
            booktext::exportTextFile(*job.book, job.text, target, options);
        }
    } catch (const imaging::PageError& e) {
        // A page at fault is named with its number, whether or not the run was cancelled.
        return QStringLiteral("„%1“, Seite %2: %3").arg(book).arg(e.page()).arg(e.description());
    } catch (const imaging::ImageError& e) {
        if (replacedMeanwhile)
            return existsMessage(target);
        // Cancel is asked again to tell a stop asked for from a write that failed on its own.
        if (job.cancelled && job.cancelled())
            return QStringLiteral("„%1“: abgebrochen; „%2“ wurde nicht geschrieben.").arg(book, target);
        return QStringLiteral("„%1“: %2 „%3“ kann nicht geschrieben werden: %4")
            .arg(book, formatName(format), target, e.description());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("„%1“: %2 „%3“: zu wenig Speicher.").arg(book, formatName(format), target);
    }
    return {};
}

} // namespace batch
