// A change of a book's pages killed at any moment leaves a book that libtiff reads, with either
// the old page order or the new one.
#include "platform/imaging/BookFile.h"
#include "tests/platform/imaging/PageOrderSteps.h"
#include "tests/support/Books.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <tiffio.h>
#include <unistd.h>

namespace {

constexpr int kBookWidth = 1200;
constexpr int kSourceWidth = 1000;
constexpr int kSteps = 15;

// The pages of a book by origin (see PageOrderSteps.h), read with libtiff alone; nothing when
// libtiff cannot read every row of every page.
std::optional<std::vector<int>> pageOrder(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return std::nullopt;
    std::vector<int> order;
    bool readable = true;
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        int mark = 0;
        bool counting = true;
        for (uint32_t y = 0; y < height && readable; ++y) {
            readable = TIFFReadScanline(tif, row.data(), y, 0) >= 0;
            counting = counting && (row[0] & 0x80);
            mark += counting ? 1 : 0;
        }
        order.push_back(width == kSourceWidth ? 100 + mark : mark);
    } while (readable && TIFFReadDirectory(tif));
    TIFFClose(tif);
    if (!readable)
        return std::nullopt;
    return order;
}

pid_t startTrial(const QString& book, const QString& source)
{
    const QByteArray b = QFile::encodeName(book), s = QFile::encodeName(source);
    const QByteArray steps = QByteArray::number(kSteps);
    const pid_t child = fork();
    if (child == 0) {
        execl(PAGE_ORDER_TRIAL, PAGE_ORDER_TRIAL, b.constData(), s.constData(), steps.constData(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

} // namespace

TEST(PageOrder, AKilledChangeLeavesTheOldOrderOrTheNew)
{
    TIFFSetWarningHandler(nullptr); // our private tag is unknown to a plain libtiff
    testing_support::TempDir dir;
    const QString book = dir.file("buch.tif");
    const QString source = dir.file("quelle.tif");
    testing_support::BookShape shape;
    shape.width = kSourceWidth;
    shape.height = 1600;
    shape.pages = pageorder::kSourcePages;
    testing_support::writeBook(source, shape);
    shape.width = kBookWidth;
    shape.pages = pageorder::kBookPages;
    const auto states = pageorder::states(kSteps);

    // Once to the end: the steps arrive where they should, and show how long they take.
    testing_support::writeBook(book, shape);
    const auto started = std::chrono::steady_clock::now();
    const pid_t whole = startTrial(book, source);
    int status = 0;
    waitpid(whole, &status, 0);
    const auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(pageOrder(book), states.back());

    std::mt19937 random(2024);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        testing_support::writeBook(book, shape);
        const pid_t child = startTrial(book, source);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        const auto order = pageOrder(book);
        ASSERT_TRUE(order) << "libtiff cannot read the book";
        const auto state = std::find(states.begin(), states.end(), *order);
        EXPECT_NE(state, states.end()) << "a page order no step makes";
        EXPECT_NO_THROW(img::BookFile::open(book));
    }
}
