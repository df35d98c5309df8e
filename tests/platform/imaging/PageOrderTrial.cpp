// The child of the page-order kill trials: appends and deletes pages of a book until it is
// killed. Usage: page_order_trial BOOK SOURCE STEPS
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"
#include "tests/platform/imaging/PageOrderSteps.h"

#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const QString book = QString::fromLocal8Bit(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]);
    const int steps = std::atoi(argv[3]);
    try {
        for (int i = 0; i < steps; ++i) {
            const pageorder::Step s = pageorder::step(i);
            if (s.append)
                img::appendPages(book, source, s.page, 1, img::compression::Group4, img::kGroup4Options);
            else
                img::deletePages(book, s.page, 1);
        }
    } catch (const img::ImageError& e) {
        std::fprintf(stderr, "page_order_trial: %s\n", e.what());
        return 1;
    }
    return 0;
}
