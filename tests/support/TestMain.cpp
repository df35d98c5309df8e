// Every test program runs inside a QApplication on the offscreen platform.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Leaks that are no fault of ours, suppressed in every test program however it is started (ctest
// hands a test only the first variable of its environment list, so lsan.supp may not be read).
extern "C" const char* __lsan_default_suppressions()
{
    // SANE's test backend kills its reader thread on cancel, leaving the thread's buffer behind.
    return "leak:libsane-test\n";
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every document window looks for scanners. Unless a test sets up its own, it finds none: the
    // machine's scanners and network would make a test slow, and different on every machine.
    QTemporaryDir noScanners;
    QFile dll(noScanners.filePath(QStringLiteral("dll.conf")));
    if (dll.open(QIODevice::WriteOnly))
        dll.close();
    qputenv("SANE_CONFIG_DIR", noScanners.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
