// Kill trials on the page writer (moving, deleting, appending, saving, re-saving, storing recognised
// text), printed as "name: value":
//   kill_trials         how many children were killed at a random moment of their work
//   kill_trials_intact  how many of them left a whole book (readable, old content or new, the
//                       text of a batch wholly stored or not at all, no temporary lasting past
//                       the next save)
// Usage: folianta_kill_bench [FOLDER] [TRIALS]   (300 trials by default, shared by the kinds of work)
#include "bench/BenchBook.h"
#include "tests/support/KillTrials.h"

#include <tiffio.h>

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>

int main(int argc, char** argv)
{
    TIFFSetWarningHandler(nullptr);
    const QString folder = bench::dataFolder(argc, argv) + QStringLiteral("/kill");
    const int trials = argc > 2 ? std::max(5, std::atoi(argv[2])) : 300;
    std::mt19937 random(std::random_device{}());
    int done = 0, intact = 0;
    for (killtrial::Work work : killtrial::kAllWork) {
        const int64_t rounds = killtrial::timeRounds(KILL_TRIAL_CHILD, folder, work, 2);
        if (rounds <= 0) {
            std::fprintf(stderr, "folianta_kill_bench: the child failed at %s\n", qPrintable(killtrial::nameOf(work)));
            return 1;
        }
        std::uniform_int_distribution<int64_t> moment(0, rounds * 3 / 2);
        for (int i = 0; i < trials / int(std::size(killtrial::kAllWork)); ++i, ++done) {
            const killtrial::Verdict v = killtrial::trial(KILL_TRIAL_CHILD, folder, work, moment(random));
            if (v.intact)
                ++intact;
            else
                std::printf("  %s: %s\n", qPrintable(killtrial::nameOf(work)), qPrintable(v.why));
        }
    }
    QDir(folder).removeRecursively();
    bench::print("kill_trials", done);
    bench::print("kill_trials_intact", intact);
    return 0;
}
