// Every test program runs inside a QApplication on the offscreen platform.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The sanitizers' settings live in every test program itself, so that a test started by hand reads
// them as ctest's do (an environment list handed through test discovery keeps only its first entry).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// The ThreadSanitizer build's settings: the suppressions for races inside the libraries that are
// not built with it (tests/support/tsan.supp).
extern "C" const char* __tsan_default_options()
{
#ifdef FOLIANTA_TSAN_SUPPRESSIONS
    return "suppressions=" FOLIANTA_TSAN_SUPPRESSIONS ":second_deadlock_stack=1";
#else
    return "";
#endif
}

// Leaks that are no fault of ours.
extern "C" const char* __lsan_default_suppressions()
{
    // SANE's test backend kills its reader thread on cancel, leaving the thread's buffer behind;
    // fontconfig's caches outlive the process by design.
    return "leak:libsane-test\n"
           "leak:libfontconfig\n";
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
