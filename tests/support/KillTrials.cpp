/*
 * Runs crash trials on a book. The parent prepares a folder holding a marked book, starts a child
 * that repeats one kind of edit on that book, kills it after a delay and then checks what is left.
 * prepare writes eight pages with distinct marks, plus a source page for Delete and Append and a
 * foreign text record for Text. work is what the child runs: it alternates direction each round,
 * so every finished step leaves one of the few states that statesOf and textStatesOf list. check
 * decodes the book with libtiff and with the project's reader, compares the result with those
 * states, saves the book once more and then expects no temporary file to remain. start forks and
 * runs the child, then waits for its first output byte.
 */
#include "tests/support/KillTrials.h"
#include "booktext/BookTextStore.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageWriter.h"
#include "tests/support/Children.h"
#include "tests/support/TextPages.h"

#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace killtrial {

namespace {

// Eight large pages, so that each step takes long enough for a kill to land inside it.
constexpr int kPages = 8;
constexpr int kWidth = 1000, kHeight = 1400;
// Page 1 moves to the end and back, page 3 is deleted and reinserted, and page 4 is overwritten by
// Save.
constexpr int kMoved = 1, kDeleted = 3, kSaved = 4;
constexpr int kFirstEdit = 40, kSecondEdit = 50; // the marks the saved page takes in turn
constexpr int kAppended = 60;                      // the mark of the page appended and deleted in turn
// The pages whose text is stored, one batch at a time, and a page whose record this program
// cannot read, which no store may touch.
constexpr int kRecognised[] = {2, 5};
// Page 7 holds the record that no store may touch.
constexpr int kForeignText = 7;

// Page n of the book carries 3n black rows at its top; the rows tell the pages apart.
int markOf(int page) { return 3 * page; }

// Index 0 is white and index 1 is black, so fill(0) whitens the page and 0xFF bytes set all eight
// pixels in a byte to black.
QImage pageWithMark(int mark)
{
    QImage page(kWidth, kHeight, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    for (int y = 0; y < mark; ++y)
        std::fill(page.scanLine(y), page.scanLine(y) + page.bytesPerLine(), uchar(0xFF));
    // Something below the mark, so that compressing the page is real work.
    for (int y = mark + 10; y < kHeight; y += 7)
        for (int x = (y * 13) % 50; x < kWidth; x += 37)
            page.setPixel(x, y, 1);
    // 11811 dots per metre is 300 dots per inch.
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    return page;
}

imaging::PageContent content(int mark, int16_t compression)
{
    return imaging::PageContent{pageWithMark(mark), imaging::pagetype::BlackWhite, compression, std::nullopt};
}

// The text of a recognised page, as read in the first pass or in the second.
imaging::PageText recognised(int page, bool second)
{
    // The words differ by page and by pass, so the records of the two passes can be told apart.
    const QByteArray words = QByteArray("Seite ") + QByteArray::number(page) + (second ? " zweiter" : " erster")
                             + " Durchgang mit etwas mehr Text";
    return testing_support::textPage({{{words.constData(), "und einer zweiten Zeile"}}}, QSize(kWidth, kHeight));
}

QByteArray foreignText()
{
    QByteArray record = imaging::encodePageText(recognised(kForeignText, false));
    record[4] = '\x07'; // a later major version
    return record;
}

using TextRecords = std::vector<std::optional<QByteArray>>;

// The text records the book may hold while the work goes on; nothing when the work stores none.
std::optional<std::vector<TextRecords>> textStatesOf(Work work)
{
    // Only Text work stores text; every other work skips the text check in check.
    if (work != Work::Text)
        return std::nullopt;
    // Three allowed states: only page 7's foreign record, pages 2 and 5 with first-pass text, or
    // pages 2 and 5 with second-pass text. Page 7 keeps its foreign record in all three.
    TextRecords start(kPages);
    start[kForeignText - 1] = foreignText();
    std::vector<TextRecords> states = {start};
    for (bool second : {false, true}) {
        TextRecords stored = start;
        for (int page : kRecognised)
            stored[size_t(page - 1)] = imaging::encodePageText(recognised(page, second));
        states.push_back(stored);
    }
    return states;
}

QString sourceIn(const QString& folder)
{
    return folder + QStringLiteral("/seite.tif");
}

// The marks of a book's pages as our reader decodes them, after libtiff alone has read every row
// of every page; nothing when either fails.
std::optional<std::vector<int>> marksOf(const QString& path, QString& why)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        why = QStringLiteral("libtiff cannot open the book");
        return std::nullopt;
    }
    bool readable = true;
    // Every row of every directory is read through libtiff, so a truncated strip or a broken
    // directory is caught before the project's reader sees the book.
    do {
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        uint32_t height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        for (uint32_t y = 0; y < height && readable; ++y)
            readable = TIFFReadScanline(tif, row.data(), y, 0) >= 0;
    } while (readable && TIFFReadDirectory(tif));
    TIFFClose(tif);
    if (!readable) {
        why = QStringLiteral("libtiff cannot read every row");
        return std::nullopt;
    }
    try {
        auto book = imaging::BookFile::open(path);
        if (book->unreadablePages() > 0) {
            why = QStringLiteral("pages that cannot be read");
            return std::nullopt;
        }
        std::vector<int> marks;
        for (int p = 1; p <= book->pageCount(); ++p) {
            const QImage page = book->decode(p);
            int mark = 0;
            // Counts rows from the top whose left pixel has index 1 (black). Page n of a prepared
            // book gives 3n, so page 4 gives 12.
            while (mark < page.height() && page.pixelIndex(0, mark) == 1)
                ++mark;
            marks.push_back(mark);
        }
        return marks;
    } catch (const imaging::ImageError& e) {
        why = QStringLiteral("our reader: ") + e.description();
        return std::nullopt;
    }
}

// The start state is the marks 3, 6, …, 24. For Move, a finished step gives either the start or 6,
// 9, …, 24, 3. Delete lacks 9, Append adds 60 at the end, and Save sets page 4 to 40 or 50. Resave
// and Text never change marks, so only the start is allowed for them.
std::vector<std::vector<int>> statesOf(Work work)
{
    std::vector<int> start;
    for (int p = 1; p <= kPages; ++p)
        start.push_back(markOf(p));
    std::vector<int> other = start;
    switch (work) {
    case Work::Move:
        other.erase(other.begin() + (kMoved - 1));
        other.push_back(markOf(kMoved));
        return {start, other};
    case Work::Delete:
        other.erase(other.begin() + (kDeleted - 1));
        return {start, other};
    case Work::Append:
        other.push_back(kAppended);
        return {start, other};
    case Work::Save: {
        std::vector<int> second = start;
        other[kSaved - 1] = kFirstEdit;
        second[kSaved - 1] = kSecondEdit;
        return {start, other, second};
    }
    case Work::Resave:
    case Work::Text: return {start};
    }
    return {start};
}

QStringList temporariesIn(const QString& folder)
{
    // Matches the hidden temporary files a save leaves next to the book.
    return QDir(folder).entryList({QStringLiteral(".buch.tif.~folianta-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

QString nameOf(Work work)
{
    switch (work) {
    case Work::Move: return QStringLiteral("move");
    case Work::Delete: return QStringLiteral("delete");
    case Work::Append: return QStringLiteral("append");
    case Work::Save: return QStringLiteral("save");
    case Work::Resave: return QStringLiteral("resave");
    case Work::Text: return QStringLiteral("text");
    }
    return {};
}

std::optional<Work> workNamed(const QString& name)
{
    // A linear search; an unknown word yields nothing.
    for (Work w : kAllWork)
        if (nameOf(w) == name)
            return w;
    return std::nullopt;
}

QString bookIn(const QString& folder)
{
    return folder + QStringLiteral("/buch.tif");
}

void prepare(const QString& folder, Work work)
{
    // Every file is removed, hidden temporaries included, so each trial starts from a fresh book.
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    std::map<int32_t, imaging::PageContent> pages;
    for (int p = 1; p <= kPages; ++p)
        pages[p] = content(markOf(p), imaging::compression::PackBits);
    if (work == Work::Text)
        pages[kForeignText].pageText = foreignText();
    imaging::writeBook(QString(), bookIn(folder), imaging::filetype::Tiff, pages);
    // The source page carries page 3's mark, so reinserting it at position 3 restores the start
    // state exactly.
    if (work == Work::Delete)
        imaging::writeBook(QString(), sourceIn(folder), imaging::filetype::Tiff,
                       {{1, content(markOf(kDeleted), imaging::compression::PackBits)}});
    // Append's source page carries the mark 60 and uses Group4.
    if (work == Work::Append)
        imaging::writeBook(QString(), sourceIn(folder), imaging::filetype::Tiff, {{1, content(kAppended, imaging::compression::Group4)}});
}

int work(const QString& folder, Work work, int rounds)
{
    const QString book = bookIn(folder);
    // This byte is the sign start waits for; without the flush it would stay in the buffer and the
    // parent would time out.
    std::fputc('r', stdout);
    std::fflush(stdout);
    // Builds a storage choice that gives every page the same compression.
    auto every = [](int16_t compression) {
        return [compression](int32_t, const imaging::PageInfo&) {
            return std::optional<imaging::PageStorage>(imaging::PageStorage{compression, 0});
        };
    };
    try {
        // With rounds 0 the loop runs until the child is killed. Even rounds go one way and odd
        // rounds come back: for Move, round 0 moves page 1 to position 8 and round 1 moves page 8
        // back to position 1.
        for (int i = 0; rounds == 0 || i < rounds; ++i) {
            const bool there = i % 2 == 0;
            switch (work) {
            case Work::Move:
                there ? imaging::movePage(book, kMoved, kPages) : imaging::movePage(book, kPages, kMoved);
                break;
            case Work::Delete:
                // Deletes page 3 in one round and inserts the source page at position 3 in the
                // next.
                there ? imaging::deletePages(book, kDeleted, 1) : imaging::insertPages(book, sourceIn(folder), 1, kDeleted, 1);
                break;
            case Work::Append:
                // Appends page 9 in one round and deletes it in the next.
                there ? imaging::appendPages(book, sourceIn(folder), 1, 1) : imaging::deletePages(book, kPages + 1, 1);
                break;
            case Work::Save:
                // The book is both the source and the target, and only page 4 is replaced,
                // alternately with marks 40 and 50.
                imaging::writeBook(book, book, imaging::filetype::Tiff,
                               {{kSaved, content(there ? kFirstEdit : kSecondEdit, imaging::compression::Group4)}});
                break;
            case Work::Resave:
                // Switches the compression of every page between Group4 and PackBits, which leaves
                // the marks unchanged.
                imaging::rewritePages(book, every(there ? imaging::compression::Group4 : imaging::compression::PackBits));
                break;
            case Work::Text: {
                std::vector<booktext::RecognisedPage> batch;
                // Even rounds store the first-pass text and odd rounds store the second-pass text.
                for (int page : kRecognised)
                    batch.push_back({page, recognised(page, !there)});
                QString error;
                // A failed store ends the child with status 1, which timeRounds reports as -1.
                if (!booktext::BookTextStore(book).store(batch, error)) {
                    std::fprintf(stderr, "kill trial: %s\n", qPrintable(error));
                    return 1;
                }
                break;
            }
            }
        }
    } catch (const imaging::ImageError& e) {
        std::fprintf(stderr, "kill trial: %s\n", e.what());
        return 1;
    }
    return 0;
}

Verdict check(const QString& folder, Work work)
{
    Verdict v;
    const auto marks = marksOf(bookIn(folder), v.why);
    if (!marks)
        return v;
    const auto states = statesOf(work);
    // The marks must equal one whole state exactly.
    if (std::find(states.begin(), states.end(), *marks) == states.end()) {
        v.why = QStringLiteral("pages in an order no step makes");
        return v;
    }
    if (const auto texts = textStatesOf(work)) {
        const auto book = imaging::BookFile::open(bookIn(folder));
        TextRecords records;
        for (int p = 1; p <= book->pageCount(); ++p)
            records.push_back(imaging::pageTextRecord(*book, p));
        if (std::find(texts->begin(), texts->end(), records) == texts->end()) {
            v.why = QStringLiteral("page texts that no store makes");
            return v;
        }
    }
    // The next save removes the temporary a killed save left.
    try {
        // The book is saved onto itself with no page changes.
        imaging::writeBook(bookIn(folder), bookIn(folder), imaging::filetype::Tiff, {});
    } catch (const imaging::ImageError& e) {
        v.why = QStringLiteral("the next save failed: ") + e.description();
        return v;
    }
    // After that save, no temporary file may remain.
    if (!temporariesIn(folder).isEmpty()) {
        v.why = QStringLiteral("a stale temporary stayed: ") + temporariesIn(folder).join(' ');
        return v;
    }
    v.intact = true;
    return v;
}

namespace {

struct Child {
    pid_t pid = -1;
    int ready = -1; // the read end of the child's standard output
};

Child start(const QString& child, const QString& folder, Work work, int rounds)
{
    // The child's standard output goes into the write end, and the parent keeps the read end to
    // see its first byte.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const QByteArray program = QFile::encodeName(child), dir = QFile::encodeName(folder);
    const QByteArray what = nameOf(work).toLatin1(), count = QByteArray::number(rounds);
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        // The child receives the folder, the name of the work and the round count. _exit runs only
        // when exec fails, and it skips the exit handlers the child copied from the parent.
        execl(program.constData(), program.constData(), dir.constData(), what.constData(), count.constData(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipeEnds[1]);
    // A child that never begins is not waited for without end.
    pollfd began{pipeEnds[0], POLLIN, 0};
    char byte = 0;
    // Waits up to 60 seconds. When fork fails, the wait times out or no byte arrives, ready is -1
    // but the pid is still returned so the caller can reap the child.
    if (pid < 0 || ::poll(&began, 1, 60000) != 1 || ::read(pipeEnds[0], &byte, 1) != 1) {
        ::close(pipeEnds[0]);
        return {pid, -1};
    }
    return {pid, pipeEnds[0]};
}

} // namespace

int64_t timeRounds(const QString& child, const QString& folder, Work work, int rounds)
{
    prepare(folder, work);
    const Child c = start(child, folder, work, rounds);
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    // A failed fork skips the wait; any other child is given up to ten minutes before it is
    // killed.
    const bool ended = c.pid > 0 && testing_support::awaitChild(c.pid, &status, std::chrono::minutes(10));
    if (c.ready >= 0)
        ::close(c.ready);
    // -1 on any failure. Otherwise the result is the microseconds from the child's first byte to
    // its end.
    if (!ended || c.ready < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
}

Verdict trial(const QString& child, const QString& folder, Work work, int64_t delayUs)
{
    prepare(folder, work);
    const Child c = start(child, folder, work, 0);
    if (c.pid <= 0 || c.ready < 0) {
        // A zero limit kills the child and reaps it at once.
        if (c.pid > 0)
            testing_support::awaitChild(c.pid, nullptr, std::chrono::milliseconds(0));
        return {false, QStringLiteral("the child did not start")};
    }
    // After the delay, awaitChild with a zero limit checks once, then kills and reaps the child.
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    testing_support::awaitChild(c.pid, nullptr, std::chrono::milliseconds(0)); // kills it now
    ::close(c.ready);
    // The book is checked only after the child is gone.
    return check(folder, work);
}

} // namespace killtrial
