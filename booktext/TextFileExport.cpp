/*
 * Writes a range of pages' text into an atomic file: the plain or hOCR exporter writes to
 * SinkDevice, which gathers the bytes into large writes to the AtomicFile. Each exporter result
 * goes through written, which marks the file failed with DiskFull when the exporter or a flush
 * reports failure. The last pending bytes are flushed after all pages, progress is asked once
 * more, and only then does commit give the file its name. The first overload adapts kept BookText
 * to the lookup form.
 */
#include "booktext/TextFileExport.h"
#include "booktext/HocrExport.h"
#include "booktext/PlainTextExport.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageWriter.h"

#include <QFileInfo>
#include <QIODevice>
#include <optional>

namespace booktext {

namespace {

// The exporters write to a device; the atomic file is a sink of its own. The exporters write in
// small pieces (hOCR a word at a time), so they are gathered into writes of some size.
class SinkDevice final : public QIODevice {
public:
    // Opened at once, so the exporters can write without opening it themselves.
    explicit SinkDevice(imaging::detail::AtomicFile& file) : file_(file) { open(QIODevice::WriteOnly); }

    // On failure pending_ is kept as it was.
    bool drain()
    {
        if (!pending_.isEmpty() && !file_.write(pending_.constData(), size_t(pending_.size())))
            return false;
        pending_.clear();
        return true;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Reports every byte as written while it only sits in the buffer; -1 when a flush fails, which
    // makes the exporter's write come short so that addPage returns false.
    qint64 writeData(const char* data, qint64 size) override
    {
        pending_.append(data, size);
        if (pending_.size() >= kChunk && !drain())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    imaging::detail::AtomicFile& file_;
    QByteArray pending_;
};

} // namespace

void exportTextFile(const imaging::BookFile& book, const BookText& text, const QString& path,
                    const TextFileExport& options)
{
    const PageTextLookup kept = [&text](int32_t page) -> std::optional<imaging::PageText> {
        // Page 0 or below wraps to a huge size_t, so, like a page past the vector, it gives
        // nullopt.
        const size_t index = size_t(page - 1);
        return index < text.pages.size() ? text.pages[index] : std::nullopt;
    };
    exportTextFile(book, kept, path, options);
}

void exportTextFile(const imaging::BookFile& book, const PageTextLookup& text, const QString& path,
                    const TextFileExport& options)
{
    // Example: first 3, last 0 in a 10-page book gives pages 3 to 10, total 8.
    const int32_t last = options.last == 0 ? book.pageCount() : options.last;
    if (options.first < 1 || last < options.first || last > book.pageCount())
        imaging::raise(imaging::status::InvalidPage);
    const int32_t total = last - options.first + 1;
    // Without a callback every step goes on.
    const auto goOn = [&](int32_t done) { return !options.progress || options.progress(done, total); };

    imaging::detail::AtomicFile file(path);
    SinkDevice device(file);
    // Any false result, or a failed flush of the buffer, marks the file failed with DiskFull.
    const auto written = [&](bool ok) {
        if (!ok || !device.drain())
            file.fail(imaging::status::DiskFull);
    };
    const QFileInfo name(book.path());
    std::optional<PlainTextExport> plain;
    std::optional<HocrExport> hocr;
    if (options.format == TextFormat::Plain)
        plain.emplace(device);
    else
        hocr.emplace(device, options.title.isEmpty() ? name.completeBaseName() : options.title, name.fileName());

    for (int32_t page = options.first; page <= last; ++page) {
        // The first call gets 0: the pages written before this one.
        if (!goOn(page - options.first))
            imaging::raiseCancelled();
        // Kept in a local so that the words pointer stays valid while addPage reads it.
        const std::optional<imaging::PageText> pageText = text(page);
        const imaging::PageText* words = pageText ? &*pageText : nullptr;
        if (plain) {
            written(plain->addPage(words));
            continue;
        }
        QSize size;
        // Only pages without words read their size from the book; a page with words passes an
        // empty QSize.
        if (!words) {
            // An empty page still says how large it is, so that hOCR's pages keep their places.
            try {
                const imaging::PageInfo info = book.info(page);
                size = QSize(info.width, info.height);
            } catch (const imaging::ImageError& e) {
                // The book's error is wrapped with the page number.
                throw imaging::PageError(e, page, QString());
            }
        }
        written(hocr->addPage(page, words, size));
    }
    if (hocr)
        written(hocr->finish());
    // Flushes what is still pending, less than one chunk.
    written(true);
    // Progress is asked with total before commit; cancelling here leaves commit unreached.
    if (!goOn(total))
        imaging::raiseCancelled();
    file.commit();
}

} // namespace booktext
