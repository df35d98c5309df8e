// Every test program runs inside a QApplication on the offscreen platform.
#include <QApplication>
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
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
