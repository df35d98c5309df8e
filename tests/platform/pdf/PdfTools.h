#pragma once
// Reading back what was written, with the tools any user of the PDF would meet it with: Poppler's
// pdftotext, pdfimages, pdffonts, pdfinfo and pdftoppm, and qpdf's check.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace pdftools {

// Runs program with args and returns what it wrote on stdout; a failure or a run longer than a
// minute fails the test.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr);

struct Word {
    QString text;
    QRectF box;   // points, from the page's top left
};
// The words of page (1-based) as pdftotext -bbox finds them.
std::vector<Word> words(const QString& pdf, int page);

struct Image {
    int page = 0;
    QString colour;     // "gray", "rgb", ...
    int bitsPerComponent = 0;
    QString encoding;   // "ccitt", "jpeg", "image" (Flate and the like)
};
std::vector<Image> images(const QString& pdf);

// Page (1-based) rendered at dpi without smoothing, as RGB32.
QImage render(const QString& pdf, int page, int dpi);

// Page (1-based) as pixels of a picture at dpi: rendered at four times that, where Poppler draws a
// picture's pixels as they are instead of smoothing them, and read at each pixel's centre.
QImage renderPixels(const QString& pdf, int page, int dpi);

// The value of a "Name: value" line of pdfinfo.
QString info(const QString& pdf, const QString& name);

} // namespace pdftools
