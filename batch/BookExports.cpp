#include "batch/BookExports.h"

#include "booktext/HocrExport.h"
#include "booktext/PlainTextExport.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageWriter.h"
#include "platform/pdf/BookPdf.h"

#include <QFileInfo>
#include <QIODevice>
#include <cstring>
#include <new>
#include <unistd.h>

namespace batch {

namespace {

// A device over the temporary file of an AtomicFile: the exports write in small pieces, which
// are gathered here into large writes.
class AtomicDevice : public QIODevice {
public:
    explicit AtomicDevice(imaging::detail::AtomicFile& file) : file_(file) { open(QIODevice::WriteOnly); }

    // False when a write failed; the file then raises why.
    bool flushAll()
    {
        if (buffer_.isEmpty())
            return true;
        const bool ok = file_.write(buffer_.constData(), size_t(buffer_.size()));
        buffer_.clear();
        return ok;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        buffer_.append(data, size);
        if (buffer_.size() >= kChunk && !flushAll()) {
            setErrorString(QString::fromLocal8Bit(std::strerror(file_.error())));
            return -1;
        }
        return size;
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    imaging::detail::AtomicFile& file_;
    QByteArray buffer_;
};

QString bookName(const imaging::BookFile& book)
{
    return book.path();
}

QString existsMessage(const QString& target)
{
    return QStringLiteral("Die Datei „%1“ gibt es schon; --force ersetzt sie.").arg(target);
}

void step(const ExportJob& job, int32_t done, int32_t total)
{
    if (job.cancelled && job.cancelled())
        imaging::raiseCancelled();
    if (job.progress)
        job.progress(done, total);
}

// Plain text and hOCR: small beside the book, written page by page into the temporary file.
void writeText(Format format, imaging::detail::AtomicFile& file, const ExportJob& job)
{
    AtomicDevice device(file);
    const int32_t total = job.last - job.first + 1;
    bool ok = true;
    if (format == Format::Txt) {
        booktext::PlainTextExport out(device);
        for (int32_t page = job.first; ok && page <= job.last; ++page) {
            step(job, page - job.first, total);
            const std::optional<imaging::PageText> text = job.text(page);
            ok = out.addPage(text ? &*text : nullptr);
        }
    } else {
        const QFileInfo info(job.book->path());
        booktext::HocrExport out(device, info.completeBaseName(), info.fileName());
        for (int32_t page = job.first; ok && page <= job.last; ++page) {
            step(job, page - job.first, total);
            const std::optional<imaging::PageText> text = job.text(page);
            QSize size;
            if (!text || text->pageSize.isEmpty()) {
                try {
                    const imaging::PageInfo pageInfo = job.book->info(page);
                    size = QSize(pageInfo.width, pageInfo.height);
                } catch (const imaging::ImageError& e) {
                    throw imaging::PageError(e, page, QString());
                }
            }
            ok = out.addPage(page, text ? &*text : nullptr, size);
        }
        ok = ok && out.finish();
    }
    if (!ok || !device.flushAll())
        file.fail(imaging::status::TempFileFailed);
    if (job.progress)
        job.progress(total, total);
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
    return {};
}

QString outputProblem(const QString& target, const QString& book, bool force)
{
    const QFileInfo out(target);
    if (out.exists()) {
        const QString bookPath = QFileInfo(book).canonicalFilePath();
        if (!bookPath.isEmpty() && out.canonicalFilePath() == bookPath)
            return QStringLiteral("Die Ausgabe „%1“ wäre das Buch selbst.").arg(target);
        if (out.isDir())
            return QStringLiteral("Die Ausgabe „%1“ ist ein Ordner.").arg(target);
        if (!force)
            return existsMessage(target);
    }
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
    try {
        // What a run killed before left beside the target, and no running write holds.
        imaging::detail::AtomicFile::removeStaleTemporaries(target);
        if (format == Format::Pdf) {
            pdf::BookExport options;
            options.first = job.first;
            options.last = job.last;
            options.text = job.text;
            options.progress = [&](int32_t done, int32_t total) {
                if (job.cancelled && job.cancelled())
                    return false;
                if (job.progress)
                    job.progress(done, total);
                if (done == total && !stillFree()) {
                    replacedMeanwhile = true;
                    return false;
                }
                return true;
            };
            pdf::exportPdf(*job.book, target, options);
        } else {
            imaging::detail::AtomicFile file(target);
            writeText(format, file, job);
            if (!stillFree())
                return existsMessage(target);
            file.commit();
        }
    } catch (const imaging::PageError& e) {
        return QStringLiteral("„%1“, Seite %2: %3").arg(book).arg(e.page()).arg(e.description());
    } catch (const imaging::ImageError& e) {
        if (replacedMeanwhile)
            return existsMessage(target);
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
