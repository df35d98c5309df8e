// The search for scanners: its answer reaches the window's thread, and a program that ends during
// the search waits for it rather than ending under it.
#include "platform/twain/TwainState.h"
#include "tests/support/TestScanners.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {

TEST(Discovery, AProgramThatEndsDuringTheSearchEndsAfterIt)
{
    testing_support::TestScanners scanners;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // SANE's own record of the search: the line it writes when the devices are counted.
    env.insert(QStringLiteral("SANE_DEBUG_DLL"), QStringLiteral("3"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(DISCOVERY_EXIT_CHILD), QStringList());
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    const qsizetype found = said.indexOf("sane_get_devices: found 2 devices");
    EXPECT_GE(found, 0) << said.toStdString();
    EXPECT_LT(found, said.indexOf("Programmende")) << said.toStdString();
}

TEST(Discovery, TheAnswerComesToTheAskersThreadOnlyWhileItLives)
{
    testing_support::TestScanners scanners;
    QObject asker;
    auto* gone = new QObject;
    std::vector<bool> answers;
    Qt::HANDLE answeredOn = nullptr;
    {
        // SANE held: the search cannot end while the askers come and go.
        std::lock_guard hold(twain::detail::saneLock());
        twain::whenDiscovered(&asker, [&](bool present) {
            answers.push_back(present);
            answeredOn = QThread::currentThreadId();
        });
        twain::whenDiscovered(gone, [&](bool) { ADD_FAILURE() << "asked by an object that is gone"; });
        delete gone;
        EXPECT_FALSE(twain::discoveryFinished());
    }
    QElapsedTimer waited;
    waited.start();
    while (answers.empty() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(answeredOn, QThread::currentThreadId());
    EXPECT_TRUE(twain::discoveryFinished());
    EXPECT_EQ(twain::sources().size(), 2u);
    // Once the search is over, the answer is given at once.
    twain::whenDiscovered(&asker, [&](bool present) { answers.push_back(present); });
    EXPECT_EQ(answers.size(), 2u);
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 2u);
}

} // namespace
