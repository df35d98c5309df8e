// Books damaged on disk: cut short, bytes changed, chains of directories and counts that lie.
// Whatever a copy of a book went through, reading it, taking pages from it or adding pages to it
// ends in an ImageError with a message (or pages counted as unreadable); never in a crash, a hang,
// undefined behaviour or memory beyond the bound of decoding a page.
#include "platform/imaging/TiffSupport.h"
#include "tests/support/TempDir.h"
#include "tools/BookDamage.h"

#include <QFile>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>

// The sanitizers' allocator tells a hook of every allocation and free, and calls back before it
// ends the program: the memory a case holds at its peak is checked against the bound, and a case
// that ends the program is named. Without the sanitizers neither is there.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t), void (*)(const volatile void*))
    __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void*) __attribute__((weak));
void __sanitizer_set_death_callback(void (*)()) __attribute__((weak));
}

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
char caseOnDeath[1024];

void noteAllocation(const volatile void*, size_t size)
{
    const int64_t live = liveBytes += int64_t(size);
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void noteFree(const volatile void* p)
{
    if (p)
        liveBytes -= int64_t(__sanitizer_get_allocated_size(p));
}

void nameCaseOnDeath()
{
    std::fprintf(stderr, "\nThe damaged book that ended the program: %s\n", caseOnDeath);
}

bool memoryWatched()
{
    static const bool watched = [] {
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(nameCaseOnDeath);
        return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
               __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree) != 0;
    }();
    return watched;
}

// Qt's image readers warn about every oddity of a damaged picture on the way to refusing it.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtWarningMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// What a page holds besides: the picture and one stored row or tile (the bounds of decoding), the
// compressed strip libtiff reads (never more than the file holds), and the reader's own small change.
constexpr int64_t kMostHeld = int64_t(imaging::detail::kMaxDecodedBytes + imaging::detail::kMaxWorkBytes) + (16 << 20);

// One sample book by its name (bookdamage::sampleBooks), the table of its damages read through.
class DamagedBook : public ::testing::TestWithParam<const char*> {
protected:
    testing_support::TempDir dir;
    QByteArray soundBytes = bookdamage::soundBook(dir.path());

    bookdamage::SampleBook book() const
    {
        for (auto& b : bookdamage::sampleBooks(dir.path()))
            if (b.name == QLatin1String(GetParam()))
                return b;
        ADD_FAILURE() << "no sample book " << GetParam();
        return {};
    }

    // Every damage of the book's table applied to a copy of it and read through; the page commands
    // run on `writes` of them spread over the table (each write is made durable, which takes time).
    bookdamage::Reached survive(const bookdamage::SampleBook& book, int writes)
    {
        bookdamage::Reached reached;
        const bool watched = memoryWatched();
        const QtMessageHandler before = qInstallMessageHandler(quiet);
        const auto damages = bookdamage::damagesOf(book);
        const QString path = dir.file(book.name), sound = dir.file(QStringLiteral("heil.tif"));
        const size_t writeEvery = std::max<size_t>(1, damages.size() / size_t(writes));
        for (size_t i = 0; i < damages.size(); ++i) {
            const auto& damage = damages[i];
            QByteArray bytes = book.bytes;
            damage.apply(bytes);
            const QByteArray what = QStringLiteral("%1, %2 (kept in %3)").arg(book.name, damage.name, path).toUtf8();
            std::snprintf(caseOnDeath, sizeof caseOnDeath, "%s", what.constData());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            EXPECT_EQ(file.write(bytes), bytes.size());
            file.close();
            const int64_t start = liveBytes;
            peakBytes = start;
            try {
                reached += bookdamage::readEverything(path);
                if (i % writeEvery == writeEvery / 2)
                    bookdamage::writeWithIt(path, sound, soundBytes);
            } catch (const std::exception& e) {
                ADD_FAILURE() << what.constData() << ": " << e.what();
            }
            if (watched) {
                EXPECT_LE(peakBytes - start, kMostHeld) << what.constData();
            }
        }
        qInstallMessageHandler(before);
        return reached;
    }
};

} // namespace

// Books as the program writes them (group 4, LZW grey, JPEG colour, a group-4 page with its text,
// a palette page with annotations), books as other programs write them (pages in tiles, of 16
// bits, in planes, JPEG in YCbCr tiles; in the other byte order; of the big kind), and bitmaps of
// every depth the program writes.
TEST_P(DamagedBook, EndsInAnErrorOrUnreadablePages)
{
    const bookdamage::SampleBook sound = book();
    const bool bitmap = sound.name.endsWith(QStringLiteral(".bmp"));
    const bookdamage::Reached reached = survive(sound, bitmap ? 4 : 6);
    // Much of the damage leaves pages to decode, and some leaves records to read: the damage
    // reaches every reader, not only the checks at the door.
    EXPECT_GT(reached.pagesDecoded, reached.booksOpened / 2);
    if (sound.ours) {
        EXPECT_GT(reached.textsRead, 0);
        EXPECT_GT(reached.annotationsRead, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(SampleBooks, DamagedBook,
                         ::testing::Values("buch.tif", "fremd.tif", "wb.tif", "w8.tif", "bild1.bmp", "bild4.bmp",
                                           "bild3.bmp", "bild7.bmp"),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param);
                             return name.replace(u'.', u'_').toStdString();
                         });
