#pragma once
// Books damaged the ways a copy or a disk damages them, and everything the program does with a
// book, for the robustness test (tests/platform/imaging/DamagedBookTest.cpp) and the longer random
// campaign (folianta_damage). The answer the program owes any such book is an ImageError with a
// message, or pages counted as unreadable.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace bookdamage {

// A book the damage starts from: its bytes and the name its copies take (the ending tells the kind).
struct SampleBook {
    QString name;
    QByteArray bytes;
    bool ours = false; // written by the program's own writer
};

// Small books: a TIFF of five pages of the kinds the program writes (group 4, LZW grey, JPEG
// colour, a group-4 page with its recognised text, a palette page with annotations); books as
// other programs write them: five pages the program's writer never makes (tiles of black and
// white and of a 4-bit palette, 16-bit grey, colour planes apart, JPEG in YCbCr tiles), and two
// pages in big-endian order and two as a big TIFF (one page in strips, one in tiles); and
// bitmaps of 1, 4, 8 and 24 bits. Made in folder.
std::vector<SampleBook> sampleBooks(const QString& folder);
// A sound one-page book (group 4) that pages of a damaged book are added to.
QByteArray soundBook(const QString& folder);

// Where a TIFF's structure lies: the directories (count, entries, link) and the values they point
// to, in either byte order, classic or big. Made from a sound book.
struct TiffMap {
    struct Entry {
        int64_t at; // the entry itself
        uint16_t tag;
        uint16_t type;
        uint64_t count;
        int64_t dataAt; // its value, in the entry or elsewhere
        int64_t dataSize;
    };
    struct Directory {
        int64_t at;
        int64_t linkAt;
        std::vector<Entry> entries;
    };
    bool bigEndian = false;
    bool big = false;
    std::vector<Directory> directories;

    explicit TiffMap(const QByteArray& sound);
    int countSize() const { return big ? 8 : 2; }
    int entrySize() const { return big ? 20 : 12; }
    int wordSize() const { return big ? 8 : 4; } // an entry's count and value, a link
    uint64_t get(const QByteArray& d, int64_t at, int size) const;
    void set(QByteArray& d, int64_t at, int size, uint64_t v) const;
    // The numbers an entry holds (offsets, counts).
    std::vector<uint64_t> values(const QByteArray& d, const Entry& e) const;
    // The byte ranges [from, to) of the header, the directories and the values out of them.
    std::vector<std::pair<int64_t, int64_t>> structure() const;
};

struct Damage {
    QString name;
    std::function<void(QByteArray&)> apply;
};

// The table of damages for a sound book, by its kind: cut short at every length of the header and
// the first directory (a stride elsewhere); every byte of the header and the directories, and of
// the start of the values they point to, set to 0x00, to 0xFF and with a bit flipped (a few spread
// over long values and over the strips; the bytes of entries other than the first directory's of
// the program's own book take one of the changes each, in turn); chains that loop or lead off;
// counts, types, offsets and values that lie; records whose own numbers lie behind a checksum made
// right. Books of other programs are damaged more sparsely.
std::vector<Damage> damagesOf(const SampleBook& book);

// One to four random changes to a copy of a sound book, most of them in its structure.
void damageAtRandom(QByteArray& bytes, const SampleBook& sound, std::mt19937& random);

// Raised when the program answered a damaged book with anything but an ImageError with a message.
class Unanswered : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// How far reading got: a table or a campaign that never gets past opening proves nothing.
struct Reached {
    int64_t booksOpened = 0;
    int64_t pagesDecoded = 0;
    int64_t textsRead = 0;       // records of recognised text that decoded
    int64_t annotationsRead = 0; // annotation records that decoded (and were drawn into their page)
    Reached& operator+=(const Reached& o)
    {
        booksOpened += o.booksOpened;
        pagesDecoded += o.pagesDecoded;
        textsRead += o.textsRead;
        annotationsRead += o.annotationsRead;
        return *this;
    }
};

// Everything the program reads of a book: the page index and count, every page's description,
// pixels, text and annotations (and a page turn applied to them), its fingerprint, and the way
// the writers and the page sources open it. ImageErrors are answers; an ImageError without a
// message raises Unanswered, and any other exception passes through.
Reached readEverything(const QString& path);
// The page commands with a damaged book on either side: its pages appended to the sound book at
// soundPath (made anew from soundBytes); the viewer showing and turning its pages and saving it as
// a copy and in place; every page of it turned or inverted; a page appended to it, a page moved.
void writeWithIt(const QString& damaged, const QString& soundPath, const QByteArray& soundBytes);

} // namespace bookdamage
