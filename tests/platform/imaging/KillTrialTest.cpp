// A process killed at any moment while it moves, deletes, appends, saves or re-saves pages, or
// stores recognised text, leaves a book that is whole: readable, with the old content or the new,
// and no temporary that lasts.
#include "tests/support/KillTrials.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <random>
#include <tiffio.h>

TEST(KillTrials, EveryBookIsWholeAfterAKillAtARandomMoment)
{
    TIFFSetWarningHandler(nullptr); // our private tag is unknown to a plain libtiff
    testing_support::TempDir dir;
    const QString folder = dir.file("versuch");
    std::mt19937 random(7);
    for (killtrial::Work work : killtrial::kAllWork) {
        SCOPED_TRACE(killtrial::nameOf(work).toStdString());
        // Two rounds to the end show how long a round takes; the kills fall anywhere within three.
        const int64_t rounds = killtrial::timeRounds(KILL_TRIAL_CHILD, folder, work, 2);
        ASSERT_GT(rounds, 0) << "the child failed";
        ASSERT_TRUE(killtrial::check(folder, work).intact);
        std::uniform_int_distribution<int64_t> moment(0, rounds * 3 / 2);
        for (int trial = 0; trial < 10; ++trial) {
            const killtrial::Verdict v = killtrial::trial(KILL_TRIAL_CHILD, folder, work, moment(random));
            EXPECT_TRUE(v.intact) << "trial " << trial << ": " << v.why.toStdString();
        }
    }
}
