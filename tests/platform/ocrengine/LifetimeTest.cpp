// The worker ends with the program that started it, however that program ends.
#include "tests/platform/ocrengine/EngineFixture.h"

#include <QFile>
#include <QProcess>
#include <chrono>
#include <thread>

namespace ocrtest {
namespace {

bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // A zombie has ended; only its parent's reaping is left.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

TEST(WorkerLifetime, TheWorkerDiesWithAProgramKilledDuringAJob)
{
    testing_support::TempDir dir;
    const QString picture = dir.file(QStringLiteral("bild.bmp"));
    ASSERT_TRUE(germanPage().picture.save(picture, "BMP"));

    QProcess probe;
    probe.start(QStringLiteral(TOCR_PROBE), {picture});
    ASSERT_TRUE(probe.waitForFinished(120000));
    const QList<QByteArray> out = probe.readAllStandardOutput().split('\n');
    ASSERT_GE(out.size(), 1);
    bool ok = false;
    const pid_t worker = out[0].toInt(&ok);
    ASSERT_TRUE(ok) << out[0].toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);

    // The kernel ends it as its parent goes; give that a moment on a busy machine.
    for (int i = 0; i < 400 && alive(worker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(alive(worker));
}

} // namespace
} // namespace ocrtest
