#pragma once
// Small books for tests, written straight with libtiff so they do not depend on the writer under test.
#include <QSize>
#include <QString>
#include <vector>
#include <cstdint>

namespace testing_support {

enum class PageKind { BlackWhite, Gray8, Rgb };

struct BookShape {
    int pages = 3;
    int width = 64;
    int height = 48;
    PageKind kind = PageKind::BlackWhite;
    uint16_t compression = 1;   // libtiff's COMPRESSION_* value
    int dpi = 300;
};

// Writes a book whose page i carries i black rows at its top, so pages can be told apart.
void writeBook(const QString& path, const BookShape& shape = {});
// A black-and-white book whose pages have the given sizes, marked like writeBook's.
void writePages(const QString& path, const std::vector<QSize>& sizes);
// The number of black rows at the top of the page: which page of writeBook it is.
int pageMark(const QString& path, int page);
// libtiff's compression tag of a page (1-based).
uint16_t compressionTag(const QString& path, int page);
int pageCountOf(const QString& path);
QByteArray fileBytes(const QString& path);

} // namespace testing_support
