#pragma once
// Printing pages of a book as stored, on the system's printers or into a PDF file. The print
// dialog of the file-administration control chooses where the next print goes.
#include <QString>
#include <cstdint>

namespace imaging {

// Where prints go: a printer by name (empty: the system's default) or a PDF file.
struct PrintTarget {
    QString printer;
    QString outputFile;
    int copies = 1;
};

// The target the last print dialog chose, for every viewer of the program.
PrintTarget& printTarget();

// The PDF file a print of the book at path proposes: beside the book, under the book's name.
QString pdfBesideBook(const QString& path);

// Prints pages first..last of the book at path as they are stored. format 0 fits each page to the
// paper, 1 prints it at its own size; withAnnotations draws the stored annotations over it.
// Black-and-white pages go to the printer as their own bits, so the printer draws them at its
// resolution, and into a PDF file as one-bit pictures, without loss. Throws ImageError:
// InvalidPage for a range outside the book, InvalidOptions when no printer can be used, and what
// reading the book raises.
void printBook(const QString& path, int32_t first, int32_t last, int16_t format, bool withAnnotations);

} // namespace imaging
