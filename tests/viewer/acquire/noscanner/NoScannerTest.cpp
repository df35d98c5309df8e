// Without any scanner, source and capture are not offered, and the book shows all the same.
#include "platform/scanning/ImgScan.h"
#include "tests/support/TestScanners.h"
#include "tests/viewer/WindowFixture.h"
#include "viewer/acquire/Scanning.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// The immediately invoked lambda makes the test scanners report no devices at all, for every test
// of this fixture.
class NoScanner : public Window {
protected:
    testing_support::TestScanners scanners{[] {
        testing_support::TestScannerSetup s;
        s.noDevices = true;
        return s;
    }()};
};

TEST_F(NoScanner, SourceAndCaptureAreDisabled)
{
    open(2);
    EXPECT_EQ(w->viewer()->pageTotal(), 2);
    scanning::ImgScan* scan = w->scanning().control();
    QElapsedTimer waited;
    waited.start();
    // The answer about scanner presence comes while events are processed. The loop pumps events in
    // 50 ms slices for up to a minute, so the checks below see the settled answer and not the
    // starting state.
    while (!scan->presenceAnswered() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(scan->presenceAnswered());
    EXPECT_FALSE(scan->scannerPresent());
    EXPECT_FALSE(w->action("mnuQuelle")->isEnabled());
    EXPECT_FALSE(w->action("mnuErfassen")->isEnabled());
}

} // namespace
