#pragma once
// The page-order kill trials, shared by the test and the benchmark that run them: a child
// appends and deletes pages step by step and is killed at a random moment; the book it leaves
// must be readable and in the order of some step. The book starts with pages 1..kBookPages;
// step i appends source page s.page or deletes book page s.page.
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <map>
#include <optional>
#include <tiffio.h>
#include <vector>

namespace pageorder {

constexpr int kBookPages = 4;
constexpr int kSourcePages = 5;
// Book and source pages differ in width; within each, page n has n black rows at its top.
constexpr int kBookWidth = 1200;
constexpr int kSourceWidth = 1000;
constexpr int kHeight = 1600;

struct Step {
    bool append;
    int page;
};

inline Step step(int i)
{
    if (i % 3 == 2)
        return {false, 1 + i % 4};   // a page near the front, so the chain is relinked mid-way
    return {true, 1 + i % kSourcePages};
}

// Page orders the book goes through: entry k after k steps. A page is named by its origin:
// book page n as n, source page n as 100 + n.
inline std::vector<std::vector<int>> states(int steps)
{
    std::vector<std::vector<int>> out;
    std::vector<int> pages;
    for (int p = 1; p <= kBookPages; ++p)
        pages.push_back(p);
    out.push_back(pages);
    for (int i = 0; i < steps; ++i) {
        const Step s = step(i);
        if (s.append)
            pages.push_back(100 + s.page);
        else
            pages.erase(pages.begin() + (s.page - 1));
        out.push_back(pages);
    }
    return out;
}

// The book and the source the trials start from.
inline void makeBooks(const QString& book, const QString& source)
{
    auto pages = [](int count, int width) {
        std::map<int32_t, img::PageContent> out;
        for (int n = 1; n <= count; ++n) {
            QImage page(width, kHeight, QImage::Format_Mono);
            page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            page.fill(0);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < width; ++x)
                    page.setPixel(x, y, 1);
            // A little of everything below, so that a page takes some time to write.
            for (int y = n + 10; y < kHeight; y += 7)
                for (int x = (y * 13) % 50; x < width; x += 50 + y % 11)
                    page.setPixel(x, y, 1);
            out[n] = img::PageContent{page, img::pagetype::BlackWhite, img::compression::Group4,
                                      img::kGroup4Options};
        }
        return out;
    };
    img::writeBook(QString(), book, img::filetype::Tiff, pages(kBookPages, kBookWidth));
    img::writeBook(QString(), source, img::filetype::Tiff, pages(kSourcePages, kSourceWidth));
}

// What the child does: the steps in order. Throws img::ImageError.
inline void runSteps(const QString& book, const QString& source, int steps)
{
    for (int i = 0; i < steps; ++i) {
        const Step s = step(i);
        if (s.append)
            img::appendPages(book, source, s.page, 1, img::compression::Group4, img::kGroup4Options);
        else
            img::deletePages(book, s.page, 1);
    }
}

// The pages of a book by origin (as in states), read with libtiff alone; nothing when libtiff
// cannot read every row of every page.
inline std::optional<std::vector<int>> pageOrder(const QString& path)
{
    TIFFSetWarningHandler(nullptr); // our private tag is unknown to a plain libtiff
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

} // namespace pageorder
