// The child of the page-order kill trials: appends and deletes pages of a book until it is
// killed. Usage: page_order_trial BOOK SOURCE STEPS
#include "platform/imaging/ImageError.h"
#include "tests/platform/imaging/PageOrderTrials.h"

#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    try {
        pageorder::runSteps(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    } catch (const img::ImageError& e) {
        std::fprintf(stderr, "page_order_trial: %s\n", e.what());
        return 1;
    }
    return 0;
}
