// text_bench: the recognised text of every page of the 1000-page book. What it adds to the book's
// size (text_size_ratio: the book with the text of every page against the book without), how
// long loading it from the book file takes (text_load_1000_ms, the book open as a window has it;
// text_open_load_1000_ms with opening it), and how long a search over it takes, the text
// already loaded (search_1000_ms: a word on some of the pages; search_phrase_1000_ms: two words
// across line ends; search_common_1000_ms: a word on every line, up to the hit limit), and how
// long storing one batch of a book run's text in the book takes (text_store_batch_ms: 16 pages,
// the copy of the book it goes into already on disk).
//
// The text is made up to look like a recognised page of the book: as many characters as the
// book's pages carry, in German-like words of random syllables (which deflate about as well as
// real prose), laid out in the book's font and line spacing, boxes and confidences varying as a
// reader's do. It is stored into a copy of the book once by the program's own store, 16 pages at
// a time as a book run stores it.
#include "bench/BenchBook.h"
#include "booktext/BookText.h"
#include "booktext/BookTextStore.h"
#include "booktext/TextSearch.h"
#include "platform/imaging/BookFile.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <random>
#include <unistd.h>

namespace {

constexpr int kCharactersPerPage = 2400; // what the book's rendered pages carry

class PageMaker {
public:
    PageMaker() : font_(QStringLiteral("DejaVu Serif"))
    {
        font_.setPixelSize(42);
    }

    imaging::PageText page()
    {
        const QFontMetrics metrics(font_);
        imaging::PageText text;
        text.pageSize = QSize(2480, 3508);
        text.languages = {QStringLiteral("deu")};
        imaging::TextBlock block;
        imaging::TextParagraph paragraph;
        const int left = 200, right = 2280, lineSpacing = metrics.lineSpacing();
        int baseline = 200 + metrics.ascent(), characters = 0;
        while (characters < kCharactersPerPage) {
            imaging::TextLine line;
            int x = left;
            for (;;) {
                QString w = word();
                const int width = metrics.horizontalAdvance(w);
                if (x + width > right && !line.words.empty()) {
                    if (random_() % 4 == 0) // now and then a word split at the line end
                        line.words.push_back(placed(w.left(std::max<qsizetype>(2, w.size() / 2)) + u'-', x, baseline, metrics));
                    break;
                }
                line.words.push_back(placed(w, x, baseline, metrics));
                x += width + metrics.horizontalAdvance(u' ');
                characters += int(w.size()) + 1;
            }
            for (const imaging::TextWord& w : line.words)
                line.box = line.box.united(w.box);
            paragraph.lines.push_back(std::move(line));
            baseline += lineSpacing;
            if (random_() % 7 == 0 || characters >= kCharactersPerPage) {
                for (const imaging::TextLine& l : paragraph.lines)
                    paragraph.box = paragraph.box.united(l.box);
                block.paragraphs.push_back(std::move(paragraph));
                paragraph = {};
                baseline += lineSpacing / 2;
            }
        }
        for (const imaging::TextParagraph& p : block.paragraphs)
            block.box = block.box.united(p.box);
        text.blocks.push_back(std::move(block));
        return text;
    }

private:
    QString word()
    {
        static const char* const common[] = {"und", "die", "der", "das", "in", "zu", "den", "nicht", "mit", "sich",
                                             "ein", "auf", "ist", "dem", "es", "von", "wie", "aus", "noch", "auch"};
        static const char* const syllables[] = {"ge", "be", "ver", "an", "lich", "keit", "ung", "sch", "rei", "ten",
                                                "al", "stein", "wal", "der", "hau", "sen", "mor", "gen", "blät", "ter",
                                                "pa", "pier", "kni", "stern", "rand", "fleck", "zei", "le", "tag",
                                                "ers", "te", "buch", "ü", "ber", "schla", "gel", "hö", "ren", "ßen", "nis"};
        const uint32_t r = random_();
        QString w;
        if (r % 5 < 2) {
            w = QString::fromUtf8(common[r / 5 % std::size(common)]);
        } else {
            for (uint32_t n = 2 + r / 5 % 3, i = 0; i < n; ++i)
                w += QString::fromUtf8(syllables[random_() % std::size(syllables)]);
            if (r % 3 == 0)
                w[0] = w[0].toUpper();
        }
        if (r % 11 == 0)
            w += QStringLiteral(",");
        else if (r % 17 == 0)
            w += QStringLiteral(".");
        return w;
    }

    // The box a reader finds for the word: its ink, a pixel or so off either way.
    imaging::TextWord placed(const QString& w, int x, int baseline, const QFontMetrics& metrics)
    {
        const QRect ink = metrics.tightBoundingRect(w);
        auto jitter = [&] { return int(random_() % 3) - 1; };
        const QRect box(x + ink.left() + jitter(), baseline + ink.top() + jitter(), ink.width() + jitter(),
                        ink.height() + jitter());
        // Mostly sure, now and then doubtful, as a reader of clean print is.
        const float confidence = random_() % 10 == 0 ? 0.4f + float(random_() % 50) / 100 : 0.88f + float(random_() % 12) / 100;
        return {box, w, confidence};
    }

    QFont font_;
    std::mt19937 random_{1000}; // a fixed start: every run makes the same book
};

constexpr int kBatchPages = 16; // what a book run hands on at a time

// Stores text for pages first.. of book in one batch, as a book run hands it on.
bool storeBatch(const QString& book, PageMaker& maker, int first, QString& error)
{
    std::vector<booktext::RecognisedPage> batch;
    for (int page = first; page < first + kBatchPages && page <= bench::kPages; ++page)
        batch.push_back({page, maker.page()});
    return booktext::BookTextStore(book).store(batch, error);
}

// The bench book with a text record on every page, made once beside it by the program's own store,
// batch by batch as a book run stores it. Returns false on failure.
bool makeTextBook(const QString& from, const QString& to)
{
    PageMaker maker;
    const QString partial = to + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(from, partial))
        return false;
    QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    for (int first = 1; first <= bench::kPages; first += kBatchPages) {
        if (!storeBatch(partial, maker, first, error)) {
            std::fprintf(stderr, "text_bench: %s\n", qPrintable(error));
            return false;
        }
    }
    return QFile::rename(partial, to);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = bench::dataFolder(argc, argv);
    const QString book = bench::ensureBook(folder);
    if (book.isEmpty()) {
        std::fprintf(stderr, "text_bench: the bench book cannot be made in %s\n", qPrintable(folder));
        return 1;
    }
    const QString textBook = folder + QStringLiteral("/book1000-stored-text.tif");
    if (!QFile::exists(textBook)) {
        std::printf("generating: %s\n", qPrintable(textBook));
        std::fflush(stdout);
        if (!makeTextBook(book, textBook)) {
            std::fprintf(stderr, "text_bench: the book with text cannot be made\n");
            return 1;
        }
    }
    auto t = bench::Clock::now();
    bench::print("text_size_ratio", double(QFileInfo(textBook).size()) / double(QFileInfo(book).size()));
    bench::print("text_record_bytes_per_page", double(QFileInfo(textBook).size() - QFileInfo(book).size()) / bench::kPages);
    {
        // One batch stored into the book with text, as a run reading it anew stores it.
        const QString work = folder + QStringLiteral("/book1000-store.tif");
        PageMaker maker;
        std::vector<double> stores;
        for (int run = 0; run < 5; ++run) {
            QFile::remove(work);
            if (!QFile::copy(textBook, work))
                return 1;
            QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
            // The copy's bytes reach the disk first, or the store's own flush would wait for them.
            if (QFile copy(work); !copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
                return 1;
            QString error;
            t = bench::Clock::now();
            if (!storeBatch(work, maker, 1 + run * kBatchPages, error)) {
                std::fprintf(stderr, "text_bench: %s\n", qPrintable(error));
                return 1;
            }
            stores.push_back(bench::msSince(t));
        }
        QFile::remove(work);
        bench::print("text_store_batch_ms", bench::median(stores));
    }

    t = bench::Clock::now();
    const auto opened = imaging::BookFile::open(textBook);
    booktext::BookText text = booktext::loadBookText(*opened);
    bench::print("text_open_load_1000_ms", bench::msSince(t));
    std::vector<double> loads;
    for (int run = 0; run < 5; ++run) {
        t = bench::Clock::now();
        text = booktext::loadBookText(*opened);
        loads.push_back(bench::msSince(t));
    }
    bench::print("text_load_1000_ms", bench::median(loads));
    int withText = 0;
    for (const auto& page : text.pages)
        withText += page.has_value();
    if (withText != bench::kPages || !text.unreadable.empty()) {
        std::fprintf(stderr, "text_bench: %d pages read with text, %zu unreadable\n", withText, text.unreadable.size());
        return 1;
    }

    t = bench::Clock::now();
    const booktext::TextSearch search(text.pages);
    bench::print("search_index_1000_ms", bench::msSince(t));
    auto timed = [&](const QString& query, size_t* hits) {
        std::vector<double> runs;
        for (int run = 0; run < 11; ++run) {
            t = bench::Clock::now();
            *hits = search.find(query).hits.size();
            runs.push_back(bench::msSince(t));
        }
        return bench::median(runs);
    };
    size_t hits = 0;
    bench::print("search_1000_ms", timed(QStringLiteral("Papier"), &hits));
    bench::print("search_1000_hits", double(hits));
    bench::print("search_phrase_1000_ms", timed(QStringLiteral("und die"), &hits));
    bench::print("search_common_1000_ms", timed(QStringLiteral("und"), &hits));
    bench::print("text_peak_mb", bench::peakMb());
    return 0;
}
