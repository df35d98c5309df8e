// The scanning control's page coder: pages come back coded as the page model codes them, a
// failure with its own page, and the coder's thread goes with the coder.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTypes.h"
#include "platform/scanning/PageCoder.h"

#include <QDir>
#include <QImage>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

namespace {

int threadsOfThisProcess()
{
    // The first thread a process starts may bring company of its own (ThreadSanitizer's): counted
    // after one has come and gone.
    static const bool warm = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warm;
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

imaging::PageContent greyPage(int shade, int side = 300)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(qRgb(shade, shade, shade));
    // Something for the coder to do beyond one colour.
    for (int y = 0; y < side; y += 7)
        for (int x = 0; x < side; x += 3)
            image.scanLine(y)[x] = uchar((x * y + shade) & 0xff);
    return imaging::PageContent{image, imaging::pagetype::Gray8, {}, {}};
}

} // namespace

TEST(PageCoder, PagesComeBackAsThePageModelCodesThemAndAFailureWithItsOwnPage)
{
    scanning::PageCoder coder;
    QImage mono(64, 64, QImage::Format_Mono);
    mono.fill(0);
    // A black-and-white page cannot be stored as JPEG.
    const imaging::PageContent wrong{mono, imaging::pagetype::BlackWhite, imaging::compression::Jpeg, {}};
    std::vector<std::future<imaging::EncodedPage>> coded;
    coded.push_back(coder.code(greyPage(0)));
    coded.push_back(coder.code(wrong));
    coded.push_back(coder.code(greyPage(90)));
    coded.push_back(coder.code(greyPage(180)));

    EXPECT_EQ(coded[0].get().tiff, imaging::encodePage(greyPage(0)).tiff);
    try {
        coded[1].get();
        ADD_FAILURE() << "a page the model refuses is refused by the coder";
    } catch (const imaging::ImageError& e) {
        EXPECT_EQ(e.status(), imaging::status::InvalidCompression);
    }
    EXPECT_EQ(coded[2].get().tiff, imaging::encodePage(greyPage(90)).tiff);
    EXPECT_EQ(coded[3].get().tiff, imaging::encodePage(greyPage(180)).tiff);
}

TEST(PageCoder, ItsThreadGoesWithItAndNoPageIsLeftWaiting)
{
    const int before = threadsOfThisProcess();
    std::vector<std::future<imaging::EncodedPage>> coded;
    {
        scanning::PageCoder coder;
        EXPECT_EQ(threadsOfThisProcess(), before) << "no thread before there is a page";
        for (int i = 0; i < 8; ++i)
            coded.push_back(coder.code(greyPage(i * 30, 1500)));
        EXPECT_EQ(threadsOfThisProcess(), before + 1);
    }
    EXPECT_EQ(threadsOfThisProcess(), before);
    // Each page was either coded before the coder went or dropped with it: none waits for ever.
    for (auto& page : coded) {
        ASSERT_EQ(page.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        try {
            EXPECT_FALSE(page.get().tiff.isEmpty());
        } catch (const std::future_error& e) {
            EXPECT_EQ(e.code(), std::future_errc::broken_promise);
        }
    }
}
