// Pages are taken from any picture Qt's readers know, not only from books.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PictureFile.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(PictureSource, PageTypesOfPictureFiles)
{
    testing_support::TempDir dir;
    QImage grey(30, 20, QImage::Format_Grayscale8);
    grey.fill(90);
    QImage colour(30, 20, QImage::Format_RGB32);
    colour.fill(qRgb(10, 200, 90));
    // The mono picture is all white (index 0), and the palette picture is all index 1 of a
    // three-entry table.
    QImage mono(30, 20, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    QImage palette(30, 20, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)});
    palette.fill(1);
    struct Case {
        const char* name;
        QImage picture;
        int16_t pageType;
    } cases[] = {{"grau.png", grey, 3},   {"grau.jpg", grey, 3},  {"farbe.jpg", colour, 6},
                 {"farbe.png", colour, 6}, {"sw.png", mono, 1},    {"palette.png", palette, 4},
                 {"farbe.bmp", colour, 7}, {"grau.tif", grey, 3}};
    for (const Case& c : cases) {
        const QString path = dir.file(c.name);
        // Qt picks the format from the file's suffix; a false return from save stops the test
        // here.
        ASSERT_TRUE(c.picture.save(path)) << c.name;
        auto source = imaging::openPageSource(path);
        ASSERT_EQ(source->pageCount(), 1) << c.name;
        const imaging::PageInfo info = source->info(1);
        EXPECT_EQ(info.pageType, c.pageType) << c.name;
        EXPECT_EQ(QSize(info.width, info.height), QSize(30, 20)) << c.name;
        EXPECT_EQ(source->decode(1).size(), QSize(30, 20)) << c.name;
    }

    // brief.txt exists but is no picture and must give InvalidFormat. fehlt.png is never written
    // and must give FileNotFound.
    QFile text(dir.file("brief.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Kein Bild.\n");
    text.close();
    for (const QString& path : {dir.file("brief.txt"), dir.file("fehlt.png")}) {
        try {
            imaging::openPageSource(path);
            // Reached only if openPageSource returns instead of throwing.
            ADD_FAILURE() << qPrintable(path);
        } catch (const imaging::ImageError& e) {
            EXPECT_EQ(e.status(), path.endsWith("txt") ? imaging::status::InvalidFormat : imaging::status::FileNotFound);
        }
    }
}
